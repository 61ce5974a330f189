/*
 * Exercises the Analyser record through AnalyserFeed, which prepares it at a rate and feeds it
 * ticks or seconds of generated signal; each test then reads the analyser's public fields
 * directly. The cases cover the starting and prepared values, steady and gated loudness, when the
 * momentary reading first appears, what prepare clears and keeps, how the FIFO behaves when full,
 * that pushSamples gets past a held lock and delivers a ramp in order while update runs on another
 * thread, and the note-name formatter.
 */
#include "audio/AnalyserFeed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace
{
// The record is large (FIFO and rings); keep it off the stack.
std::unique_ptr<Analyser> makeAnalyser()
{
    return std::make_unique<Analyser>();
}
} // namespace

TEST (Analyser, StartsWithTheDocumentedReadings)
{
    auto a = makeAnalyser();

    EXPECT_EQ (a->sampleRate, 48000.0);
    EXPECT_EQ (a->momentary, -100.0f);
    EXPECT_EQ (a->integrated, -100.0f);
    EXPECT_EQ (a->loudnessRange, 0.0f);
    EXPECT_EQ (a->truePeakMax, -100.0f);
    EXPECT_EQ (a->vuL, -30.0f);
    EXPECT_EQ (a->blockSize, 4800);
    EXPECT_EQ (a->samplesPerColumn, 320);
    EXPECT_EQ (a->spectrum.size(), 512u);
    EXPECT_EQ (a->waveformTone[0], 0.5f);
    EXPECT_EQ (a->fifo->getTotalSize(), Analyser::fifoCapacity);
    // The Hann window starts at zero and reaches 1 at index 4095, the middle of the window.
    EXPECT_NEAR (a->hann[4095], 1.0f, 1e-6f);
    EXPECT_EQ (a->hann[0], 0.0f);
}

TEST (Analyser, PrepareSetsBlockAndColumnLengths)
{
    struct Case { double rate; int block, column; };
    // The block is a tenth of a second at each rate; the column is rate / 150 at the first three
    // rates (320, 294, 640), while the 8 kHz case expects 64 rather than about 53.
    const Case cases[] = { { 48000.0, 4800, 320 }, { 44100.0, 4410, 294 }, { 96000.0, 9600, 640 }, { 8000.0, 800, 64 } };
    auto a = makeAnalyser();

    for (const auto& c : cases)
    {
        // One analyser serves every case, so each prepare must recompute both lengths whatever
        // rate came before.
        a->prepare (c.rate);
        EXPECT_EQ (a->blockSize, c.block) << c.rate;
        EXPECT_EQ (a->samplesPerColumn, c.column) << c.rate;
    }
}

TEST (Analyser, SteadyTonesReadTheirStandardLoudness)
{
    // 1 kHz sines: -23 dBFS peak reads -23 LUFS; full scale about 0 in both channels and
    // about -3 in one channel only.
    struct Case { double peakDb; bool left, right; double expected; };
    // At 1 kHz the K-weighting adds about +0.69 dB, which cancels the -0.691 offset: two channels
    // of mean square A²/2 sum to A², so a -23 dBFS peak reads -23; one channel halves the power,
    // about -3 dB.
    const Case cases[] = { { -23.0, true, true, -23.0 }, { 0.0, true, true, 0.0 }, { 0.0, true, false, -3.0 } };

    for (const auto& c : cases)
    {
        auto a = makeAnalyser();
        AnalyserFeed feed (*a, 48000.0);
        feed.seconds (5.0, feed.sine (1000.0, decibelsToGain (c.peakDb), c.left, c.right));

        EXPECT_NEAR (a->momentary, c.expected, 0.1) << c.peakDb << (c.right ? " stereo" : " left only");
        EXPECT_NEAR (a->shortTerm, c.expected, 0.1) << c.peakDb;
        EXPECT_NEAR (a->integrated, c.expected, 0.1) << c.peakDb;
        EXPECT_NEAR (a->loudnessRange, 0.0, 0.05) << "steady programme has no range";
    }
}

TEST (Analyser, GatedIntegratedAndLoudnessRangeFollowTheStandardCases)
{
    auto a = makeAnalyser();
    AnalyserFeed feed (*a, 48000.0);

    // The quiet ends fall under the relative gate: integrated stays at the loud part's level.
    feed.seconds (10.0, feed.sine (1000.0, decibelsToGain (-36.0)));
    feed.seconds (60.0, feed.sine (1000.0, decibelsToGain (-23.0)));
    feed.seconds (10.0, feed.sine (1000.0, decibelsToGain (-36.0)));
    EXPECT_NEAR (a->integrated, -23.0, 0.1);

    // Reset clears the programme so the range case starts from no history.
    a->reset();
    feed.seconds (20.0, feed.sine (1000.0, decibelsToGain (-20.0)));
    feed.seconds (20.0, feed.sine (1000.0, decibelsToGain (-30.0)));
    // Short-term readings spread between about -20 and -30, so the range comes out near 10 LU.
    EXPECT_NEAR (a->loudnessRange, 10.0, 1.0);
}

TEST (Analyser, MomentaryAppearsAfterFourBlocksEqualToShortTerm)
{
    auto a = makeAnalyser();
    AnalyserFeed feed (*a, 48000.0);
    const auto tone = feed.sine (1000.0, 0.5);

    // 400 ms = 24 ticks of 800 frames: the fourth block completes on the 24th tick.
    feed.ticks (23, tone);
    // No block has completed yet, so both readings stay at the -100 floor.
    EXPECT_EQ (a->momentary, -100.0f);
    EXPECT_EQ (a->shortTerm, -100.0f);

    feed.ticks (1, tone);
    EXPECT_GT (a->momentary, -100.0f);
    // With only four blocks, short-term is expected to read exactly the momentary value.
    EXPECT_EQ (a->momentary, a->shortTerm);
}

TEST (Analyser, SilenceLeavesIntegratedAndRangeAsTheyWere)
{
    auto a = makeAnalyser();
    AnalyserFeed feed (*a, 48000.0);

    feed.seconds (3.0, AnalyserFeed::silence());
    EXPECT_EQ (a->integrated, -100.0f);
    // Silence gives zero power, which reads -120.691 (see loudnessFromPower), while integrated
    // stays at its -100 floor because no block passes the gate.
    EXPECT_NEAR (a->momentary, -120.691, 0.001);

    feed.seconds (3.0, feed.sine (1000.0, 0.1));
    feed.seconds (1.0, AnalyserFeed::silence());   // the tone's tail leaves the 400 ms window
    const float level = a->integrated;
    ASSERT_GT (level, -100.0f);
    feed.seconds (10.0, AnalyserFeed::silence());
    // Silent blocks fall under the gate and add nothing, so integrated must keep exactly the
    // earlier value.
    EXPECT_EQ (a->integrated, level);
}

TEST (Analyser, PreparingAtTheSameRateStillResetsTheProgramme)
{
    auto a = makeAnalyser();
    AnalyserFeed feed (*a, 48000.0);
    feed.seconds (8.0, feed.sine (1000.0, 0.5));
    ASSERT_GT (a->integrated, -100.0f);
    ASSERT_GT (a->truePeakMax, -100.0f);
    ASSERT_FALSE (a->shortTermHistory.empty());
    const float peak = a->peakL;
    const int counter = a->lraCounter;

    // Even at an unchanged rate, prepare must clear every programme history and the true-peak
    // maximum.
    a->prepare (48000.0);

    EXPECT_EQ (a->integrated, -100.0f);
    EXPECT_EQ (a->truePeakMax, -100.0f);
    EXPECT_EQ (a->loudnessRange, 0.0f);
    EXPECT_TRUE (a->shortTermHistory.empty());
    EXPECT_TRUE (a->integratedHistory.empty());
    EXPECT_TRUE (a->gatedPowers.isEmpty());
    EXPECT_TRUE (a->blockPowers.empty());
    // What a preparation leaves: the sample meters and the range's cadence.
    EXPECT_EQ (a->peakL, peak);
    EXPECT_EQ (a->lraCounter, counter);
}

TEST (Analyser, FifoOverflowKeepsTheFirstFrames)
{
    auto a = makeAnalyser();
    const int capacity = Analyser::fifoCapacity;
    std::vector<float> ramp ((size_t) capacity + 1000);

    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) i;

    // Leave the write position away from 0, so the block wraps into two regions.
    a->pushSamples (ramp.data(), ramp.data(), 100000);
    // 100000 frames are written and then consumed, so the FIFO is empty again but its positions
    // have moved on.
    a->fifo->finishedRead (100000);

    // Each sample's value equals its frame index, so a read shows which frames were kept.
    a->pushSamples (ramp.data(), ramp.data(), (int) ramp.size());
    EXPECT_EQ (a->fifo->getNumReady(), capacity - 1);   // one slot always stays empty

    a->pushSamples (ramp.data(), ramp.data(), 10);       // full: dropped whole
    EXPECT_EQ (a->fifo->getNumReady(), capacity - 1);

    int start1, size1, start2, size2;
    // Reading every ready frame yields two regions because of the wrap; the first starts at frame
    // 0, the second continues at frame size1, and the last is frame capacity - 2.
    a->fifo->prepareToRead (capacity - 1, start1, size1, start2, size2);
    ASSERT_GT (size2, 0);
    EXPECT_EQ (a->fifoL[(size_t) start1], 0.0f);
    EXPECT_EQ (a->fifoR[(size_t) start1 + 5], 5.0f);
    EXPECT_EQ (a->fifoL[(size_t) start2], (float) size1);
    EXPECT_EQ (a->fifoR[(size_t) (start2 + size2 - 1)], (float) (capacity - 2));
}

TEST (Analyser, PushNeverWaitsForTheLockAndDeliversEveryFrameInOrder)
{
    auto a = std::make_unique<Analyser>();
    std::vector<float> block (480, 0.25f);

    {
        // The view may hold the lock for a whole paint; the audio side must get through anyway.
        const juce::ScopedLock sl (a->lock);
        auto pushed = std::async (std::launch::async, [&] { a->pushSamples (block.data(), block.data(), 480); });
        // If pushSamples waited on the lock held here, the push would not finish and this wait
        // would time out.
        ASSERT_EQ (pushed.wait_for (std::chrono::seconds (5)), std::future_status::ready);
    }

    // Drains the block pushed while the lock was held.
    a->update (1.0 / 60.0);

    // A producer thread writes a ramp while the message thread updates: the last 8192 frames
    // must reach the mono ring whole and in order.
    constexpr int total = 1 << 21;
    std::atomic<bool> done { false };

    std::thread producer ([&]
    {
        std::vector<float> ramp (441);
        int next = 0;

        while (next < total)
        {
            const int n = std::min ((int) ramp.size(), total - next);

            // The producer pushes only when the whole block fits, since a push into a full FIFO is
            // dropped whole and would leave a gap in the ramp.
            if (a->fifo->getFreeSpace() < n)
            {
                std::this_thread::yield();
                continue;
            }

            for (int i = 0; i < n; ++i)
                ramp[(size_t) i] = (float) (next + i);

            a->pushSamples (ramp.data(), ramp.data(), n);
            next += n;
        }

        done = true;
    });

    // The message-thread side keeps draining while the producer runs, so the FIFO never stays full
    // for long.
    while (! done)
        a->update (1.0 / 60.0);

    producer.join();
    // A last update drains what the producer pushed after the final pass of the loop.
    a->update (1.0 / 60.0);

    // monoIndex marks the oldest slot, so reading forward from it gives the last fftSize frames;
    // both channels carry the same ramp, so i = 0 expects total - 8192 = 2088960.
    for (int i = 0; i < Analyser::fftSize; ++i)
        ASSERT_EQ (a->monoRing[(size_t) ((a->monoIndex + i) % Analyser::fftSize)], (float) (total - Analyser::fftSize + i)) << i;
}

TEST (Analyser, NoteNames)
{
    struct Case { double frequency; const char* name; };
    // 450 Hz is 1200·log2(450/440) ≈ 38.9 cents above A4, shown as +39; 1000 Hz lies 14.21
    // semitones above A4, hence B5 +21; zero and negative frequencies give an empty name.
    const Case cases[] = { { 440.0, "A4 +0 cents" }, { 450.0, "A4 +39 cents" }, { 430.0, "A4 -40 cents" },
                           { 1000.0, "B5 +21 cents" }, { 30.0, "B0 -49 cents" }, { 261.6256, "C4 +0 cents" },
                           { 0.0, "" }, { -5.0, "" } };

    for (const auto& c : cases)
        EXPECT_EQ (noteNameForFrequency (c.frequency), juce::String (c.name)) << c.frequency;
}
