/*
 * Captures what the default output device plays and hands each packet to a callback as separate
 * left and right float buffers, on a native thread raised to time-critical priority. start()
 * launches threadMain, which runs one session after another until the shared State's stop flag is
 * set, pausing between them; start() polls until that session reports itself started or sets an
 * error text. The caller's methods and the thread share State: error text, device name and rate
 * sit under a spin lock, while counters and flags are atomics that the take methods read and clear
 * in one step. A silent render stream runs beside the capture where the device allows it, and
 * convertPacket turns float, 16, 24 or 32-bit interleaved packets into the two channel buffers.
 */
#include "audio/LoopbackCapture.h"

#include <algorithm>
#include <cstring>

using platform::MixFormat;
using platform::NativeThread;
using platform::Status;

namespace
{

using TextLock = juce::SpinLock::ScopedLockType;

// Copies at most the buffer size less one byte and always terminates, so a long text is cut short
// rather than written past the end; an empty text clears the error.
void setError (LoopbackCapture::State& state, const char* text) noexcept
{
    const TextLock lock (state.textLock);
    const auto length = std::min (std::strlen (text), sizeof (state.error) - 1);
    std::memcpy (state.error, text, length);
    state.error[length] = 0;
}

// Any nonzero first byte counts as an error, and the lock keeps this read from landing in the
// middle of setError's copy.
bool hasError (LoopbackCapture::State& state) noexcept
{
    const TextLock lock (state.textLock);
    return state.error[0] != 0;
}

int32_t readLittleEndian32 (const uint8_t* p) noexcept
{
    // The bytes are joined least significant first as unsigned values, so no shift overflows a
    // signed int; the final cast yields the two's-complement sample.
    return (int32_t) ((uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24));
}

int32_t readLittleEndian24 (const uint8_t* p) noexcept
{
    // The three bytes go into the top 24 bits, so the sample comes out scaled by 256 with its sign
    // kept, and one scale factor in convertPacket serves 24 and 32-bit data alike: bytes 00 00 80
    // give 0x80000000, which scales to −1.0.
    return (int32_t) (((uint32_t) p[0] << 8) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 24));
}

float readFloat (const uint8_t* p) noexcept
{
    float value;
    // memcpy is used rather than a pointer cast because a packet's bytes need not be aligned for a
    // float.
    std::memcpy (&value, p, sizeof (value));
    return value;
}

int16_t read16 (const uint8_t* p) noexcept
{
    // Going through uint16_t before int16_t gives the signed value, so bytes 00 80 give −32768.
    return (int16_t) (uint16_t) ((uint32_t) p[0] | ((uint32_t) p[1] << 8));
}

} // namespace

//==============================================================================
LoopbackCapture::LoopbackCapture() : LoopbackCapture (platform::AudioSystem::getDefault())
{
}

LoopbackCapture::LoopbackCapture (platform::AudioSystem& system) : state (std::make_unique<State>())
{
    // Only the audio system is stored here; nothing is opened until start().
    state->system = &system;
}

LoopbackCapture::~LoopbackCapture()
{
    stop();

    // The record goes with us; a thread that did not end within the stop's wait must have
    // ended before that.
    state->lingering.reset();
}

bool LoopbackCapture::start (Callback callback, void* user)
{
    // Any running session is stopped first, and the pointer to a thread kept from an earlier stop
    // is dropped, so State holds at most one lingering thread.
    stop();
    state->lingering.reset();

    state->callback = callback;
    state->user = user;
    // stop is cleared before the thread exists; otherwise the new thread's loop would exit at
    // once.
    state->stop.exchange (0);

    // A text left from an earlier session would end the wait below before this one has tried.
    setError (*state, "");

    // Sessions and gaps are counted per thread: the next block is a first one, not a resumption.
    state->lastBlockMs = 0.0;
    state->gaps.store (0);
    state->gapMicroseconds.store (0);
    state->lostFrames.store (0);
    state->deliveringRate.store (0.0);

    // The thread receives only the State pointer, which stays the same across start calls because
    // State lives in a unique_ptr.
    state->thread = NativeThread::create (&LoopbackCapture::threadMain, state.get());

    if (state->thread == nullptr)
        return false;

    state->thread->raiseToTimeCriticalPriority();

    // The poll runs up to startWaitSteps times, sleeping startWaitStepMs each time, and ends early
    // once the session reports it started or an error text appears.
    for (int i = 0; i < startWaitSteps; ++i)
    {
        if (state->started.load() == 1 || hasError (*state))
            break;

        NativeThread::sleep (startWaitStepMs);
    }

    // After a timeout or an error the thread is left running and keeps retrying; only the return
    // value reports the failure.
    if (state->started.load() != 1)
        return false;

    // The caller takes this session's rate and name as the start's result.
    state->newSession.store (false);
    return true;
}

void LoopbackCapture::stop()
{
    if (state->thread == nullptr)
        return;

    // The session loop checks this flag between packets and after each wait for one.
    state->stop.exchange (1);

    // A thread that does not exit within stopWaitMs is moved into lingering instead of being
    // destroyed along with thread.
    if (! state->thread->waitForExit (stopWaitMs))
        state->lingering = std::move (state->thread);

    state->thread.reset();
}

juce::String LoopbackCapture::getLastError() const
{
    char copy[sizeof (state->error)];

    {
        const TextLock lock (state->textLock);
        // The whole buffer is copied under the lock and the String is built afterwards, which
        // keeps the spin lock held only briefly.
        std::memcpy (copy, state->error, sizeof (copy));
    }

    return juce::String (copy);
}

juce::String LoopbackCapture::getDeviceName() const
{
    char16_t copy[sizeof (State::deviceName) / sizeof (char16_t)];

    {
        const TextLock lock (state->textLock);
        std::memcpy (copy, state->deviceName, sizeof (copy));
    }

    juce::String name;

    for (size_t i = 0; i < std::size (copy) && copy[i] != 0; ++i)
    {
        const auto unit = (juce::juce_wchar) copy[i];

        // A high surrogate followed by a low one combines into a single code point: D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (unit >= 0xd800 && unit < 0xdc00 && i + 1 < std::size (copy) && copy[i + 1] >= 0xdc00 && copy[i + 1] < 0xe000)
        {
            name += (juce::juce_wchar) (0x10000 + ((unit - 0xd800) << 10) + ((juce::juce_wchar) copy[i + 1] - 0xdc00));
            ++i;
        }
        else if (unit < 0xd800 || unit >= 0xe000)
        {
            name += unit;
        }
        // A half pair, as the 255-character cut can leave one, is no character at all.
    }

    return name;
}

double LoopbackCapture::getSampleRate() const
{
    const TextLock lock (state->textLock);
    return state->sampleRate;
}

double LoopbackCapture::getDeliveringRate() const noexcept
{
    return state->deliveringRate.load();
}

bool LoopbackCapture::takeNewSession() noexcept
{
    // Returns true at most once per started session, because exchange reads and clears the flag in
    // one atomic step.
    return state->newSession.exchange (false);
}

int LoopbackCapture::takeGaps (double& seconds) noexcept
{
    seconds = 0.0;
    const int count = state->gaps.exchange (0);

    // Time added after this count belongs to a gap counted later, and goes with it.
    if (count > 0)
        seconds = (double) state->gapMicroseconds.exchange (0) / 1.0e6;

    return count;
}

juce::int64 LoopbackCapture::takeLostFrames() noexcept
{
    // Returns the frames the capture service reported lost since the last call, summed over
    // packets and sessions.
    return state->lostFrames.exchange (0);
}

//==============================================================================
void LoopbackCapture::threadMain (void* statePointer)
{
    auto& s = *static_cast<State*> (statePointer);

    // Each pass runs one session to its end; a session that ran and then ended waits
    // retryAfterEndMs, while one that failed to open waits retryAfterFailureMs.
    while (s.stop.load() == 0)
    {
        const bool ranAndEnded = runSession (s);

        if (s.stop.load() == 1)
            break;

        NativeThread::sleep (ranAndEnded ? retryAfterEndMs : retryAfterFailureMs);
    }
}

bool LoopbackCapture::runSession (State& s)
{
    using namespace platform;

    // Holds every object of one session, so that any return path, whether a failure, a stop or an
    // end, clears started and then stops whichever streams are running before releasing the
    // services, the clients, the endpoint and the enumerator.
    struct Session
    {
        explicit Session (State& st) : state (st) {}

        ~Session()
        {
            state.started.exchange (0);

            if (captureRunning)
                client->stop();

            if (renderRunning)
                renderClient->stop();

            capture.reset();
            render.reset();
            renderClient.reset();
            client.reset();
            endpoint.reset();
            enumerator.reset();
        }

        State& state;
        std::unique_ptr<DeviceEnumerator> enumerator;
        std::unique_ptr<AudioEndpoint> endpoint;
        std::unique_ptr<AudioClient> client, renderClient;
        std::unique_ptr<CaptureService> capture;
        std::unique_ptr<RenderService> render;
        bool captureRunning = false, renderRunning = false;
    };

    Session session (s);

    // Records the text for start() and getLastError() and returns false, so the thread waits
    // retryAfterFailureMs before trying again.
    const auto fail = [&s] (const char* text)
    {
        setError (s, text);
        return false;
    };

    if (s.system->createEnumerator (session.enumerator) != Status::ok)
        return fail ("No se pudo abrir el audio del sistema");

    if (session.enumerator->getDefaultRenderEndpoint (session.endpoint) != Status::ok)
        return fail ("No hay una salida de audio activa");

    {
        std::u16string name;

        // The name is optional: if it cannot be read, the previous session's name is kept, and a
        // long name is cut to the buffer less one unit.
        if (session.endpoint->getFriendlyName (name) == Status::ok)
        {
            const TextLock lock (s.textLock);
            const auto length = std::min (name.size(), std::size (s.deviceName) - 1);
            std::copy (name.begin(), name.begin() + (std::ptrdiff_t) length, s.deviceName);
            s.deviceName[length] = 0;
        }
    }

    if (session.endpoint->activate (session.client) != Status::ok)
        return fail ("No se pudo activar la salida");

    MixFormat format;

    if (session.client->getMixFormat (format) != Status::ok)
        return fail ("Formato de audio desconocido");

    {
        const TextLock lock (s.textLock);
        // The rate is published before initialise, so getSampleRate reports the device's rate even
        // when a later step fails.
        s.sampleRate = format.samplesPerSecond;
    }

    if (session.client->initialise (StreamMode::loopback, bufferDuration, format) != Status::ok)
        return fail ("El sistema de audio no permitio escuchar la salida (loopback)");

    if (session.client->getCaptureService (session.capture) != Status::ok)
        return fail ("No se pudo iniciar la captura");

    // The silent stream is a help, not a need: without it the capture still runs, it only
    // goes quiet while nothing else plays.
    if (session.endpoint->activate (session.renderClient) == Status::ok
        && session.renderClient->initialise (StreamMode::render, bufferDuration, format) == Status::ok
        && session.renderClient->getRenderService (session.render) == Status::ok)
    {
        uint32_t size = 0;
        uint8_t* data = nullptr;

        // The whole render buffer is filled with silence before the stream starts, so the stream
        // does not begin with an empty buffer.
        if (session.renderClient->getBufferSize (size) == Status::ok
            && session.render->getBuffer (size, data) == Status::ok)
            session.render->releaseBuffer (size, bufferFlagSilent);

        // renderRunning records whether the start succeeded, so Session's destructor stops only a
        // stream that is actually running.
        session.renderRunning = session.renderClient->start() == Status::ok;
    }
    else
    {
        // A partly set-up render side is released, so the loop's render != nullptr test skips the
        // silence top-up.
        session.render.reset();
        session.renderClient.reset();
    }

    if (session.client->start() != Status::ok)
        return fail ("No se pudo iniciar la captura");

    session.captureRunning = true;

    // The format is judged before the capture reports itself started, so that the start
    // never counts a stream whose blocks could not be read.
    bool floatPath = false;

    // An extensible format names its sample type in subFormat: float and integer PCM are accepted
    // and anything else fails, with Session stopping the capture that has already started. A plain
    // format is read as float only when its tag says so, and as integer otherwise.
    if (format.formatTag == MixFormat::tagExtensible)
    {
        if (format.subFormat == MixFormat::SubFormat::ieeeFloat)
            floatPath = true;
        else if (format.subFormat != MixFormat::SubFormat::pcm)
            return fail ("Formato de audio no soportado");
    }
    else
    {
        floatPath = format.formatTag == MixFormat::tagIeeeFloat;
    }

    // Clears any text a failed earlier attempt left behind, because the start's wait treats an
    // error text as a failed start.
    setError (s, "");
    // Both before the flag: a start that sees the flag has seen them too.
    s.deliveringRate.store ((double) format.samplesPerSecond);
    s.newSession.store (true);
    s.started.exchange (1);
    bool firstBlock = true;

    // A stop requested while the session was starting ends it here, before any packet is read.
    if (s.stop.load() == 1)
        return false;

    for (;;)
    {
        // The silence is topped up once half of it has played rather than on every pass: each
        // write wakes the sound server, and half the buffer is still far from running dry.
        if (session.render != nullptr)
        {
            uint32_t size = 0, padding = 0;
            uint8_t* data = nullptr;

            // With a 960-frame buffer and 400 frames queued, 400 ≤ 480, so 560 silent frames are
            // written; with 500 queued, nothing is written.
            if (session.renderClient->getBufferSize (size) == Status::ok
                && session.renderClient->getCurrentPadding (padding) == Status::ok
                && padding <= size / 2
                && session.render->getBuffer (size - padding, data) == Status::ok)
                session.render->releaseBuffer (size - padding, bufferFlagSilent);
        }

        uint32_t packetFrames = 0;

        // A failed query returns true, so the thread reopens the device after retryAfterEndMs.
        if (session.capture->getNextPacketSize (packetFrames) != Status::ok)
            return true;

        if (packetFrames == 0)
        {
            // Waits up to idleSleepMs for a packet and then checks stop before asking again.
            session.capture->waitForPacket (idleSleepMs);

            if (s.stop.load() == 1)
                return false;

            continue;
        }

        while (packetFrames > 0)
        {
            if (s.stop.load() == 1)
                return false;

            const uint8_t* data = nullptr;
            uint32_t frames = 0, flags = 0;

            if (session.capture->getBuffer (data, frames, flags) != Status::ok)
                return true;

            // Lost frames are counted even for packets that never reach the callback.
            if (const auto lost = session.capture->takeLostFrames(); lost > 0)
                s.lostFrames.fetch_add ((juce::int64) lost);

            // The buffers grow to twice a packet that does not fit and never shrink, so a
            // 480-frame packet that overflows them gives a capacity of 960; they are replaced only
            // on this thread, between callbacks.
            if ((int64_t) frames > (int64_t) s.capacity)
            {
                s.bufferL.reset();
                s.bufferR.reset();
                s.capacity = (int) (2 * frames);
                s.bufferL.reset (new float[(size_t) s.capacity]());
                s.bufferR.reset (new float[(size_t) s.capacity]());
            }

            convertPacket (format, floatPath, data, frames, flags, s.bufferL.get(), s.bufferR.get());
            // The packet is handed back right after conversion, because the callback works only on
            // the copies.
            session.capture->releaseBuffer (frames);

            // Empty packets and a missing callback neither call out nor touch the gap count or
            // lastBlockMs.
            if (s.callback != nullptr && frames > 0)
            {
                const auto nowMs = juce::Time::getMillisecondCounterHiRes();

                // The first block of a session that follows another one's tells how long the
                // sound was missed; its own frames cover the time just before it arrived.
                if (firstBlock && s.lastBlockMs > 0.0)
                {
                    // At 48000 Hz a 480-frame block covers 10 ms, so one arriving 250 ms after the
                    // previous session's last block adds 240 ms; a negative result adds no time
                    // but still counts one gap.
                    const auto blockMs = format.samplesPerSecond > 0 ? 1000.0 * frames / format.samplesPerSecond : 0.0;
                    const auto missedMs = nowMs - s.lastBlockMs - blockMs;
                    s.gapMicroseconds.fetch_add ((juce::int64) (1000.0 * std::max (0.0, missedMs)));
                    s.gaps.fetch_add (1);
                }

                firstBlock = false;
                s.lastBlockMs = nowMs;
                // The callback runs on this thread with buffers that the next packet overwrites.
                s.callback (s.user, s.bufferL.get(), s.bufferR.get(), (int) frames);
            }

            if (session.capture->getNextPacketSize (packetFrames) != Status::ok)
                return true;
        }

        if (s.stop.load() == 1)
            return false;
    }
}

//==============================================================================
void LoopbackCapture::convertPacket (const MixFormat& format, bool floatPath, const uint8_t* data,
                                     uint32_t frames, uint32_t flags, float* left, float* right) noexcept
{
    const auto silence = [&]
    {
        std::fill (left, left + frames, 0.0f);
        std::fill (right, right + frames, 0.0f);
    };

    // A negative channel count is treated as zero.
    const size_t c = (size_t) std::max (0, format.channels);
    const int bits = format.bitsPerSample;

    // A packet that is flagged silent or carries no data becomes zeros, so the callback still
    // receives its frames.
    if ((flags & platform::bufferFlagSilent) != 0 || data == nullptr)
        return silence();

    if (floatPath)
    {
        // Float data that is not 32 bits wide is delivered as silence rather than read with the
        // wrong width.
        if (bits != 32)
            return silence();

        for (size_t i = 0; i < frames; ++i)
        {
            left[i] = readFloat (data + 4 * (c * i));
            // Samples are interleaved, so frame i's first two channels sit at c·i and c·i+1; any
            // further channels are skipped, and a mono signal is copied to both sides.
            right[i] = c > 1 ? readFloat (data + 4 * (c * i + 1)) : left[i];
        }

        return;
    }

    if (bits == 16)
    {
        // −32768 maps to exactly −1.0 and 32767 to just below 1.0.
        constexpr float scale = 1.0f / 32768.0f;

        for (size_t i = 0; i < frames; ++i)
        {
            left[i] = (float) read16 (data + 2 * (c * i)) * scale;
            right[i] = c > 1 ? (float) read16 (data + 2 * (c * i + 1)) * scale : left[i];
        }

        return;
    }

    // Without a channel there is no container size to read by.
    if ((bits != 24 && bits != 32) || c == 0)
        return silence();

    const size_t blockAlign = (size_t) std::max (0, format.blockAlign);
    // The container size comes from blockAlign: stereo with a blockAlign of 8 gives 4-byte
    // containers, which are read as 32 bits, and any other size is read as 3 bytes.
    const size_t container = blockAlign / c;
    // Both readers return values with full scale at 2^31, so this one factor maps every sample
    // into [−1, 1).
    constexpr double scale = 1.0 / 2147483648.0;

    const auto read = [container] (const uint8_t* p)
    {
        return container == 4 ? readLittleEndian32 (p) : readLittleEndian24 (p);
    };

    for (size_t i = 0; i < frames; ++i)
    {
        // Frames are stepped by blockAlign, so the position of each frame does not depend on the
        // bit width.
        const uint8_t* frame = data + i * blockAlign;
        left[i] = (float) (read (frame) * scale);
        right[i] = c > 1 ? (float) (read (frame + container) * scale) : left[i];
    }
}
