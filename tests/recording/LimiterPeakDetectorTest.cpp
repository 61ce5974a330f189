#include "audio/TruePeakDetector.h"
#include "recording/AudioFiles.h"
#include "recording/LimiterPeakDetector.h"
#include "support/SincTruePeak.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testaudio;

TEST (LimiterPeakDetector, FindsThePeakBetweenTheSamplesUpTo20kHz)
{
    // Steady sines, started off their sample grid so that their crests fall between samples.
    // The detector and the reference both read the amplitude; the live meter's interpolator
    // falls short at the top of the band, which is why the limiter has its own.
    struct Case
    {
        double frequency, rate;
    };

    const Case cases[] = { { 997.0, 48000.0 }, { 12000.0, 48000.0 }, { 17000.0, 48000.0 }, { 18900.0, 48000.0 },
                           { 20000.0, 48000.0 }, { 11025.0, 44100.0 }, { 19000.0, 44100.0 } };
    const double amplitude = 0.5;
    const double amplitudeDb = 20.0 * std::log10 (amplitude);

    for (const auto& c : cases)
    {
        const int frames = 4800;
        juce::AudioBuffer<float> audio (1, frames);

        for (int i = 0; i < frames; ++i)
            audio.setSample (0, i, (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * c.frequency * (i + 0.37) / c.rate)));

        LimiterPeakDetector detector;
        float highest = 0.0f;

        // Past the start, where the kernel would still see the silence before the sine.
        for (int i = 0; i < frames; ++i)
        {
            const float estimate = detector.process (audio.getSample (0, i));

            if (i > 400)
                highest = std::max (highest, estimate);
        }

        // Never short of the amplitude; above it only as far as the common 4-times meters read,
        // whose reading the estimate also holds.
        const double estimateDb = 20.0 * std::log10 (highest);
        EXPECT_GE (estimateDb, amplitudeDb - 0.03) << c.frequency << " Hz at " << c.rate;
        EXPECT_LE (estimateDb, amplitudeDb + 0.1) << c.frequency << " Hz at " << c.rate;

        // The references read the whole buffer, edges included: faded in and out, so that no
        // abrupt start rings above the amplitude.
        audio.applyGainRamp (0, 1000, 0.0f, 1.0f);
        audio.applyGainRamp (frames - 1000, 1000, 1.0f, 0.0f);
        EXPECT_NEAR (sincTruePeakDb (audio), amplitudeDb, 0.01) << c.frequency << " Hz at " << c.rate;
        EXPECT_LE (referenceTruePeakDb (audio, c.rate), estimateDb + 0.005) << c.frequency << " Hz at " << c.rate;
    }
}

TEST (LimiterPeakDetector, SteadyLevelReadsThatLevel)
{
    LimiterPeakDetector detector;
    float estimate = 0.0f;

    // Long enough for the whole kernel to see only the level, not the step up to it.
    for (int i = 0; i < 400; ++i)
        estimate = detector.process (0.8f);

    // Within the thousandth by which the common meters' unnormalised taps read a steady level high.
    EXPECT_NEAR (estimate, 0.8f, 0.8f * 1.0e-3f);

    // Forgetting the history leaves nothing of the old level behind.
    detector.clearHistory();
    EXPECT_EQ (detector.process (0.0f), 0.0f);
}
