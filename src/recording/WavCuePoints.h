#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The metadata that makes the framework's WAV writer write one cue point per marker: identifiers
    from 1, the offset in frames (sample rate x seconds, truncated), and a position equal to that
    offset, since many readers place a cue by its position and would otherwise put every marker at
    the start. Empty without markers, so that the file then has no cue chunk.
*/
juce::StringPairArray makeCuePointMetadata (const std::vector<double>& markerSeconds, double sampleRate);

/** The framework's WAV writer adds a sampler chunk ("smpl") to every file it writes with metadata:
    its size does not match its loop count, so readers flag it as malformed, and it gives the
    recording a MIDI note of 60. This turns it, in place, into a padding chunk ("JUNK", zeros) of
    the same size, which every reader skips; nothing else in the file moves.

    Returns true when the file has no such chunk any more (or never had one), false when the file
    could not be read as a WAV or not be written.
*/
bool blankSamplerChunk (const juce::File& wavFile);
