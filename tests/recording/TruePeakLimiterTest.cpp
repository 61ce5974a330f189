#include "audio/TruePeakDetector.h"
#include "recording/AudioFiles.h"
#include "recording/TruePeakLimiter.h"
#include "support/SincTruePeak.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testaudio;

namespace
{
/** Runs the input through a limiter prepared at rate and ceilingDb, followed by its latency in
    frames of silence, and drops as many outputs from the start: the result lines up with the input.
*/
juce::AudioBuffer<float> limit (const juce::AudioBuffer<float>& input, double rate, double ceilingDb)
{
    TruePeakLimiter limiter;
    limiter.prepare (rate, ceilingDb);
    const int delay = limiter.getLatency();
    const int n = input.getNumSamples();

    juce::AudioBuffer<float> output (2, n);

    for (int i = 0; i < n + delay; ++i)
    {
        float l = i < n ? input.getSample (0, i) : 0.0f;
        float r = i < n ? input.getSample (1, i) : 0.0f;
        limiter.process (l, r);

        if (i >= delay)
        {
            output.setSample (0, i - delay, l);
            output.setSample (1, i - delay, r);
        }
    }

    return output;
}

/** The highest estimate of the live meter's detector over both channels, in dB. */
double truePeakDb (const juce::AudioBuffer<float>& audio)
{
    TruePeakDetector left, right;
    float highest = 0.0f;

    for (int i = 0; i < audio.getNumSamples(); ++i)
        highest = std::max ({ highest, left.process (audio.getSample (0, i)), right.process (audio.getSample (1, i)) });

    return 20.0 * std::log10 (std::max (highest, 1.0e-10f));
}

juce::AudioBuffer<float> generate (int frames, const Generator& generator)
{
    juce::AudioBuffer<float> buffer (2, frames);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (c, i, generator (i, c));

    return buffer;
}
} // namespace

TEST (TruePeakLimiter, HotMaterialStaysUnderTheCeiling)
{
    const double rate = 48000.0;
    const double ceilingDb = -1.1;

    struct Case
    {
        const char* name;
        Generator generator;
    };

    const Case cases[] = {
        { "clipped noise", [] (juce::int64 i, int c) { return juce::jlimit (-1.0f, 1.0f, 4.0f * noise (i, c)); } },
        { "square wave", [] (juce::int64 i, int) { return (i / 37) % 2 == 0 ? 1.0f : -1.0f; } },
        // A quarter-rate sine sampled 45 degrees off its peaks: its true peak lies 3 dB above
        // the samples, which the sample peak alone would miss.
        { "intersample peaks", [] (juce::int64 i, int) { return (float) std::sin (juce::MathConstants<double>::halfPi * (double) i + 0.25 * juce::MathConstants<double>::pi); } },
        { "bursts over quiet tone", [=] (juce::int64 i, int c) { return (i / 4800) % 4 == 3 ? 2.0f * noise (i, c) : sine (i, 997.0, rate, 0.2); } },
    };

    for (const auto& test : cases)
    {
        const auto input = generate (48000 * 2, test.generator);
        const auto output = limit (input, rate, ceilingDb);
        const float ceiling = std::pow (10.0f, (float) ceilingDb / 20.0f);

        EXPECT_LE (output.getMagnitude (0, output.getNumSamples()), ceiling) << test.name;
        EXPECT_LE (truePeakDb (output), -1.0) << test.name;

        // Independent meters agree: libebur128, and a reference far finer than any 4-times one.
        EXPECT_LE (referenceTruePeakDb (output, rate), -1.0) << test.name;
        EXPECT_LE (sincTruePeakDb (output), -0.9) << test.name;
    }
}

TEST (TruePeakLimiter, TheGainAloneKeepsTheLoudChannelUnderTheCeiling)
{
    // The quiet right channel carries a tenth of the left, so it never reaches the clamp and its
    // output shows the gain applied to both. That gain must bring the loud left channel under the
    // ceiling by itself; the clamp is only a last resort. Slowly falling peaks make the wanted gain
    // rise over a whole window, which fills the sliding minimum's queue to the brim.
    const double rate = 48000.0;
    const std::pair<const char*, Generator> cases[] = {
        { "decaying low tone", [=] (juce::int64 i, int c) { return (c == 0 ? 1.0f : 0.1f) * (float) std::exp ((double) -i / 20000.0) * sine (i, 30.0, rate, 3.0); } },
        { "bursts over quiet tone", [=] (juce::int64 i, int c) { return (c == 0 ? 1.0f : 0.1f) * ((i / 4800) % 4 == 3 ? 2.0f * noise (i, 0) : sine (i, 997.0, rate, 0.2)); } },
    };

    for (const auto& [name, generator] : cases)
    {
        const auto input = generate (96000, generator);
        const auto output = limit (input, rate, -1.1);
        const float ceiling = std::pow (10.0f, -1.1f / 20.0f);

        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            const float quiet = input.getSample (1, i);

            if (std::abs (quiet) > 1.0e-3f)
                ASSERT_LE (std::abs (input.getSample (0, i)) * output.getSample (1, i) / quiet, ceiling * 1.0001f) << name << " at " << i;
        }
    }
}

TEST (TruePeakLimiter, SignalUnderTheCeilingPassesUnchangedButDelayedAsItSays)
{
    // The frames wait out the look-ahead window of 5 ms, less the frame itself, and the
    // detectors, whose estimates lag the input by half their kernel. The delay is read off the
    // output, where the finishing job's alignment depends on getLatency() telling it.
    const std::pair<double, int> cases[] = { { 48000.0, 240 }, { 44100.0, 221 }, { 96000.0, 480 }, { 1000.0, 8 } };
    const auto input = [] (int i, int c) { return 0.3f * noise (i, c); };
    const int frames = 5000;

    for (auto [rate, window] : cases)
    {
        SCOPED_TRACE (rate);
        TruePeakLimiter limiter;
        limiter.prepare (rate, -1.1);
        const int delay = window - 1 + LimiterPeakDetector::lag;

        // The silence fed at the end brings out the last input frames.
        juce::AudioBuffer<float> output (2, frames + delay);

        for (int i = 0; i < frames + delay; ++i)
        {
            float l = i < frames ? input (i, 0) : 0.0f;
            float r = i < frames ? input (i, 1) : 0.0f;
            limiter.process (l, r);
            output.setSample (0, i, l);
            output.setSample (1, i, r);
        }

        int firstSound = 0;

        while (firstSound < output.getNumSamples() && output.getSample (0, firstSound) == 0.0f)
            ++firstSound;

        EXPECT_EQ (firstSound, delay);
        EXPECT_EQ (limiter.getLatency(), firstSound);
        EXPECT_EQ (limiter.getWindow(), window);

        for (int i = 0; i < frames + delay; ++i)
        {
            ASSERT_EQ (output.getSample (0, i), i < delay ? 0.0f : input (i - delay, 0)) << i;
            ASSERT_EQ (output.getSample (1, i), i < delay ? 0.0f : input (i - delay, 1)) << i;
        }
    }
}

TEST (TruePeakLimiter, LonePeakIsBroughtExactlyToTheCeiling)
{
    // A peak that leaves the delay line gets exactly its own wanted gain: the limiter reduces
    // as much as needed and no more, and recovers slowly afterwards. The peak is a smooth bump,
    // with nothing near half the sample rate, so that its sample is its true peak. (A lone
    // sample would also be held by the detector's guard for the top of the band.)
    auto input = generate (60000, [] (juce::int64 i, int) {
        const auto distance = (double) std::abs (i - 10000);
        const double bump = distance < 12.0 ? 0.7 * (1.0 + std::cos (juce::MathConstants<double>::pi * distance / 12.0)) : 0.0;
        return (float) ((i > 9000 ? 0.1 : 0.0) + bump); });
    const auto output = limit (input, 48000.0, -1.1);
    const float ceiling = std::pow (10.0f, -1.1f / 20.0f);

    EXPECT_NEAR (output.getSample (0, 10000), ceiling, 1.0e-4f);
    EXPECT_LT (output.getSample (0, 10012), 0.1f * 0.9f);                 // still reduced just after
    EXPECT_NEAR (output.getSample (0, 59999), 0.1f, 0.1f * 0.01f);        // back after seven time constants
}

TEST (TruePeakLimiter, CeilingAtMinus100GivesSilence)
{
    const auto output = limit (generate (4800, [] (juce::int64 i, int c) { return 0.5f * noise (i, c); }), 48000.0, -100.0);
    EXPECT_EQ (output.getMagnitude (0, output.getNumSamples()), 0.0f);
}
