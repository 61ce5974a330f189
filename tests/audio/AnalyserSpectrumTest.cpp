#include "audio/AnalyserFeed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace
{
/** The band whose centre lies nearest to a frequency, on the log scale of the bands. */
size_t bandOf (double frequency)
{
    return (size_t) std::lround (std::log (frequency / 20.0) * 511.0 / std::log (1000.0));
}
} // namespace

TEST (Analyser, SpectrumOfSilenceIsTheFloorWithNoDominantFrequency)
{
    auto a = std::make_unique<Analyser>();
    AnalyserFeed feed (*a, 48000.0);
    feed.ticks (3, AnalyserFeed::silence());

    for (size_t j = 0; j < a->spectrum.size(); ++j)
    {
        ASSERT_EQ (a->spectrum[j], -100.0f) << "band " << j;
        ASSERT_LE (a->spectrumPeak[j], -100.0f) << "band " << j;
        ASSERT_GE (a->spectrumPeak[j], -100.0f - 8.0f / 60.0f - 1e-4f) << "band " << j;
    }

    EXPECT_EQ (a->dominantFreq, 0.0f);
    EXPECT_EQ (a->dominantLevel, -100.0f);
}

TEST (Analyser, SpectrumLevelsAndDominantFrequency)
{
    // binHz = 48000 / 8192 = 5.859375; bin 512 is exactly 3000 Hz.
    struct Case { double frequency, peakDb; float bandLevel, bandTolerance; float dominant, dominantTolerance; };
    const Case cases[] = {
        { 3000.0, 0.0, 0.0f, 0.05f, 3000.0f, 0.5f },       // full scale on a bin centre: 0 dB
        { 1000.0, -6.0, -6.0f, 1.5f, 1000.0f, 1.5f },      // within a quarter of a bin
        { 10000.0, 0.0, 0.0f, 1.5f, 0.0f, 0.0f },          // shown, but above 5 kHz: no dominant
        { 1000.0, -90.0, -90.0f, 1.5f, 0.0f, 0.0f },       // shown, but under -80 dB: no dominant
        { 100.0, -20.0, -20.0f, 1.5f, 100.0f, 1.5f },      // a narrow, interpolated band
    };

    for (const auto& c : cases)
    {
        auto a = std::make_unique<Analyser>();
        AnalyserFeed feed (*a, 48000.0);
        feed.seconds (0.5, feed.sine (c.frequency, decibelsToGain (c.peakDb)));

        const auto band = bandOf (c.frequency);
        EXPECT_NEAR (a->spectrum[band], c.bandLevel, c.bandTolerance) << c.frequency << " Hz at " << c.peakDb;
        EXPECT_NEAR (a->dominantFreq, c.dominant, c.dominantTolerance) << c.frequency << " Hz at " << c.peakDb;

        if (c.dominant > 0.0f)
            EXPECT_NEAR (a->dominantLevel, c.peakDb, 1.5) << c.frequency;
        else
            EXPECT_EQ (a->dominantLevel, -100.0f) << c.frequency;

        // Far from the tone the bands stay low.
        EXPECT_LE (a->spectrum[band > 100 ? band - 100 : band + 100], std::max (c.peakDb - 40.0, -100.0)) << c.frequency;
    }
}

TEST (Analyser, SpectrumBandsAboveHalfTheRateShowNoMirrorImage)
{
    // At these rates the top bands lie above half the rate; a full-scale tone on bin 3000 has
    // its mirror image on bin 5192, which they must not show.
    for (const double rate : { 8000.0, 32000.0 })
    {
        auto a = std::make_unique<Analyser>();
        AnalyserFeed feed (*a, rate);
        feed.seconds (1.5, feed.sine (3000.0 * rate / 8192.0, 1.0));

        EXPECT_NEAR (a->dominantFreq, rate < 10000.0 ? 3000.0 * rate / 8192.0 : 0.0, 1.0) << rate;

        for (size_t j = 0; j < a->spectrum.size(); ++j)
            if (20.0 * std::pow (1000.0, (double) j / 511.0) > rate / 2.0)
                ASSERT_LE (a->spectrum[j], -60.0f) << "band " << j << " at " << rate << " Hz";
    }
}

TEST (Analyser, SpectrumFallsFortyAndItsHoldEightDecibelsPerSecond)
{
    auto a = std::make_unique<Analyser>();
    AnalyserFeed feed (*a, 48000.0);
    feed.seconds (1.0, feed.sine (3000.0, 1.0));

    const auto band = bandOf (3000.0);
    std::vector<float> display, hold;

    for (int t = 0; t < 40; ++t)
    {
        feed.ticks (1, AnalyserFeed::silence());
        display.push_back (a->spectrum[band]);
        hold.push_back (a->spectrumPeak[band]);
    }

    // The hold falls from the first silent tick; the display once the 8192-sample window holds
    // only silence (after 11 ticks of 800 frames), from wherever it had come down to.
    for (size_t t = 1; t < hold.size(); ++t)
        ASSERT_NEAR (hold[t] - hold[t - 1], -8.0f / 60.0f, 1e-4f) << "tick " << t;

    for (size_t t = 12; t < display.size(); ++t)
        ASSERT_NEAR (display[t] - display[t - 1], -40.0f / 60.0f, 1e-4f) << "tick " << t;
}
