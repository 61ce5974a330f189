#include "audio/TruePeakDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST (TruePeakDetector, ImpulseResponseFollowsTheInterpolationFilter)
{
    TruePeakDetector detector;

    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (detector.process (0.0f), 0.0f);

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
    const float pattern[] = { s, s, -s, -s };   // sin (pi/2 n + pi/4)
    float highest = 0.0f;

    for (int i = 0; i < 400; ++i)
    {
        const float out = detector.process (pattern[i % 4]);
        if (i > 24)
            highest = std::fmax (highest, out);
    }

    EXPECT_NEAR (highest, 0.98, 0.01);
    EXPECT_GT (highest, s + 0.2f);
}

TEST (TruePeakDetector, ClearHistoryForgetsTheLoudPassage)
{
    TruePeakDetector loud, fresh;

    for (int i = 0; i < 7; ++i)     // leaves writeIndex away from 0
        loud.process (i % 2 == 0 ? 1.0f : -1.0f);

    loud.clearHistory();
    EXPECT_EQ (loud.writeIndex, 7);

    for (int i = 0; i < 30; ++i)
    {
        const float x = 0.3f * std::sin (0.37f * (float) i);
        EXPECT_FLOAT_EQ (loud.process (x), fresh.process (x)) << "sample " << i;
    }
}
