#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The markers text file of a recording: one line per marker, "Marca n  MM:SS". */
namespace MarkersFile
{
    /** The markers file that belongs beside a raw recording (the name without "_original"). */
    juce::File forRawRecording (const juce::File& rawFile);

    juce::String makeText (const std::vector<double>& markers);

    /** Writes the file through a temporary file that then replaces the target, checking each step:
        File::replaceWithText would put a truncated file in place without a word.
    */
    bool write (const juce::File& target, const std::vector<double>& markers);
}
