/*
 * Tests TruePeakDetector sample by sample and in blocks. process returns one output per input, and
 * the tests fix its impulse response, its sum for constant input and its reading of a quarter-rate
 * sine between its peaks. They also check that clearHistory forgets past input but keeps
 * writeIndex. processBlock must return the largest of the outputs process would give for the same
 * samples, and must leave the same history behind.
 */
#include "audio/TruePeakDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

// Twenty zeros first, so the impulse starts from silent history.
TEST (TruePeakDetector, ImpulseResponseFollowsTheInterpolationFilter)
{
    TruePeakDetector detector;

    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (detector.process (0.0f), 0.0f);

    // Twelve nonzero outputs, symmetric around the middle pair, then zero: the impulse stays in
    // the history for exactly 12 samples.
    const std::vector<double> expected { 0.00036, 0.00469, 0.02028, 0.06218, 0.17085, 0.97271,
                                         0.97271, 0.17085, 0.06218, 0.02028, 0.00469, 0.00036, 0.0 };

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const float out = detector.process (i == 0 ? 1.0f : 0.0f);
        EXPECT_NEAR (out, expected[i], 0.000005) << "step " << i;
    }
}

TEST (TruePeakDetector, ConstantInputGivesTheLargerPhaseSum)
{
    TruePeakDetector detector;
    float out = 0.0f;

    // Twelve ones fill the whole history.
    for (int i = 0; i < 12; ++i)
        out = detector.process (1.0f);

    // The taps are not normalised: phases 1 and 2 sum to about 1.00022.
    EXPECT_NEAR (out, 1.00022, 0.00001);
    EXPECT_GT (out, 1.0f);
}

TEST (TruePeakDetector, QuarterRateSineOffItsPeaksReadsNearFullScale)
{
    TruePeakDetector detector;
    const float s = std::sqrt (0.5f);
    // The sine's true peak is 1, but every sample sits at ±0.707.
    const float pattern[] = { s, s, -s, -s };   // sin (pi/2 n + pi/4)
    float highest = 0.0f;

    for (int i = 0; i < 400; ++i)
    {
        const float out = detector.process (pattern[i % 4]);
        // The first 25 outputs are skipped while the history fills.
        if (i > 24)
            highest = std::fmax (highest, out);
    }

    EXPECT_NEAR (highest, 0.98, 0.01);
    // Must read at least 0.2 above the largest sample value.
    EXPECT_GT (highest, s + 0.2f);
}

TEST (TruePeakDetector, ClearHistoryForgetsTheLoudPassage)
{
    TruePeakDetector loud, fresh;

    // Seven alternating full-scale samples fill part of the history with loud values.
    for (int i = 0; i < 7; ++i)     // leaves writeIndex away from 0
        loud.process (i % 2 == 0 ? 1.0f : -1.0f);

    loud.clearHistory();
    // writeIndex is a public member, and clearing does not move it back to 0.
    EXPECT_EQ (loud.writeIndex, 7);

    for (int i = 0; i < 30; ++i)
    {
        const float x = 0.3f * std::sin (0.37f * (float) i);
        // From here on the cleared detector must match a new one sample for sample.
        EXPECT_FLOAT_EQ (loud.process (x), fresh.process (x)) << "sample " << i;
    }
}

TEST (TruePeakDetector, ABlockGivesTheLargestOfItsSamplesResultsAndTheSameState)
{
    std::mt19937 random (3);
    std::uniform_real_distribution<float> sample (-1.5f, 1.5f);

    // Runs shorter and longer than the detector's memory and than its runs of work, from
    // every place in its ring; silence, a lone spike, and NaN samples, which add nothing.
    struct Case { int primed, count; const char* input; };
    // primed sets where in the ring the block starts, and count sets its length.
    const Case cases[] = { { 0, 0, "noise" }, { 3, 1, "noise" }, { 5, 11, "noise" }, { 7, 12, "noise" },
                           { 11, 13, "noise" }, { 1, 63, "noise" }, { 2, 64, "noise" }, { 9, 65, "noise" },
                           { 4, 800, "noise" }, { 6, 129, "silence" }, { 8, 70, "spike" }, { 10, 40, "nan" } };

    for (const auto& c : cases)
    {
        // Two detectors fed the same primer: one runs sample by sample, the other takes the block.
        TruePeakDetector one, block;

        for (int i = 0; i < c.primed; ++i)
        {
            const auto s = sample (random);
            one.process (s);
            block.process (s);
        }

        std::vector<float> input ((size_t) c.count);
        const std::string kind = c.input;

        // The spike is at index 33; NaN is every seventh sample from index 3.
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = kind == "noise" ? sample (random)
                     : kind == "spike" ? (i == 33 ? 1.0f : 0.0f)
                     : kind == "nan" ? (i % 7 == 3 ? std::nanf ("") : sample (random))
                     : 0.0f;

        // std::fmax returns the other argument when one is NaN, so NaN outputs add nothing to the
        // expected maximum, and an empty block gives 0.
        float expected = 0.0f;

        for (auto s : input)
            expected = std::fmax (expected, one.process (s));

        // Exact equality: the block must give the same floats as the per-sample path.
        EXPECT_EQ (block.processBlock (input.data(), c.count), expected) << c.primed << " + " << c.count << " " << kind;

        // The next samples read the same history either way.
        for (int i = 0; i < 15; ++i)
        {
            // Fifteen more samples compare the histories the two paths left behind.
            const auto s = sample (random);
            ASSERT_EQ (block.process (s), one.process (s)) << c.primed << " + " << c.count << " " << kind << ", then " << i;
        }
    }
}
