/*
 * Checks the two biquads of the K-weighting pre-filter, the power-to-loudness conversion and the
 * loudness block length. The 48 kHz coefficients are compared with the BS.1770 table; gains are
 * measured by running a sine through the shelf and then the high pass for two seconds and taking
 * the mean square of the second half.
 */
#include "audio/KWeighting.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (KWeighting, CoefficientsAt48kHzMatchTheStandardsTable)
{
    const auto shelf = makeKWeightingShelf (48000.0);
    EXPECT_NEAR (shelf.b0, 1.53512485958697, 1e-8);
    EXPECT_NEAR (shelf.b1, -2.69169618940638, 1e-8);
    EXPECT_NEAR (shelf.b2, 1.19839281085285, 1e-8);
    EXPECT_NEAR (shelf.a1, -1.69065929318241, 1e-8);
    EXPECT_NEAR (shelf.a2, 0.73248077421585, 1e-8);

    const auto highPass = makeKWeightingHighPass (48000.0);
    EXPECT_EQ (highPass.b0, 1.0);
    EXPECT_EQ (highPass.b1, -2.0);
    EXPECT_EQ (highPass.b2, 1.0);
    EXPECT_NEAR (highPass.a1, -1.99004745483398, 1e-8);
    EXPECT_NEAR (highPass.a2, 0.99007225036621, 1e-8);

    // Freshly made filters start with zero state.
    EXPECT_EQ (shelf.z1, 0.0);
    EXPECT_EQ (highPass.z2, 0.0);
}

TEST (KWeighting, GainAtOneKilohertzIsAboutZeroAndHighsAreLifted)
{
    // The whole pre-filter is built so that 1 kHz passes at about 0 dB (BS.1770's
    // reference tone); at 10 kHz the shelf adds about +4 dB, at 20 Hz the high pass cuts.
    struct Case { double rate, frequency, expectedDb, tolerance; };
    const Case cases[] = { { 48000.0, 1000.0, 0.69, 0.1 }, { 44100.0, 1000.0, 0.69, 0.1 },
                           { 48000.0, 10000.0, 4.0, 0.3 }, { 48000.0, 20.0, -13.0, 2.0 } };

    for (const auto& c : cases)
    {
        auto shelf = makeKWeightingShelf (c.rate);
        auto highPass = makeKWeightingHighPass (c.rate);
        double sum = 0.0;
        // Two seconds of samples; only the second half is summed, so the filters' start-up
        // transient is left out.
        const int n = (int) c.rate * 2;

        for (int i = 0; i < n; ++i)
        {
            const double x = std::sin (2.0 * 3.141592653589793 * c.frequency * i / c.rate);
            const double y = highPass.process (shelf.process (x));
            if (i >= n / 2)
                sum += y * y;
        }

        // Dividing by 0.5, the mean square of a unit sine, makes 0 dB mean an unchanged level.
        const double gainDb = 10.0 * std::log10 (sum / (n / 2) / 0.5);
        EXPECT_NEAR (gainDb, c.expectedDb, c.tolerance) << c.rate << " Hz, " << c.frequency << " Hz tone";
    }
}

TEST (KWeighting, LoudnessFromPowerAndBlockLength)
{
    // Zero and negative power both read -120.691, which is -0.691 - 120; a power of 1 gives only
    // the -0.691 offset.
    EXPECT_NEAR (loudnessFromPower (0.0), -120.691, 1e-9);
    EXPECT_NEAR (loudnessFromPower (-1.0), -120.691, 1e-9);
    EXPECT_NEAR (loudnessFromPower (1.0), -0.691, 1e-12);

    struct Case { double rate; int length; };
    // A tenth of the rate, rounded: 15 Hz gives 1.5 and expects 2, 14.9 gives 1.49 and expects 1;
    // 1 Hz expects 1 rather than 0.
    const Case cases[] = { { 48000.0, 4800 }, { 44100.0, 4410 }, { 96000.0, 9600 },
                           { 22050.0, 2205 }, { 15.0, 2 }, { 14.9, 1 }, { 1.0, 1 } };

    for (const auto& c : cases)
        EXPECT_EQ (loudnessBlockLength (c.rate), c.length) << c.rate;
}
