#include "audio/AnalyserFeed.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace
{
constexpr double tick = 1.0 / 60.0;
constexpr float fallPerTick = (float) (20.0 * tick);
} // namespace

TEST (Analyser, VuReadsZeroForMinusEighteenPeakAndPegsAtFullScale)
{
    struct Case { double peakDb; float expected; };
    const Case cases[] = { { -18.0, 0.0f }, { 0.0, 6.0f }, { -60.0, -30.0f } };

    for (const auto& c : cases)
    {
        auto a = std::make_unique<Analyser>();
        AnalyserFeed feed (*a, 48000.0);
        feed.seconds (4.0, feed.sine (1000.0, decibelsToGain (c.peakDb)));

        EXPECT_NEAR (a->vuL, c.expected, 0.05) << c.peakDb;
        EXPECT_NEAR (a->vuR, c.expected, 0.05) << c.peakDb;
    }
}

TEST (Analyser, CorrelationOfSameOppositeAndOneSidedSignals)
{
    struct Case { const char* name; float rightSign; bool rightSilent; float expected; };
    const Case cases[] = { { "identical", 1.0f, false, 1.0f }, { "inverted", -1.0f, false, -1.0f },
                           { "right silent", 1.0f, true, 0.0f } };

    for (const auto& c : cases)
    {
        auto a = std::make_unique<Analyser>();
        AnalyserFeed feed (*a, 48000.0);
        const auto tone = feed.sine (440.0, 0.5);

        feed.seconds (1.0, [&] (long long n, float& l, float& r)
        {
            tone (n, l, r);
            r = c.rightSilent ? 0.0f : l * c.rightSign;
        });

        EXPECT_NEAR (a->correlation, c.expected, 1e-4) << c.name;
    }
}

TEST (Analyser, PeakFallsTwentyDecibelsPerSecondAndHoldWaitsOneAndAHalf)
{
    auto a = std::make_unique<Analyser>();
    AnalyserFeed feed (*a, 48000.0);
    feed.seconds (1.0, AnalyserFeed::silence());
    feed.ticks (1, feed.sine (1000.0, decibelsToGain (-6.0)));
    const float held = a->peakHoldL;
    EXPECT_NEAR (a->peakL, -6.0f, 0.01f);   // a new peak is shown at once
    EXPECT_EQ (held, a->peakL);

    for (int t = 1; t <= 150; ++t)
    {
        feed.ticks (1, AnalyserFeed::silence());
        ASSERT_NEAR (a->peakL, held - fallPerTick * (float) t, 1e-3f) << "tick " << t;

        // The hold stands for 1.5 s (90 ticks; the 90th sum of 1/60 lands a hair either side
        // of 1.5), then falls at the same rate while its timer keeps counting.
        if (t < 90)
            ASSERT_EQ (a->peakHoldL, held) << "tick " << t;
        else if (t > 91)
            ASSERT_NEAR (a->peakHoldL, held - fallPerTick * (float) (t - 90), fallPerTick + 1e-3f) << "tick " << t;
    }

    // Long silence: the peak stands one tick below the floor every other tick.
    feed.seconds (10.0, AnalyserFeed::silence());
    const float first = a->peakL;
    feed.ticks (1, AnalyserFeed::silence());
    const float second = a->peakL;
    EXPECT_NEAR (std::min (first, second), -100.0f - fallPerTick, 1e-4f);
    EXPECT_EQ (std::max (first, second), -100.0f);
    EXPECT_NEAR (a->vuL, -30.0f, 1e-3f);
    EXPECT_EQ (a->correlation, 0.0f);
}

TEST (Analyser, TruePeakMaximumOnlyRisesUntilReset)
{
    auto a = std::make_unique<Analyser>();
    AnalyserFeed feed (*a, 48000.0);

    // Below 1e-6 nothing registers.
    feed.seconds (0.5, feed.sine (1000.0, 5.0e-7));
    EXPECT_EQ (a->truePeakMax, -100.0f);

    // A sine at a quarter of the rate sampled 45 degrees off its peaks: the samples reach only
    // 0.707 of the amplitude, the true peak about 0.98 of it.
    feed.seconds (0.5, [] (long long n, float& l, float& r)
    {
        l = r = (float) (0.5 * std::sin (3.14159265358979323846 * 0.5 * (double) n + 0.25 * 3.14159265358979323846));
    });
    feed.seconds (0.1, AnalyserFeed::silence());
    const float loud = a->truePeakMax;
    EXPECT_NEAR (loud, 20.0f * std::log10 (0.5f * 0.98f), 0.1f);

    feed.seconds (1.0, feed.sine (1000.0, 0.01));
    EXPECT_EQ (a->truePeakMax, loud);

    a->reset();
    EXPECT_EQ (a->truePeakMax, -100.0f);
    feed.seconds (0.2, feed.sine (1000.0, 0.01));
    EXPECT_NEAR (a->truePeakMax, -40.0f, 0.1f);
}

TEST (Analyser, WaveformColumnsPeakAndTone)
{
    struct Case { double rate, frequency, amplitude; float tone; };
    const Case cases[] = { { 48000.0, 1000.0, 0.5, 0.19f }, { 48000.0, 5250.0, 0.5, 1.0f }, { 44100.0, 200.0, 0.8, 0.042f } };

    for (const auto& c : cases)
    {
        auto a = std::make_unique<Analyser>();
        AnalyserFeed feed (*a, c.rate);
        feed.seconds (8.0, feed.sine (c.frequency, c.amplitude));

        // Eight seconds fill all 1200 columns once and bring the write position back round.
        EXPECT_EQ (a->waveformColumn, 0) << c.rate;
        const auto last = (size_t) Analyser::numColumns - 1;
        EXPECT_NEAR (a->waveformPeak[0], c.amplitude, 0.01) << c.frequency;
        EXPECT_NEAR (a->waveformPeak[last], c.amplitude, 0.01) << c.frequency;
        EXPECT_NEAR (a->waveformTone[last], c.tone, 0.01) << c.frequency;
    }

    // A column of exact silence has peak 0 and tone 0.
    auto a = std::make_unique<Analyser>();
    AnalyserFeed feed (*a, 48000.0);
    feed.seconds (0.5, AnalyserFeed::silence());
    EXPECT_EQ (a->waveformColumn, 75);
    EXPECT_EQ (a->waveformPeak[10], 0.0f);
    EXPECT_EQ (a->waveformTone[10], 0.0f);
    EXPECT_EQ (a->waveformTone[100], 0.5f);   // not written yet
}

TEST (Analyser, HistoriesTakeAValueEveryThirteenthTickAndSlideAtNineHundred)
{
    auto a = std::make_unique<Analyser>();

    for (int t = 1; t <= 12; ++t)
        a->update (tick);

    EXPECT_TRUE (a->shortTermHistory.empty());
    a->update (tick);
    ASSERT_EQ (a->shortTermHistory.size(), 1u);
    EXPECT_EQ (a->historyTimer, 0.0);

    for (int t = 1; t <= 13; ++t)
        a->update (tick);

    EXPECT_EQ (a->shortTermHistory.size(), 2u);
    EXPECT_EQ (a->integratedHistory.size(), 2u);

    // Full: each further value drops the oldest of both histories together.
    a->shortTermHistory.assign (900, 0.0f);
    a->integratedHistory.assign (900, 0.0f);
    a->shortTermHistory[0] = a->integratedHistory[0] = 1.0f;
    a->shortTermHistory[1] = a->integratedHistory[1] = 2.0f;

    for (int t = 1; t <= 13; ++t)
        a->update (tick);

    ASSERT_EQ (a->shortTermHistory.size(), 900u);
    ASSERT_EQ (a->integratedHistory.size(), 900u);
    EXPECT_EQ (a->shortTermHistory[0], 2.0f);
    EXPECT_EQ (a->integratedHistory[0], 2.0f);
    EXPECT_EQ (a->shortTermHistory.back(), a->shortTerm);
    EXPECT_EQ (a->integratedHistory.back(), a->integrated);
}
