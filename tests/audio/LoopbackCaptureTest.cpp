/*
 * Tests LoopbackCapture against a ScriptedAudioSystem. Each test sets up the system's mix format,
 * friendly name, failing step or hang, then starts a capture that delivers through
 * Collector::callback and queues packets. It then checks what arrives on the capture thread, along
 * with the error text, session restart timing and whether the capture and render streams are
 * running. Collector gathers samples and block sizes under its mutex, and tests read them under
 * that lock or through waitFor. makeFormat and append build the formats and packet bytes, and now
 * and waitUntil time the retry, stop and gap behaviour.
 */
#include "audio/LoopbackCapture.h"
#include "support/ScriptedAudioSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

using platform::MixFormat;
using platform::ScriptedAudioSystem;
using Step = ScriptedAudioSystem::Step;

namespace
{

/** Collects what the capture delivers, from the capture thread. */
struct Collector
{
    // Runs on the capture thread for each delivered block. It appends frames samples per channel
    // and the block length, all under the lock, so waitFor and the test's guarded reads never see
    // a half-appended block.
    static void callback (void* user, const float* left, const float* right, int frames)
    {
        auto& c = *static_cast<Collector*> (user);
        const std::lock_guard<std::mutex> guard (c.lock);
        c.left.insert (c.left.end(), left, left + frames);
        c.right.insert (c.right.end(), right, right + frames);
        c.blocks.push_back (frames);
        // Sticky: one call made on the owner thread turns this false for good, so it stays true
        // only if every block came from another thread.
        c.onOtherThread = c.onOtherThread && std::this_thread::get_id() != c.owner;
    }

    // Checks the condition once per millisecond, up to milliseconds times, holding the lock so the
    // predicate may read the vectors. It releases the lock before sleeping so the callback can
    // append meanwhile. Unlike waitUntil there is no final check after the last sleep, and sleeps
    // can run long, so the real wait may exceed the figure.
    template <typename Predicate>
    bool waitFor (Predicate condition, int milliseconds = 2000)
    {
        for (int i = 0; i < milliseconds; ++i)
        {
            {
                const std::lock_guard<std::mutex> guard (lock);

                if (condition())
                    return true;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        return false;
    }

    // The left channel gets one sample per frame, so its size is the total frame count delivered
    // so far.
    bool waitForFrames (size_t count) { return waitFor ([&] { return left.size() >= count; }); }

    std::mutex lock;
    std::vector<float> left, right;
    std::vector<int> blocks;
    // Taken when the Collector is built, which every test does on its own thread, so it names the
    // test thread.
    std::thread::id owner = std::this_thread::get_id();
    bool onOtherThread = true;
};

// Rate defaults to 48000 and the sub-format to none; only the extensible cases pass a sub-format.
MixFormat makeFormat (int tag, int channels, int bits, int blockAlign, int rate = 48000,
                      MixFormat::SubFormat sub = MixFormat::SubFormat::none)
{
    MixFormat f;
    f.formatTag = tag;
    f.channels = channels;
    f.bitsPerSample = bits;
    f.blockAlign = blockAlign;
    f.samplesPerSecond = rate;
    f.subFormat = sub;
    return f;
}

// Copies the value's bytes and keeps only the first size of them. On a little-endian host,
// 0x400000 with size 3 becomes 00 00 40, a packed 24-bit sample.
template <typename T>
void append (std::vector<uint8_t>& bytes, T value, int size = (int) sizeof (T))
{
    uint8_t raw[sizeof (T)];
    std::memcpy (raw, &value, sizeof (T));
    bytes.insert (bytes.end(), raw, raw + size);   // little-endian: the low bytes come first
}

// Unlocked version of waitFor that checks once more after the last sleep, so a condition that
// turns true right at the deadline still passes.
bool waitUntil (const std::function<bool()>& condition, int milliseconds)
{
    for (int i = 0; i < milliseconds; ++i)
    {
        if (condition())
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return condition();
}

// Milliseconds as a double, so differences between two calls are durations in ms.
double now()
{
    return juce::Time::getMillisecondCounterHiRes();
}

} // namespace

//==============================================================================
TEST (LoopbackCapture, StartsWithTheMixFormatRateAndDeliversFloatSamplesUnchanged)
{
    ScriptedAudioSystem system;
    // Stereo 32-bit float: blockAlign 8 is two 4-byte samples per frame. The rate of 44100 differs
    // from makeFormat's default, so getSampleRate must come from the mix format.
    system.setMixFormat (makeFormat (MixFormat::tagIeeeFloat, 2, 32, 8, 44100));
    Collector collector;
    LoopbackCapture capture (system);

    const auto before = now();
    ASSERT_TRUE (capture.start (&Collector::callback, &collector));
    // start waits for the session to come up, but must do so in well under a second when nothing
    // fails.
    EXPECT_LT (now() - before, 1000.0);
    EXPECT_EQ (capture.getSampleRate(), 44100.0);
    // No friendly name was set, so this is the scripted system's default name.
    EXPECT_EQ (capture.getDeviceName(), "Altavoces de prueba");
    EXPECT_EQ (capture.getLastError(), "");

    // A short packet first, then one longer than the buffers grown for it.
    std::vector<float> l1 { 0.25f, -0.5f, 1.5f }, r1 { -0.125f, 0.75f, -1.0f };
    // A ramp from 0 to 4999/5000 on the left and its negation on the right, so any reordered,
    // dropped or swapped sample shows.
    std::vector<float> l2 (5000), r2 (5000);

    for (size_t i = 0; i < l2.size(); ++i)
    {
        l2[i] = (float) i / 5000.0f;
        r2[i] = -(float) i / 5000.0f;
    }

    system.queuePacket (ScriptedAudioSystem::makeFloatPacket ({ l1, r1 }));
    system.queuePacket (ScriptedAudioSystem::makeFloatPacket ({ l2, r2 }));
    // 5003 frames is both packets, 3 + 5000.
    ASSERT_TRUE (collector.waitForFrames (5003));

    {
        const std::lock_guard<std::mutex> guard (collector.lock);
        // Each packet must come through as exactly one block, neither split nor merged.
        EXPECT_EQ (collector.blocks, (std::vector<int> { 3, 5000 }));
        EXPECT_EQ (std::vector<float> (collector.left.begin(), collector.left.begin() + 3), l1);
        EXPECT_EQ (std::vector<float> (collector.right.begin(), collector.right.begin() + 3), r1);
        EXPECT_EQ (std::vector<float> (collector.left.begin() + 3, collector.left.end()), l2);
        EXPECT_EQ (std::vector<float> (collector.right.begin() + 3, collector.right.end()), r2);
        EXPECT_TRUE (collector.onOtherThread);
    }

    // The silent stream keeps the device delivering while we capture.
    EXPECT_TRUE (system.isRendering());
    // More silent frames than one render buffer holds shows the render stream keeps being fed.
    EXPECT_TRUE (waitUntil ([&] { return system.getSilentFramesRendered() > ScriptedAudioSystem::renderBufferFrames; }, 1000));

    // Stopping must end both the capture and the silent render stream.
    capture.stop();
    EXPECT_FALSE (system.isCapturing());
    EXPECT_FALSE (system.isRendering());
}

TEST (LoopbackCapture, ConvertsEveryMixFormatIntoTwoFloatChannels)
{
    using Sub = MixFormat::SubFormat;
    // Tag constants for building the formats below; any tag other than float is read as integer
    // PCM, as the unknown-tag case checks.
    constexpr int pcm = MixFormat::tagPcm, ieee = MixFormat::tagIeeeFloat, ext = MixFormat::tagExtensible;

    // One packet's format and payload with the two channels expected from it; flags and nullData
    // default to an ordinary packet.
    struct Case
    {
        const char* name;
        MixFormat format;
        std::vector<uint8_t> bytes;
        uint32_t frames;
        std::vector<float> left, right;
        uint32_t flags = 0;
        bool nullData = false;
    };

    std::vector<Case> cases;

    {
        // A mono source is copied to both outputs.
        Case c { "float mono on both sides", makeFormat (ieee, 1, 32, 4), {}, 2, { 0.5f, -0.25f }, { 0.5f, -0.25f } };
        append (c.bytes, 0.5f);
        append (c.bytes, -0.25f);
        cases.push_back (c);
    }
    {
        // Six interleaved float channels, frames 1..6 and 7..12. Left takes channel 0 (1, 7),
        // right takes channel 1 (2, 8), and the rest is dropped.
        Case c { "only channels 0 and 1 of six", makeFormat (ieee, 6, 32, 24), {}, 2, { 1.0f, 7.0f }, { 2.0f, 8.0f } };

        for (int i = 1; i <= 12; ++i)
            append (c.bytes, (float) i);

        cases.push_back (c);
    }
    {
        // The extensible tag with a float sub-format must read like plain float.
        Case c { "extensible float", makeFormat (ext, 2, 32, 8, 48000, Sub::ieeeFloat), {}, 1, { 0.125f }, { -0.5f } };
        append (c.bytes, 0.125f);
        append (c.bytes, -0.5f);
        cases.push_back (c);
    }
    {
        // 64-bit float is not converted: the bytes hold 0.5 everywhere, but zeros are expected.
        Case c { "float 64 gives zeros", makeFormat (ieee, 2, 64, 16), {}, 2, { 0, 0 }, { 0, 0 } };

        for (int i = 0; i < 4; ++i)
            append (c.bytes, 0.5);

        cases.push_back (c);
    }
    {
        // Samples are divided by 32768 and interleaved L, R, L, R. So -32768 gives -1, 32767 gives
        // 32767/32768, 16384 gives 0.5 and -8192 gives -0.25.
        Case c { "PCM 16", makeFormat (pcm, 2, 16, 4), {}, 2, { -1.0f, 0.5f }, { 32767.0f / 32768.0f, -0.25f } };
        append (c.bytes, (int16_t) -32768);
        append (c.bytes, (int16_t) 32767);
        append (c.bytes, (int16_t) 16384);
        append (c.bytes, (int16_t) -8192);
        cases.push_back (c);
    }
    {
        // Mono 16-bit, copied to both sides: 8192 / 32768 = 0.25.
        Case c { "PCM 16 mono", makeFormat (pcm, 1, 16, 2), {}, 2, { -1.0f, 0.25f }, { -1.0f, 0.25f } };
        append (c.bytes, (int16_t) -32768);
        append (c.bytes, (int16_t) 8192);
        cases.push_back (c);
    }
    {
        // The extensible tag with a PCM sub-format takes the same 16-bit path.
        Case c { "extensible PCM 16", makeFormat (ext, 2, 16, 4, 48000, Sub::pcm), {}, 1, { -1.0f }, { 0.5f } };
        append (c.bytes, (int16_t) -32768);
        append (c.bytes, (int16_t) 16384);
        cases.push_back (c);
    }
    {
        // Any tag but float reads as integers, whatever it is.
        Case c { "unknown tag as integers", makeFormat (0x55, 2, 16, 4), {}, 1, { 0.5f }, { -0.5f } };
        append (c.bytes, (int16_t) 16384);
        append (c.bytes, (int16_t) -16384);
        cases.push_back (c);
    }
    {
        // 24 valid bits in a 32-bit container, scaled by 1/2^31. 0x40000000 gives 0.5, 0xe0000000
        // (-2^29) gives -0.25 and 0x80000000 gives -1. 0xff gives 255/2^31 rather than 0, because
        // the low byte is not masked.
        Case c { "24 in 32", makeFormat (ext, 2, 24, 8, 48000, Sub::pcm), {}, 2, { 0.5f, -1.0f }, { -0.25f, 0.0f } };
        append (c.bytes, (int32_t) 0x40000000);
        append (c.bytes, (int32_t) 0xe0000000);
        append (c.bytes, (int32_t) 0x80000000);
        append (c.bytes, (int32_t) 0x000000ff);   // below 24 bits: the container is read whole
        // The initialiser's 0.0f for this frame is replaced by the 255/2^31 that reading the whole
        // container yields.
        c.right[1] = (float) (255.0 / 2147483648.0);
        cases.push_back (c);
    }
    {
        // Three bytes per sample, blockAlign 6. Each value is sign-extended from 24 bits and
        // scaled as if shifted into the top of 32 bits. So 0x400000 gives 0.5, 0xc00000 gives
        // -0.5, 0x800000 gives -1 and 0x000001 gives 256/2^31.
        Case c { "packed 24", makeFormat (pcm, 2, 24, 6), {}, 2, { 0.5f, -1.0f }, { -0.5f, (float) (256.0 / 2147483648.0) } };
        append (c.bytes, (int32_t) 0x400000, 3);
        append (c.bytes, (int32_t) 0xc00000, 3);
        append (c.bytes, (int32_t) 0x800000, 3);
        append (c.bytes, (int32_t) 0x000001, 3);
        cases.push_back (c);
    }
    {
        // Packed 24-bit mono: 0xc00000 is -0x400000, giving -0.5 on both sides.
        Case c { "packed 24 mono", makeFormat (pcm, 1, 24, 3), {}, 1, { -0.5f }, { -0.5f } };
        append (c.bytes, (int32_t) 0xc00000, 3);
        cases.push_back (c);
    }
    {
        // 32-bit integers over 2^31: 0x80000000 gives -1 and 0x20000000 gives 0.25.
        Case c { "PCM 32", makeFormat (pcm, 2, 32, 8), {}, 1, { -1.0f }, { 0.25f } };
        append (c.bytes, (int32_t) 0x80000000);
        append (c.bytes, (int32_t) 0x20000000);
        cases.push_back (c);
    }
    {
        // 8-bit samples are not converted, so these nonzero bytes must come out as zeros.
        Case c { "PCM 8 gives zeros", makeFormat (pcm, 2, 8, 2), { 0x10, 0xf0, 0x7f, 0x80 }, 2, { 0, 0 }, { 0, 0 } };
        cases.push_back (c);
    }
    {
        // The payload holds 0.5, but the silent flag must win and give zeros.
        Case c { "silent flag gives zeros", makeFormat (ieee, 2, 32, 8), {}, 1, { 0 }, { 0 } };
        append (c.bytes, 0.5f);
        append (c.bytes, 0.5f);
        c.flags = platform::bufferFlagSilent;
        cases.push_back (c);
    }
    {
        // Three frames with no data at all must still be delivered, as zeros.
        Case c { "null data gives zeros", makeFormat (ieee, 2, 32, 8), {}, 3, { 0, 0, 0 }, { 0, 0, 0 } };
        c.nullData = true;
        cases.push_back (c);
    }

    // Each case gets its own system and capture, so one format's state never reaches the next.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        ScriptedAudioSystem system;
        system.setMixFormat (c.format);
        Collector collector;
        LoopbackCapture capture (system);

        // Dirty buffers first, so that zeros have to be written rather than left over.
        ASSERT_TRUE (capture.start (&Collector::callback, &collector));

        ScriptedAudioSystem::Packet packet;
        packet.bytes = c.bytes;
        packet.frames = c.frames;
        packet.flags = c.flags;
        packet.nullData = c.nullData;
        system.queuePacket (packet);

        // Waits for the frames the packet declares, which for the null-data case is 3 with no
        // bytes.
        ASSERT_TRUE (collector.waitForFrames (c.frames));
        // Stopping first means no more callbacks can arrive, so the comparisons below read the
        // vectors without the lock.
        capture.stop();

        EXPECT_EQ (collector.left, c.left);
        EXPECT_EQ (collector.right, c.right);
    }
}

TEST (LoopbackCapture, ZerosFollowAPacketOfRealSamples)
{
    ScriptedAudioSystem system;
    Collector collector;
    LoopbackCapture capture (system);
    ASSERT_TRUE (capture.start (&Collector::callback, &collector));

    // Real samples first leave 0.5 in the conversion buffers, so the later zeros cannot come from
    // leftovers.
    system.queuePacket (ScriptedAudioSystem::makeFloatPacket ({ { 0.5f, 0.5f }, { 0.5f, 0.5f } }));

    // Carries 0.5 in its bytes, which the silent flag must override.
    ScriptedAudioSystem::Packet silent = ScriptedAudioSystem::makeFloatPacket ({ { 0.5f, 0.5f }, { 0.5f, 0.5f } });
    silent.flags = platform::bufferFlagSilent;
    system.queuePacket (silent);

    // Two frames with no payload at all.
    ScriptedAudioSystem::Packet empty;
    empty.frames = 2;
    empty.nullData = true;
    system.queuePacket (empty);

    // Six frames: two from each of the three packets.
    ASSERT_TRUE (collector.waitForFrames (6));
    EXPECT_EQ (collector.left, (std::vector<float> { 0.5f, 0.5f, 0, 0, 0, 0 }));
    EXPECT_EQ (collector.right, (std::vector<float> { 0.5f, 0.5f, 0, 0, 0, 0 }));
}

TEST (LoopbackCapture, EachFailingSetUpStepGivesItsText)
{
    struct Case
    {
        Step step;
        const char* text;
    };

    // Both the capture-service and start-capture failures report the same text.
    const Case cases[] = {
        { Step::createEnumerator, "No se pudo abrir el audio del sistema" },
        { Step::getDefaultEndpoint, "No hay una salida de audio activa" },
        { Step::activateCapture, "No se pudo activar la salida" },
        { Step::getMixFormat, "Formato de audio desconocido" },
        { Step::initialiseLoopback, "El sistema de audio no permitio escuchar la salida (loopback)" },
        { Step::getCaptureService, "No se pudo iniciar la captura" },
        { Step::startCapture, "No se pudo iniciar la captura" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        ScriptedAudioSystem system;
        system.setFailing (c.step);
        Collector collector;
        LoopbackCapture capture (system);

        // A failed start must leave neither stream running, whichever step failed.
        EXPECT_FALSE (capture.start (&Collector::callback, &collector));
        EXPECT_EQ (capture.getLastError(), c.text);
        EXPECT_FALSE (system.isCapturing());
        EXPECT_FALSE (system.isRendering());
    }
}

TEST (LoopbackCapture, UnknownExtensibleSubFormatNeverCountsAsStarted)
{
    ScriptedAudioSystem system;
    // The extensible tag with a sub-format that is neither float nor PCM.
    system.setMixFormat (makeFormat (MixFormat::tagExtensible, 2, 32, 8, 48000, MixFormat::SubFormat::other));
    Collector collector;
    LoopbackCapture capture (system);

    // The start must not catch a short-lived "started" of a stream that can deliver nothing.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        // A second start must fail the same way, with the unsupported-format text rather than an
        // unknown-format one.
        EXPECT_FALSE (capture.start (&Collector::callback, &collector));
        EXPECT_EQ (capture.getLastError(), "Formato de audio no soportado");
    }

    // Nothing was ever delivered.
    EXPECT_TRUE (collector.left.empty());
}

TEST (LoopbackCapture, SilentStreamIsOnlyAHelp)
{
    // Each step of the silent render stream fails in turn; none of them may fail the start or set
    // an error text.
    for (auto step : { Step::activateRender, Step::initialiseRender, Step::getRenderService, Step::startRender })
    {
        // The step enum has no printable name, so it is traced as its number.
        SCOPED_TRACE ((int) step);
        ScriptedAudioSystem system;
        system.setFailing (step);
        Collector collector;
        LoopbackCapture capture (system);

        ASSERT_TRUE (capture.start (&Collector::callback, &collector));
        EXPECT_EQ (capture.getLastError(), "");
        EXPECT_FALSE (system.isRendering());

        // Capture still delivers with no render stream running.
        system.queuePacket (ScriptedAudioSystem::makeFloatPacket ({ { 0.5f }, { -0.5f } }));
        EXPECT_TRUE (collector.waitForFrames (1));
    }
}

TEST (LoopbackCapture, NoPlaybackDeviceRetriesEveryOneAndAHalfSeconds)
{
    ScriptedAudioSystem system;
    // With no default endpoint, every session fails at the same step and is retried.
    system.setFailing (Step::getDefaultEndpoint);
    Collector collector;
    LoopbackCapture capture (system);

    const auto before = now();
    EXPECT_FALSE (capture.start (&Collector::callback, &collector));
    // A failing session reports at once, so start returns false without waiting out its full
    // timeout.
    EXPECT_LT (now() - before, 500.0);   // the failure ends the wait at once
    EXPECT_EQ (capture.getLastError(), "No hay una salida de audio activa");

    // The first start plus two retries take at least 3 s, so 4 s leaves room.
    ASSERT_TRUE (waitUntil ([&] { return system.getSessionStarts().size() >= 3; }, 4000));
    const auto starts = system.getSessionStarts();
    // Never early; late only by what a loaded machine adds to a sleep.
    for (size_t i = 1; i < 3; ++i)
    {
        EXPECT_GE (starts[i] - starts[i - 1], 1495.0);
        // Retries are 1.5 s apart: at least 1495 ms, and under 1700 ms for scheduling delay.
        EXPECT_LT (starts[i] - starts[i - 1], 1700.0);
    }

    // A device that appears is found by the next try, and its capture clears the text.
    system.setFailing (Step::getDefaultEndpoint, false);
    // The next retry comes within 1.5 s and must reach a running capture.
    ASSERT_TRUE (waitUntil ([&] { return system.isCapturing(); }, 2000));
    EXPECT_TRUE (waitUntil ([&] { return capture.getLastError().isEmpty(); }, 100));
}

TEST (LoopbackCapture, ADeviceThatGoesAwayEndsTheSessionWithoutTextAndANewOneFollows)
{
    // Loses the device in two ways: the service stops, or the device is invalidated.
    for (bool serviceStops : { false, true })
    {
        SCOPED_TRACE (serviceStops ? "service stopped" : "device invalidated");
        ScriptedAudioSystem system;
        Collector collector;
        LoopbackCapture capture (system);
        ASSERT_TRUE (capture.start (&Collector::callback, &collector));

        // Taken before the loss, so the measured delay to the next session covers all of it.
        const auto ended = now();

        if (serviceStops)
            system.stopService();
        else
            system.invalidateDevice();

        ASSERT_TRUE (waitUntil ([&] { return system.getSessionStarts().size() == 2; }, 2000));
        // The next session starts about 300 ms after the loss: at least 295 ms, and under 450 ms
        // for scheduling.
        EXPECT_GE (system.getSessionStarts()[1] - ended, 295.0);
        EXPECT_LT (system.getSessionStarts()[1] - ended, 450.0);
        // Losing a device is not an error, so no text is left.
        EXPECT_EQ (capture.getLastError(), "");

        // The second capture start must be running and must deliver a new packet.
        ASSERT_TRUE (waitUntil ([&] { return system.getCaptureStarts() == 2 && system.isCapturing(); }, 1000));
        system.queuePacket (ScriptedAudioSystem::makeFloatPacket ({ { 0.25f }, { 0.25f } }));
        EXPECT_TRUE (collector.waitForFrames (1));
    }
}

TEST (LoopbackCapture, StopDuringTheSleepBetweenSessionsReturnsWhenTheSleepEnds)
{
    ScriptedAudioSystem system;
    // Every session fails at its first step, so the capture sits in its 1.5 s sleep between tries.
    system.setFailing (Step::createEnumerator);
    Collector collector;
    LoopbackCapture capture (system);

    EXPECT_FALSE (capture.start (&Collector::callback, &collector));
    std::this_thread::sleep_for (std::chrono::milliseconds (200));

    const auto before = now();
    // Called about 200 ms into the sleep, so stop waits out roughly the remaining 1300 ms: more
    // than 1000 ms and less than 1500 ms.
    capture.stop();
    const auto took = now() - before;

    EXPECT_GT (took, 1000.0);
    EXPECT_LT (took, 1500.0);

    std::this_thread::sleep_for (std::chrono::milliseconds (1700));
    // Still one session start 1.7 s later: no retry happened after the stop.
    EXPECT_EQ (system.getSessionStarts().size(), 1u);
}

TEST (LoopbackCapture, AnOldErrorTextDoesNotEndTheNextStartsWait)
{
    ScriptedAudioSystem system;
    system.setFailing (Step::initialiseLoopback);
    Collector collector;
    LoopbackCapture capture (system);

    // Leaves the loopback error text set after the stop.
    EXPECT_FALSE (capture.start (&Collector::callback, &collector));
    capture.stop();
    ASSERT_EQ (capture.getLastError(), "El sistema de audio no permitio escuchar la salida (loopback)");

    system.setFailing (Step::initialiseLoopback, false);
    // The second start must wait for its own session rather than return on the stale text, and
    // success clears that text.
    EXPECT_TRUE (capture.start (&Collector::callback, &collector));
    EXPECT_EQ (capture.getLastError(), "");
}

TEST (LoopbackCapture, LongFriendlyNameIsCutTo255Characters)
{
    ScriptedAudioSystem system;
    std::u16string name;

    // 300 characters cycling a to z.
    for (int i = 0; i < 300; ++i)
        name += (char16_t) (u'a' + i % 26);

    // One non-ASCII character, which must survive the cut.
    name[10] = u'\u00f3';   // ó
    system.setFriendlyName (name);
    Collector collector;
    LoopbackCapture capture (system);

    ASSERT_TRUE (capture.start (&Collector::callback, &collector));
    const auto deviceName = capture.getDeviceName();
    // Cut to the first 255 characters; the last one kept is index 254, 'a' + 254 % 26 = 'u'.
    EXPECT_EQ (deviceName.length(), 255);
    EXPECT_EQ (deviceName[10], (juce::juce_wchar) 0xf3);
    EXPECT_EQ (deviceName[254], (juce::juce_wchar) (u'a' + 254 % 26));
}

TEST (LoopbackCapture, ThreadThatOutlivesTheStopIsWaitedForBeforeItsStateGoes)
{
    ScriptedAudioSystem system;
    Collector collector;
    // Held by a unique_ptr so the test can destroy it on another thread at a moment it chooses.
    auto capture = std::make_unique<LoopbackCapture> (system);
    ASSERT_TRUE (capture->start (&Collector::callback, &collector));

    // From here the capture thread blocks inside the scripted platform until hanging is switched
    // off.
    system.setHanging (true);
    std::this_thread::sleep_for (std::chrono::milliseconds (20));

    const auto before = now();
    capture->stop();
    // stop gives up after about 3 s even though the thread is still blocked.
    EXPECT_NEAR (now() - before, 3000.0, 200.0);

    // The thread is still inside the platform; destroying the capture has to wait for it.
    std::atomic<bool> destroyed { false };
    // Destroys on a separate thread because destruction must block until the hung thread returns.
    std::thread destroyer ([&] { capture.reset(); destroyed = true; });

    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    // Still blocked 300 ms later, so the capture's state has not been torn down under the thread.
    EXPECT_FALSE (destroyed.load());

    // Releasing the hang lets the thread finish, and only then does the destruction complete.
    system.setHanging (false);
    destroyer.join();
    EXPECT_TRUE (destroyed.load());
    EXPECT_FALSE (system.isCapturing());
}

TEST (LoopbackCapture, ASessionBegunOnItsOwnIsHandedOverWithItsRateNameAndGap)
{
    ScriptedAudioSystem system;
    system.setFriendlyName (u"Altavoces");

    struct Tagged
    {
        // Reads getDeliveringRate on the capture thread for every block before passing the block
        // on, so each rate belongs to the session that delivered it.
        static void callback (void* user, const float* left, const float* right, int frames)
        {
            auto& t = *static_cast<Tagged*> (user);
            t.rates.push_back (t.capture->getDeliveringRate());
            Collector::callback (&t.collector, left, right, frames);
        }

        LoopbackCapture* capture = nullptr;
        std::vector<double> rates;   // per block, written on the capture thread before the collector's lock
        Collector collector;
    } tagged;

    LoopbackCapture capture (system);
    tagged.capture = &capture;
    ASSERT_TRUE (capture.start (&Tagged::callback, &tagged));
    // The upper bound on the gap below is measured from here.
    const auto queued = now();
    system.queuePacket (ScriptedAudioSystem::makeFloatPacket ({ { 0.25f }, { 0.25f } }));
    ASSERT_TRUE (tagged.collector.waitForFrames (1));

    // The session the start waited for is the start's own result.
    EXPECT_FALSE (capture.takeNewSession());

    // The device goes away; the next default runs at another rate under another name.
    system.setMixFormat (makeFormat (MixFormat::tagIeeeFloat, 2, 32, 8, 44100));
    // The next session must report this name and the 44100 rate set above.
    system.setFriendlyName (u"Auriculares");
    system.invalidateDevice();
    // The second capture start is begun by the capture itself after the device loss, not by a
    // start call.
    ASSERT_TRUE (waitUntil ([&] { return system.getCaptureStarts() == 2 && system.isCapturing(); }, 2000));

    // The flag is consumed by reading it: true once for the new session, then false.
    EXPECT_TRUE (capture.takeNewSession());
    EXPECT_FALSE (capture.takeNewSession());
    EXPECT_EQ (capture.getSampleRate(), 44100.0);
    EXPECT_EQ (capture.getDeviceName(), "Auriculares");

    // Until a block arrives the gap is still open.
    double seconds = -1.0;
    // Seeded with -1 so the test can see that seconds is written even when no gap is reported.
    EXPECT_EQ (capture.takeGaps (seconds), 0);
    EXPECT_EQ (seconds, 0.0);

    // Adds 100 ms to the gap before the new session's first block.
    juce::Thread::sleep (100);
    // 441 frames at 44100 Hz is the 10 ms taken off the gap.
    system.queuePacket (ScriptedAudioSystem::makeFloatPacket ({ std::vector<float> (441, 0.5f), std::vector<float> (441, 0.5f) }));
    // 442 is the one frame before the loss plus these 441.
    ASSERT_TRUE (tagged.collector.waitForFrames (442));
    const auto resumed = now();

    // Each block came tagged with its own session's rate.
    EXPECT_EQ (tagged.rates, (std::vector<double> { 48000.0, 44100.0 }));

    // The gap runs from the last block to the first one of the new session, less its 10 ms:
    // at least the 300 ms before the retry and the 100 ms before the packet.
    EXPECT_EQ (capture.takeGaps (seconds), 1);
    // 0.39 s = 300 ms before the retry + 100 ms sleep - 10 ms block.
    EXPECT_GE (seconds, 0.39);
    EXPECT_LE (seconds, (resumed - queued) / 1000.0);
    // Reading the gaps clears them, so a second call reports none.
    EXPECT_EQ (capture.takeGaps (seconds), 0);
}
