#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A high-precision true-peak meter for the tests, independent of the program's detectors:
    32-times oversampling through Kaiser-windowed sincs, summed in double precision.

    A kernel spanning 128 samples sweeps the whole signal; wherever it comes within 1.5 dB of the
    highest value found, a kernel spanning 2048 samples reads the points again. The long kernel
    is flat to within a thousandth of a dB up to 0.49 of the sample rate, so the reading follows
    the ideal band-limited signal even for material with energy right up to half the rate, where
    short kernels read low; and 32 points per sample miss a peak by at most 0.007 dB at 20 kHz.
*/
namespace testaudio
{
/** The highest absolute value of the reconstructed signal over every channel, in dBTP. */
double sincTruePeakDb (const juce::AudioBuffer<float>& audio);
} // namespace testaudio
