#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

/** The integrated loudness of a whole file in LUFS: BS.1770 K-weighting, 400 ms blocks every
    100 ms, the absolute gate at -70 LUFS and the relative gate 10 LU below, both strict.

    Reads every frame of the reader in chunks of 32768 (a mono file counts as two identical
    channels, channels after the second are ignored). Returns -100 when no block passes the
    gates, which includes files shorter than 400 ms.

    When progress is set it is called once per chunk, on the calling thread, with
    progressFrom + p * (progressTo - progressFrom) / length for the chunk's first frame p.
*/
double measureIntegratedLoudness (juce::AudioFormatReader& reader,
                                  std::function<void (float)> progress,
                                  float progressFrom,
                                  float progressTo);
