/*
 * Builds the two K-weighting filter stages for a given sample rate, using the bilinear transform
 * with k = tan of a frequency over the rate. It also turns a block's mean square into LUFS and a
 * sample rate into a 100 ms block length.
 */
#include "audio/KWeighting.h"

#include <algorithm>
#include <cmath>

Biquad makeKWeightingShelf (double sampleRate) noexcept
{
    // f0 = 1681.974450955533 Hz, G = 3.999843853973347 dB, Q = 0.7071752369554196;
    // the constant below is pi * f0.
    constexpr double q = 0.7071752369554196;

    const double k = std::tan (5284.078578647628 / sampleRate);
    const double vh = std::pow (10.0, 0.19999219269866736);
    const double vb = std::pow (vh, 0.4996667741545416);
    const double a0 = k * k + k / q + 1.0;

    Biquad f;
    f.b0 = (vh + vb * k / q + k * k) / a0;
    f.b1 = 2.0 * (k * k - vh) / a0;
    f.b2 = (vh - vb * k / q + k * k) / a0;
    f.a1 = 2.0 * (k * k - 1.0) / a0;
    f.a2 = (k * k + 1.0 - k / q) / a0;
    return f;
}

Biquad makeKWeightingHighPass (double sampleRate) noexcept
{
    // f0 = 38.13547087602444 Hz, Q = 0.5003270373238773; the numerator is left unnormalised,
    // as BS.1770 tabulates it.
    constexpr double q = 0.5003270373238773;

    const double k = std::tan (119.8061151453059 / sampleRate);
    const double a0 = k * k + k / q + 1.0;

    Biquad f;
    f.b0 = 1.0;
    f.b1 = -2.0;
    f.b2 = 1.0;
    f.a1 = 2.0 * (k * k - 1.0) / a0;
    f.a2 = (k * k + 1.0 - k / q) / a0;
    return f;
}

double loudnessFromPower (double meanSquare) noexcept
{
    // A full-scale sine has a mean square of 0.5, which gives 10·log10 (0.5) − 0.691 ≈ −3.01 −
    // 0.691 = −3.70 LUFS.
    return 10.0 * std::log10 (std::max (meanSquare, 1.0e-12)) - 0.691;
}

int loudnessBlockLength (double sampleRate) noexcept
{
    // At 48000 Hz this gives 4800 samples and at 44100 Hz it gives 4410; the floor of 1 keeps any
    // rate below 5 Hz from giving an empty block.
    return std::max (1, (int) std::round (sampleRate * 0.1));
}
