#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A high-precision true-peak meter for the tests, independent of the program's detectors:
    32-times oversampling through a Kaiser-windowed sinc that spans 128 input samples, summed in
    double precision. Its pass band is flat to within a few thousandths of a dB up to 0.47 of the
    sample rate, and its grid of 32 points per sample misses a peak by at most 0.007 dB at 20 kHz,
    so it reads the band-limited signal between the samples as closely as a test needs.
*/
namespace testaudio
{
/** The highest absolute value of the reconstructed signal over every channel, in dBTP. */
double sincTruePeakDb (const juce::AudioBuffer<float>& audio);
} // namespace testaudio
