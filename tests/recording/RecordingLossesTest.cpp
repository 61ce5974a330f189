/*
 * Checks that describeLosses turns a RecordingLosses into one line: empty when nothing was lost,
 * otherwise parts for the cut, the dropped frames in seconds and the source gaps, joined by a
 * separator.
 */
#include "recording/RecordingLosses.h"

#include <gtest/gtest.h>

TEST (RecordingLosses, SaysWhatWasLostInTheResultsWords)
{
    // The separator is built from UTF-8 bytes so that the expected text matches it byte for byte.
    const juce::String dot (juce::CharPointer_UTF8 ("  \xc2\xb7  "));

    // The rate is fixed at 48000, so 131072 dropped frames read 2.73 s, expected as 2.7 s, and 480
    // frames read 0.01 s, expected as less than 0.1 s.
    const auto losses = [] (bool cut, const char* reason, juce::int64 dropped, int gaps, double gapSeconds)
    {
        RecordingLosses l;
        l.cut = cut;
        l.cutReason = reason;
        l.droppedFrames = dropped;
        l.gaps = gaps;
        l.gapSeconds = gapSeconds;
        l.sampleRate = 48000.0;
        return l;
    };

    const struct
    {
        RecordingLosses losses;
        juce::String text;
    } cases[] = {
        { losses (false, "", 0, 0, 0.0), "" },
        { losses (true, "No se pudo escribir en el disco (disco lleno)", 0, 0, 0.0),
          "grabacion cortada: no se pudo escribir en el disco (disco lleno)" },
        { losses (false, "", 131072, 0, 0.0), "se perdieron 2.7 s de audio" },
        { losses (false, "", 480, 0, 0.0), "se perdieron menos de 0.1 s de audio" },
        { losses (false, "", 0, 1, 2.04), "1 corte de la fuente (2.0 s)" },
        { losses (true, "disco lleno", 96000, 2, 7.5),
          "grabacion cortada: disco lleno" + dot + "se perdieron 2.0 s de audio" + dot + "2 cortes de la fuente (7.5 s)" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (describeLosses (c.losses), c.text);
}
