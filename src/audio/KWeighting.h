#pragma once

/** One second-order section in transposed direct form II, double precision.
    a0 is normalised to 1. An owner clears it by zeroing z1 and z2.
*/
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0;
    double a1 = 0.0, a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;

    inline double process (double x) noexcept
    {
        const double y = x * b0 + z1;
        z1 = x * b1 - y * a1 + z2;
        z2 = x * b2 - y * a2;
        return y;
    }

    void reset() noexcept    { z1 = z2 = 0.0; }
};

/** The BS.1770 K-weighting high shelf for the given sample rate, state cleared. */
Biquad makeKWeightingShelf (double sampleRate) noexcept;

/** The BS.1770 K-weighting high pass (the RLB curve) for the given sample rate, state cleared. */
Biquad makeKWeightingHighPass (double sampleRate) noexcept;

/** L(x) = 10 log10 (max (x, 1e-12)) - 0.691: the loudness of a mean square, in LUFS.
    Its lowest value is -120.691.
*/
double loudnessFromPower (double meanSquare) noexcept;

/** Samples in one 100 ms loudness block: max (1, round (fs * 0.1)), halves away from zero. */
int loudnessBlockLength (double sampleRate) noexcept;
