#pragma once

#include "recording/FinishOptions.h"
#include "recording/FinishResult.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/** Turns a raw recording (stereo 32-bit float WAV) into the final files: measures its loudness,
    applies the gain and the true-peak limiter when automatic volume is on, writes the 24-bit WAV
    with the markers as cue points and/or the 320 kbps MP3, measures the final WAV, moves the raw
    recording into "Originales" or deletes it and writes the markers text file.

    Blocking; every failure ends up in the result. The raw recording is moved or deleted only when
    every output asked for was written completely, and an output that could not be completed is
    removed rather than left looking finished. onProgress, when set, is called on this thread
    with values from 0 to 1.
*/
nuv::FinishResult finishRecording (const juce::File& rawFile,
                                   const std::vector<double>& markers,
                                   const FinishOptions& options,
                                   std::function<void (float)> onProgress);
