#include "recording/RecordingLosses.h"

namespace
{
/** Seconds with one decimal; a loss too short for that still shows as one. */
juce::String formatLoss (double seconds)
{
    return seconds < 0.05 ? juce::String ("menos de 0.1 s") : juce::String (seconds, 1) + " s";
}
} // namespace

juce::String describeLosses (const RecordingLosses& losses)
{
    if (! losses.any())
        return {};

    juce::StringArray parts;

    // The reason is a sentence of its own, here continued after a colon.
    if (losses.cut)
        parts.add ("grabacion cortada" + (losses.cutReason.isNotEmpty() ? ": " + losses.cutReason.substring (0, 1).toLowerCase()
                                                                                + losses.cutReason.substring (1)
                                                                          : juce::String()));

    if (losses.droppedFrames > 0)
        parts.add ("se perdieron " + (losses.sampleRate > 0.0 ? formatLoss ((double) losses.droppedFrames / losses.sampleRate)
                                                              : juce::String (losses.droppedFrames) + " muestras")
                   + " de audio");

    if (losses.gaps > 0)
        parts.add (juce::String (losses.gaps) + (losses.gaps == 1 ? " corte" : " cortes") + " de la fuente ("
                   + formatLoss (losses.gapSeconds) + ")");

    return parts.joinIntoString (juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  ")));
}
