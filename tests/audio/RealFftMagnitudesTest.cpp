/*
 * Checks RealFftMagnitudes against juce::dsp::FFT's frequency-only transform on 8192-sample inputs
 * for five signals. It compares every bin below half the rate within a tolerance, and then
 * requires the in-place run to match the out-of-place run exactly.
 */
#include "audio/RealFftMagnitudes.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

// The half-size transform must give the magnitudes of the framework's full real transform: every
// bin below half the rate, within single-precision rounding of the largest one.
TEST (RealFftMagnitudes, MatchTheFrameworksFrequencyOnlyTransform)
{
    // order 13 gives n = 8192 samples and n / 2 = 4096 bins.
    constexpr int order = 13;
    constexpr int n = 1 << order;
    std::mt19937 random (5);
    std::normal_distribution<float> gauss (0.0f, 0.3f);

    const struct
    {
        const char* name;
        std::function<float (int)> sample;
    } cases[] = {
        { "silence", [] (int) { return 0.0f; } },
        { "windowed sine", [] (int i) { return (float) ((0.5 - 0.5 * std::cos (2.0 * M_PI * i / (n - 1))) * 0.8 * std::sin (2.0 * M_PI * 997.3 * i / 48000.0)); } },
        { "noise", [&] (int) { return gauss (random); } },
        { "DC and half the rate", [] (int i) { return 0.25f + ((i & 1) != 0 ? 0.5f : -0.5f); } },
        { "impulse at 3", [] (int i) { return i == 3 ? 1.0f : 0.0f; } },
    };

    RealFftMagnitudes ours (order);
    juce::dsp::FFT theirs (order);
    ASSERT_EQ (ours.getSize(), n);

    for (const auto& c : cases)
    {
        // The framework transform works in a buffer of 2n floats. magnitudes starts at -1 so any
        // bin left unwritten fails the check.
        std::vector<float> samples (n), reference (2 * n, 0.0f), magnitudes (n / 2, -1.0f);

        for (int i = 0; i < n; ++i)
            samples[(size_t) i] = reference[(size_t) i] = c.sample (i);

        theirs.performFrequencyOnlyForwardTransform (reference.data(), false);
        ours.perform (samples.data(), magnitudes.data());

        // The largest bin sets the absolute part of the tolerance.
        const auto peak = *std::max_element (reference.begin(), reference.begin() + n / 2);

        for (int k = 0; k < n / 2; ++k)
        {
            const auto error = std::abs (magnitudes[(size_t) k] - reference[(size_t) k]);
            // Absolute error of 2e-6 of the peak plus 1e-4 of the bin itself. For example, a peak
            // of 1000 allows 0.002, plus 0.1 on a bin of 1000.
            ASSERT_LE (error, 2.0e-6f * peak + 1.0e-4f * reference[(size_t) k]) << c.name << ", bin " << k
                << ": " << magnitudes[(size_t) k] << " against " << reference[(size_t) k];
        }

        // Over the samples' own buffer, as the analyser runs it: the same magnitudes.
        ours.perform (samples.data(), samples.data());

        // In place must give bit-identical magnitudes to the separate-buffer run.
        for (int k = 0; k < n / 2; ++k)
            ASSERT_EQ (samples[(size_t) k], magnitudes[(size_t) k]) << c.name << ", in place, bin " << k;

        // Silence must give exact zeros, not rounding noise.
        if (peak == 0.0f)
            EXPECT_EQ (*std::max_element (magnitudes.begin(), magnitudes.end()), 0.0f) << c.name;
    }
}
