#include "audio/LoopbackCapture.h"
#include "platform/PulseAudioSystem.h"
#include "recording/AudioFiles.h"
#include "support/MessagePump.h"
#include "support/PulseServer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

struct Recording
{
    static void callback (void* user, const float* left, const float* right, int frames)
    {
        auto& r = *static_cast<Recording*> (user);

        {
            const std::lock_guard<std::mutex> guard (r.lock);
            r.left.insert (r.left.end(), left, left + frames);
            r.right.insert (r.right.end(), right, right + frames);
            r.blocks.push_back (frames);
            r.thread.store ((int) ::gettid());
        }

        // The capture thread does not read while its callback keeps it, as under a loaded desktop.
        if (const int ms = r.stallMs.exchange (0); ms > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (ms));
    }

    size_t size()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return left.size();
    }

    size_t numBlocks()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return blocks.size();
    }

    std::mutex lock;
    std::vector<float> left, right;
    std::vector<int> blocks;
    std::atomic<int> stallMs { 0 };
    std::atomic<int> thread { 0 };   // the one that delivers, as the system names it
};

/** How often a thread of this process has given the processor up of its own accord: each time
    it went to wait (for a packet, a timer, a lock), it counts once when it woke.
*/
long long voluntarySwitches (int thread)
{
    std::ifstream status ("/proc/self/task/" + std::to_string (thread) + "/status");
    const std::string key = "voluntary_ctxt_switches:";

    for (std::string line; std::getline (status, line);)
        if (line.compare (0, key.size(), key) == 0)
            return std::stoll (line.substr (key.size()));

    return -1;
}

bool waitUntil (const std::function<bool()>& condition, int milliseconds)
{
    for (int i = 0; i < milliseconds / 5; ++i)
    {
        if (condition())
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return condition();
}

/** Plays the file into the sink to its end, and on until the capture has delivered what came
    after it for a while, so that the file's last blocks have reached the capture.
*/
bool playToTheEnd (const PulseServer& server, const juce::File& file, Recording& recording, double sampleRate)
{
    auto player = server.play (file);

    if (player == nullptr || ! player->waitForProcessToFinish (patientMs))
        return false;

    const auto played = recording.size();
    return waitUntil ([&] { return recording.size() > played + (size_t) (0.3 * sampleRate); }, patientMs);
}

/** RMS level in dB and the count of rising zero crossings of the steady middle of a tone. */
struct ToneMeasure
{
    double levelDb = -200.0;
    int risingCrossings = 0;
    bool found = false;
};

ToneMeasure measureTone (const std::vector<float>& samples, size_t from, double sampleRate, double seconds)
{
    ToneMeasure m;
    size_t first = from;

    while (first < samples.size() && std::abs (samples[first]) < 0.05f)
        ++first;

    // Skip the tone's first 200 ms, where the stream may still be settling.
    const size_t start = first + (size_t) (0.2 * sampleRate);
    const size_t length = (size_t) (seconds * sampleRate);

    if (first >= samples.size() || start + length > samples.size())
        return m;

    double sum = 0.0;

    for (size_t i = start; i < start + length; ++i)
    {
        sum += (double) samples[i] * samples[i];

        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
            ++m.risingCrossings;
    }

    m.levelDb = 10.0 * std::log10 (sum / (double) length);
    m.found = true;
    return m;
}

/** A private server whose null sink is the default, and a capture that records into a list. */
class LoopbackCapturePulse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (server.isRunning());
    }

    bool startCapture()
    {
        return capture.start (&Recording::callback, &recording);
    }

    PulseServer server;
    Recording recording;
    LoopbackCapture capture;
};

} // namespace

TEST_F (LoopbackCapturePulse, ToneArrivesAtTheSinkRateWithItsLevel)
{
    const double rate = server.getDefaultSinkRate();
    ASSERT_GT (rate, 0.0);

    const auto tone = server.getFolder().getChildFile ("tone.wav");
    ASSERT_TRUE (PulseServer::writeTone (tone, rate, 0.5, 1.5));

    ASSERT_TRUE (startCapture()) << capture.getLastError();
    EXPECT_EQ (capture.getSampleRate(), rate);
    EXPECT_EQ (capture.getDeviceName(), "Salida_de_prueba");
    EXPECT_EQ (capture.getLastError(), "");

    // The silent stream keeps the monitor delivering while nothing else plays. (A null sink
    // that was idle has rendered up to two seconds ahead, so its first blocks come late.)
    ASSERT_TRUE (waitUntil ([&] { return recording.size() > (size_t) (rate * 0.2); }, patientMs));
    const size_t beforeTone = recording.size();

    ASSERT_TRUE (playToTheEnd (server, tone, recording, rate));
    capture.stop();

    const std::lock_guard<std::mutex> guard (recording.lock);
    const double expectedDb = 20.0 * std::log10 (0.5 / std::sqrt (2.0));

    for (const auto* channel : { &recording.left, &recording.right })
    {
        const auto m = measureTone (*channel, beforeTone, rate, 1.0);
        ASSERT_TRUE (m.found);
        EXPECT_NEAR (m.levelDb, expectedDb, 0.1);
        EXPECT_NEAR (m.risingCrossings, 1000, 2);   // 1 kHz for one second at the sink's rate
    }
}

TEST_F (LoopbackCapturePulse, EveryPlayedFrameArrivesOnceAndInOrder)
{
    const double rate = server.getDefaultSinkRate();
    ASSERT_GT (rate, 0.0);

    // A count per frame, in steps a 16-bit sink carries exactly: a lost, repeated or swapped
    // frame anywhere in the capture's fragments and queue breaks the count. Longer than the
    // capture's buffer, so that its queue wraps several times.
    const int frames = (int) (1.5 * rate);
    const auto count = [] (juce::int64 frame, int channel)
    {
        return (float) (((frame + 20000 * channel) % 65536) - 32768) / 32768.0f;
    };

    const auto file = server.getFolder().getChildFile ("count.wav");
    testaudio::writeFloatWav (file, rate, 2, frames, count);

    ASSERT_TRUE (startCapture()) << capture.getLastError();
    ASSERT_TRUE (waitUntil ([&] { return recording.size() > (size_t) (rate * 0.2); }, patientMs));

    ASSERT_TRUE (playToTheEnd (server, file, recording, rate));
    capture.stop();

    // The server may leave out a stream's very first frames; from the first that arrived on,
    // the count must go on unbroken to the file's end.
    const std::lock_guard<std::mutex> guard (recording.lock);
    const auto& left = recording.left;
    const auto first = (juce::int64) (std::find_if (left.begin(), left.end(), [] (float v) { return v != 0.0f; }) - left.begin());
    ASSERT_LT ((size_t) first, left.size());
    const auto skipped = (juce::int64) std::lround (left[(size_t) first] * 32768.0f) + 32768;
    ASSERT_LT (skipped, (juce::int64) (0.05 * rate));
    ASSERT_LE ((size_t) (first + frames - skipped), left.size());

    int wrong = 0;
    juce::int64 firstWrong = -1;

    for (juce::int64 i = skipped; i < frames; ++i)
    {
        const auto at = (size_t) (first + i - skipped);

        if (left[at] != count (i, 0) || recording.right[at] != count (i, 1))
        {
            firstWrong = firstWrong < 0 ? i : firstWrong;
            ++wrong;
        }
    }

    EXPECT_EQ (wrong, 0) << "first at frame " << firstWrong;

    // Each fragment is handed on soon after it arrives, not gathered with the next ones: the meter
    // shows a frame's sound in that frame.
    auto blocks = recording.blocks;
    std::nth_element (blocks.begin(), blocks.begin() + (std::ptrdiff_t) blocks.size() / 2, blocks.end());
    const auto fragment = rate * platform::PulseAudioSystem::fragmentMs / 1000.0;
    EXPECT_LE (blocks[blocks.size() / 2], 1.5 * fragment) << blocks.size() << " blocks";
}

TEST_F (LoopbackCapturePulse, TheSilentStreamStaysQueuedWhileNothingPlays)
{
    ASSERT_TRUE (startCapture()) << capture.getLastError();

    // The silence that keeps the device delivering never runs short: the server holds at least half
    // of its 200 ms whenever it is asked, and the capture goes on delivering.
    for (int i = 0; i < 8; ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (150));
        const auto inputs = PulseServer::run ({ "pactl", "list", "sink-inputs" });
        const auto block = inputs.upToFirstOccurrenceOf ("NUVARO silencio", false, false)
                                 .fromLastOccurrenceOf ("Sink Input #", false, false);
        ASSERT_TRUE (inputs.contains ("NUVARO silencio")) << inputs;
        const auto queuedUs = block.fromFirstOccurrenceOf ("Buffer Latency:", false, false).getLargeIntValue();
        EXPECT_GE (queuedUs, 90000) << "after " << 150 * (i + 1) << " ms";
    }

    const auto delivered = recording.size();
    ASSERT_TRUE (waitUntil ([&] { return recording.size() > delivered; }, patientMs));
}

TEST_F (LoopbackCapturePulse, TheCaptureSleepsUntilAPacketComes)
{
    ASSERT_TRUE (startCapture()) << capture.getLastError();
    ASSERT_TRUE (waitUntil ([&] { return recording.numBlocks() > 0; }, patientMs));
    const int thread = recording.thread.load();
    ASSERT_GE (voluntarySwitches (thread), 0) << "no thread " << thread;

    // A suspended sink sends no packets, and the capture's streams stay open. A capture that
    // waits on the server for its packets sleeps through that, but for a look at its stop flag
    // now and then; one that looks in a loop wakes on its own clock, packet or not. However busy
    // the machine, a thread that waited counts each of its wake-ups once as a voluntary switch.
    PulseServer::run ({ "pactl", "suspend-sink", "nuvaro_null", "1" });

    for (size_t last = 0; last != recording.numBlocks();)
    {
        last = recording.numBlocks();
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
    }

    const auto switches = voluntarySwitches (thread);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for (std::chrono::seconds (2));
    const auto wakeUps = voluntarySwitches (thread) - switches;
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    EXPECT_LE ((double) wakeUps, 20.0 * seconds) << wakeUps << " wake-ups in " << seconds << " s without a packet";
    EXPECT_EQ (capture.getLastError(), "");

    // The packets that come again wake it.
    PulseServer::run ({ "pactl", "suspend-sink", "nuvaro_null", "0" });
    const auto blocks = recording.numBlocks();
    EXPECT_TRUE (waitUntil ([&] { return recording.numBlocks() > blocks + 10; }, patientMs));
}

TEST_F (LoopbackCapturePulse, UnloadedSinkEndsTheSessionWithoutTextAndANewDefaultResumes)
{
    ASSERT_TRUE (startCapture()) << capture.getLastError();
    ASSERT_EQ (capture.getDeviceName(), "Salida_de_prueba");

    const auto module = PulseServer::findModuleIndex ("module-null-sink");
    ASSERT_TRUE (module.isNotEmpty());
    PulseServer::run ({ "pactl", "unload-module", module });

    // The capture leaves the vanished sink; a session ending this way sets no text.
    ASSERT_TRUE (waitUntil ([&] { return capture.getDeviceName() != "Salida_de_prueba"; }, patientMs));
    EXPECT_EQ (capture.getLastError(), "");

    PulseServer::run ({ "pactl", "load-module", "module-null-sink", "sink_name=otra",
                        "sink_properties=device.description=Otra_salida" });
    PulseServer::run ({ "pactl", "set-default-sink", "otra" });

    // A set-up caught in the middle of the change may fail once; the capture settles on
    // the new default and delivers from it.
    ASSERT_TRUE (waitUntil ([&] { return capture.getDeviceName() == "Otra_salida"; }, patientMs));
    bool flowing = false;

    for (int i = 0; i < 32 && ! flowing; ++i)
    {
        const size_t delivered = recording.size();
        std::this_thread::sleep_for (std::chrono::milliseconds (250));
        flowing = recording.size() > delivered + 4000 && capture.getLastError().isEmpty();
    }

    ASSERT_TRUE (flowing) << capture.getLastError();

    const double rate = server.getDefaultSinkRate();
    const auto tone = server.getFolder().getChildFile ("tone.wav");
    ASSERT_TRUE (PulseServer::writeTone (tone, rate, 0.5, 1.0));

    const size_t beforeTone = recording.size();
    ASSERT_TRUE (playToTheEnd (server, tone, recording, rate));
    capture.stop();

    EXPECT_EQ (capture.getSampleRate(), rate);
    const std::lock_guard<std::mutex> guard (recording.lock);
    const auto m = measureTone (recording.left, beforeTone, rate, 0.5);
    ASSERT_TRUE (m.found);
    EXPECT_NEAR (m.levelDb, 20.0 * std::log10 (0.5 / std::sqrt (2.0)), 0.1);
}

TEST_F (LoopbackCapturePulse, WithoutAServerTheConnectionFailureIsReported)
{
    ASSERT_TRUE (startCapture()) << capture.getLastError();

    // A server that stops ends the running session; the next try finds no server.
    server.stop();
    ASSERT_TRUE (waitUntil ([&] { return capture.getLastError() == "No se pudo abrir el audio del sistema"; }, patientMs));
    capture.stop();

    const auto before = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE (capture.start (&Recording::callback, &recording));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - before, 1000.0);
    EXPECT_EQ (capture.getLastError(), "No se pudo abrir el audio del sistema");
}

TEST_F (LoopbackCapturePulse, AStalledCaptureLosesNothingTheServerHoldsAndCountsWhatItDoesNot)
{
    const double rate = server.getDefaultSinkRate();
    ASSERT_GT (rate, 0.0);

    // Each frame carries its own number, split over the two channels in steps a 16-bit sink
    // carries exactly, from 1 so that no frame of it reads as silence.
    const auto part = [] (juce::int64 frame, int channel)
    {
        const auto number = frame + 1;
        return (float) ((channel == 0 ? number % 65536 : number / 65536) - 32768) / 32768.0f;
    };

    const auto numberOf = [] (float left, float right)
    {
        return (juce::int64) std::lround (right * 32768.0f + 32768.0f) * 65536
             + (juce::int64) std::lround (left * 32768.0f + 32768.0f) - 1;
    };

    const auto file = server.getFolder().getChildFile ("numbered.wav");
    const auto played = (juce::int64) (5.0 * rate);
    testaudio::writeFloatWav (file, rate, 2, played, part);

    struct Case
    {
        int serverBufferMs, stallMs;
        bool overflows;
    };

    // Held: the server keeps a second's stall for us. Lost: a stall far longer than it holds.
    for (const auto& c : { Case { platform::PulseAudioSystem::defaultServerBufferMs, 1000, false },
                           Case { 500, 3500, true } })
    {
        SCOPED_TRACE (c.stallMs);
        platform::PulseAudioSystem system (c.serverBufferMs);
        LoopbackCapture stalling (system);
        Recording numbered;

        ASSERT_TRUE (stalling.start (&Recording::callback, &numbered)) << stalling.getLastError();
        ASSERT_TRUE (waitUntil ([&] { return numbered.size() > (size_t) (rate * 0.2); }, patientMs));

        auto player = server.play (file);
        ASSERT_NE (player, nullptr);

        const auto firstNumbered = [&]
        {
            const std::lock_guard<std::mutex> guard (numbered.lock);
            return std::find_if (numbered.left.begin(), numbered.left.end(), [] (float v) { return v != 0.0f; })
                 - numbered.left.begin();
        };

        const auto silent = (std::ptrdiff_t) numbered.size();
        ASSERT_TRUE (waitUntil ([&] { return firstNumbered() < (std::ptrdiff_t) numbered.size() - (std::ptrdiff_t) rate / 2; }, patientMs));
        numbered.stallMs.store (c.stallMs);

        ASSERT_TRUE (player->waitForProcessToFinish (patientMs));

        const auto lastArrived = [&]
        {
            const std::lock_guard<std::mutex> guard (numbered.lock);

            for (auto i = numbered.left.size(); i-- > (size_t) silent;)
                if (numbered.left[i] != 0.0f || numbered.right[i] != 0.0f)
                    return numberOf (numbered.left[i], numbered.right[i]) == played - 1;

            return false;
        };

        // A loss is told once the delivery has settled after the stall, with a block that follows.
        juce::int64 lost = 0;
        ASSERT_TRUE (waitUntil ([&]
                                {
                                    lost += stalling.takeLostFrames();
                                    return lastArrived() && (lost > 0) == c.overflows;
                                },
                                patientMs));
        stalling.stop();
        lost += stalling.takeLostFrames();

        const std::lock_guard<std::mutex> guard (numbered.lock);
        juce::int64 previous = -1, missing = 0, arrived = 0;
        int outOfOrder = 0;

        for (size_t i = (size_t) silent; i < numbered.left.size(); ++i)
        {
            if (numbered.left[i] == 0.0f && numbered.right[i] == 0.0f)
                continue;

            const auto number = numberOf (numbered.left[i], numbered.right[i]);

            if (previous >= 0)
            {
                if (number <= previous)
                    ++outOfOrder;
                else
                    missing += number - previous - 1;
            }

            previous = number;
            ++arrived;
        }

        // The stream's very first frames may be left out; from there to the end nothing is.
        ASSERT_EQ (previous, played - 1);
        EXPECT_EQ (outOfOrder, 0);
        EXPECT_EQ (missing > 0, c.overflows) << missing << " frames missing";

        // The backlog comes in blocks no longer than the device's buffer, which the recorder's
        // queue takes whole.
        EXPECT_LE (*std::max_element (numbered.blocks.begin(), numbered.blocks.end()),
                   (int) std::ceil (rate * (double) LoopbackCapture::bufferDuration / 1.0e7));
        EXPECT_NEAR ((double) lost, (double) missing, 0.05 * rate) << arrived << " frames arrived";
    }
}
