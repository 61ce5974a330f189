#include "recording/RecordingLosses.h"

juce::String describeLosses (const RecordingLosses& losses)
{
    if (! losses.any())
        return {};

    juce::StringArray parts;

    if (losses.cut)
        parts.add ("grabacion cortada" + (losses.cutReason.isNotEmpty() ? ": " + losses.cutReason : juce::String()));

    if (losses.droppedFrames > 0 && losses.sampleRate > 0.0)
        parts.add ("perdidos " + juce::String ((double) losses.droppedFrames / losses.sampleRate, 1) + " s");

    if (losses.gaps > 0)
        parts.add (juce::String (losses.gaps) + (losses.gaps == 1 ? " corte" : " cortes") + " de la fuente ("
                   + juce::String (losses.gapSeconds, 1) + " s)");

    return parts.joinIntoString (juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  ")));
}
