/*
 * Checks measureIntegratedLoudness against a known sine level and against referenceLoudness, and
 * tests its gates, its minimum length, mono handling and progress reports. measureFile writes a
 * float WAV of the given shape to the scratch folder, opens it, and measures it with progress
 * mapped onto 0 to 0.3.
 */
#include "recording/AudioFiles.h"
#include "recording/IntegratedLoudness.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testaudio;

class IntegratedLoudness : public TempHomeTest
{
protected:
    double measureFile (double rate, int channels, juce::int64 frames, const Generator& generator,
                        std::vector<float>* reports = nullptr)
    {
        const auto file = scratch().getChildFile ("in.wav");
        writeFloatWav (file, rate, channels, frames, generator);
        auto reader = openReader (file);
        EXPECT_NE (reader, nullptr);

        std::function<void (float)> progress;

        if (reports != nullptr)
            progress = [reports] (float v) { reports->push_back (v); };

        // The range 0 to 0.3 is what ReportsProgressOncePerChunk reads back as 0, 0.1 and 0.2 for
        // three chunks.
        return measureIntegratedLoudness (*reader, progress, 0.0f, 0.3f);
    }
};

TEST_F (IntegratedLoudness, SineAtMinus23ReadsMinus23)
{
    const double peak = std::pow (10.0, -23.0 / 20.0);
    const auto loudness = measureFile (48000.0, 2, 48000 * 5, [=] (juce::int64 i, int) { return sine (i, 1000.0, 48000.0, peak); });
    EXPECT_NEAR (loudness, -23.0, 0.1);
}

TEST_F (IntegratedLoudness, AgreesWithLibebur128)
{
    // Programmes that make both gates matter: a loud and a quiet passage, silence, a sweep.
    struct Programme
    {
        const char* name;
        double rate;
        Generator (*make) (double rate);
    };

    // The noise drops from 0.3 to 0.01 after 3 s, about 30 dB, under the relative gate. The tones
    // fall by 1 / (1 + second) and every third second is silent, which the absolute gate excludes.
    const Programme programmes[] = {
        { "noise with a quiet passage", 44100.0, [] (double rate) -> Generator {
              return [rate] (juce::int64 i, int c) { return noise (i, c) * (i < (juce::int64) (rate * 3) ? 0.3f : 0.01f); };
          } },
        { "tones and silence", 48000.0, [] (double rate) -> Generator {
              return [rate] (juce::int64 i, int c) {
                  const auto second = i / (juce::int64) rate;
                  return second % 3 == 2 ? 0.0f : sine (i, c == 0 ? 440.0 : 3000.0, rate, 0.5 / (double) (1 + second));
              };
          } },
        { "sweep, right channel quieter", 96000.0, [] (double rate) -> Generator {
              return [rate] (juce::int64 i, int c) {
                  const double t = (double) i / rate;
                  return (float) ((c == 0 ? 0.4 : 0.1) * std::sin (2.0 * juce::MathConstants<double>::pi * (20.0 * t + 800.0 * t * t)));
              };
          } },
    };

    for (const auto& programme : programmes)
    {
        const auto file = scratch().getChildFile ("programme.wav");
        // 7.3 seconds leaves a partial block at the end.
        writeFloatWav (file, programme.rate, 2, (juce::int64) (programme.rate * 7.3), programme.make (programme.rate));
        auto reader = openReader (file);
        const auto ours = measureIntegratedLoudness (*reader, {}, 0.0f, 1.0f);
        const auto audio = readWav (file);
        EXPECT_NEAR (ours, referenceLoudness (audio.samples, audio.sampleRate), 0.05) << programme.name;
    }
}

TEST_F (IntegratedLoudness, NeedsFourWholeSubBlocks)
{
    const auto loud = [] (juce::int64 i, int c) { return noise (i, c) * 0.5f; };
    // Four sub-blocks of 4800 frames (100 ms at 48 kHz) make the first block. One frame short
    // gives -100, and so does an empty file.
    EXPECT_EQ (measureFile (48000.0, 2, 4 * 4800 - 1, loud), -100.0);
    EXPECT_GT (measureFile (48000.0, 2, 4 * 4800, loud), -20.0);
    EXPECT_EQ (measureFile (48000.0, 2, 0, loud), -100.0);
}

TEST_F (IntegratedLoudness, AbsoluteGateIsAtMinus70)
{
    // A 1 kHz stereo sine reads its peak level in LUFS, give or take the filters' gain there.
    const auto at = [this] (double db)
    {
        const double peak = std::pow (10.0, db / 20.0);
        return measureFile (48000.0, 2, 48000 * 2, [=] (juce::int64 i, int) { return sine (i, 1000.0, 48000.0, peak); });
    };

    // -70.3 falls under the absolute gate and reads -100, while -69.7 passes. The 0.3 dB margin
    // covers the filters' small gain at 1 kHz.
    EXPECT_EQ (at (-70.3), -100.0);
    EXPECT_NEAR (at (-69.7), -69.7, 0.1);
}

TEST_F (IntegratedLoudness, MonoCountsAsTwoChannels)
{
    const auto signal = [] (juce::int64 i, int c) { return c == 0 ? sine (i, 1000.0, 48000.0, 0.1) : 0.0f; };
    const auto mono = measureFile (48000.0, 1, 48000 * 3, signal);
    const auto leftOnly = measureFile (48000.0, 2, 48000 * 3, signal);
    // Mono reads about 10 * log10(2) = 3.01 dB louder than the same signal on only the left of a
    // stereo file, so its one channel is counted twice.
    EXPECT_NEAR (mono - leftOnly, 3.01, 0.02);
}

TEST_F (IntegratedLoudness, ReportsProgressOncePerChunk)
{
    std::vector<float> reports;
    measureFile (48000.0, 2, 3 * 32768, [] (juce::int64, int) { return 0.0f; }, &reports);
    // One report at the start of each 32768-frame chunk, 0.3 * k / 3 for k = 0, 1, 2. An empty
    // file reports nothing, not even 0.
    EXPECT_EQ (reports, (std::vector<float> { 0.0f, 0.1f, 0.2f }));

    reports.clear();
    measureFile (48000.0, 2, 0, [] (juce::int64, int) { return 0.0f; }, &reports);
    EXPECT_TRUE (reports.empty());
}
