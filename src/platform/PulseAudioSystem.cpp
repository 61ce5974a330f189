#include "platform/PulseAudioSystem.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

namespace platform
{

namespace
{

/** One connection to the server: its event loop and its context. Everything below holds it
    shared, so whatever is released last closes it.

    The loop has no thread of its own: the capture thread, the only one that uses a connection,
    runs it whenever it waits for the server, and above all while it waits for the next packet.
    A fragment then reaches the capture as it arrives, on the thread that reads it, instead of
    being taken in by a second thread and picked up at the capture's next look.
*/
class Connection final
{
public:
    Connection() = default;

    ~Connection()
    {
        if (loop == nullptr)
            return;

        if (context != nullptr)
        {
            pa_context_set_state_callback (context, nullptr, nullptr);
            pa_context_set_subscribe_callback (context, nullptr, nullptr);
            pa_context_disconnect (context);
            pa_context_unref (context);
        }

        pa_mainloop_free (loop);
    }

    static std::shared_ptr<Connection> open (int serverBufferMs)
    {
        auto connection = std::make_shared<Connection>();
        auto& c = *connection;
        c.serverBufferMs = serverBufferMs;

        c.loop = pa_mainloop_new();

        if (c.loop == nullptr)
            return nullptr;

        c.context = pa_context_new (pa_mainloop_get_api (c.loop), "NUVARO");

        if (c.context == nullptr)
            return nullptr;

        pa_context_set_state_callback (c.context,
                                       [] (pa_context* context, void* user)
                                       {
                                           static_cast<Connection*> (user)->alive.store (PA_CONTEXT_IS_GOOD (pa_context_get_state (context)));
                                       },
                                       &c);

        // Never spawn a server of our own: no server means no playback to capture.
        bool ready = pa_context_connect (c.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0
                  && c.waitUntil ([&c]
                                  {
                                      const auto state = pa_context_get_state (c.context);
                                      return state == PA_CONTEXT_READY || ! PA_CONTEXT_IS_GOOD (state);
                                  })
                  && pa_context_get_state (c.context) == PA_CONTEXT_READY;

        return ready ? connection : nullptr;
    }

    bool isAlive() const
    {
        return pa_context_get_state (context) == PA_CONTEXT_READY;
    }

    /** Runs the loop until done() holds or the deadline passes; false in the second case. When
        the loop itself fails, the rest of the time is slept, as there is nothing to wait on.
    */
    template <typename Predicate>
    bool runUntil (Predicate done, std::chrono::steady_clock::time_point deadline)
    {
        while (! done())
        {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds> (deadline - std::chrono::steady_clock::now());

            if (left.count() <= 0)
                return false;

            // The timeout is in microseconds.
            if (pa_mainloop_prepare (loop, (int) std::min<int64_t> (left.count(), 1000000)) < 0
                || pa_mainloop_poll (loop) < 0
                || pa_mainloop_dispatch (loop) < 0)
            {
                std::this_thread::sleep_until (deadline);
                return done();
            }
        }

        return true;
    }

    /** Runs the loop until done() holds, or the server has kept us waiting too long. */
    template <typename Predicate>
    bool waitUntil (Predicate done)
    {
        return runUntil (done, std::chrono::steady_clock::now() + std::chrono::milliseconds (PulseAudioSystem::setupTimeoutMs));
    }

    /** Takes the operation over. True when it completed. */
    bool finish (pa_operation* operation)
    {
        if (operation == nullptr)
            return false;

        waitUntil ([this, operation]
                   {
                       return pa_operation_get_state (operation) != PA_OPERATION_RUNNING
                           || ! PA_CONTEXT_IS_GOOD (pa_context_get_state (context));
                   });

        const bool done = pa_operation_get_state (operation) == PA_OPERATION_DONE;

        if (! done)
            pa_operation_cancel (operation);

        pa_operation_unref (operation);
        return done;
    }

    /** From now on a change of the server's default sink away
        from the given one ends every stream of this connection, as a removed sink would.
        The computer's output is whatever the default sink is.
    */
    bool followDefaultSink()
    {
        pa_context_set_subscribe_callback (context, &Connection::serverChanged, this);
        return finish (pa_context_subscribe (context, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr));
    }

    /** Once the default sink is known. */
    void watchDefaultSink (const std::string& name)
    {
        watchedSink = name;
    }

    pa_mainloop* loop = nullptr;
    pa_context* context = nullptr;

    // How much captured audio the server is asked to hold while the capture is not reading.
    int serverBufferMs = PulseAudioSystem::defaultServerBufferMs;

    // Kept as the loop runs, so that the capture can tell a lost server or device without
    // asking: false once the connection has failed or ended.
    std::atomic<bool> alive { true };

    // Set as the loop runs when the default sink is no longer the one this connection plays
    // and records.
    std::atomic<bool> defaultMoved { false };

private:
    // The event does not say what changed, so ask. The answer comes after
    // the enumerator has named its sink, whatever the order of the event and the enumeration.
    static void serverChanged (pa_context* c, pa_subscription_event_type_t type, uint32_t, void* user)
    {
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SERVER)
            return;

        if (auto* operation = pa_context_get_server_info (c, &Connection::serverInfo, user))
            pa_operation_unref (operation);
    }

    static void serverInfo (pa_context*, const pa_server_info* info, void* user)
    {
        auto& connection = *static_cast<Connection*> (user);

        if (info == nullptr || connection.watchedSink.empty())
            return;

        if (info->default_sink_name == nullptr || connection.watchedSink != info->default_sink_name)
            connection.defaultMoved.store (true);
    }

    std::string watchedSink;

    JUCE_DECLARE_NON_COPYABLE (Connection)
};

/** What the enumerator learnt about the default sink. */
struct SinkInfo
{
    std::string name;
    std::string description;
    std::string monitorSource;
    pa_sample_spec spec {};
    pa_channel_map channelMap {};
    bool found = false;
};

/** A stream and the connection it lives on; disconnected when the last holder lets go. */
class Stream final
{
public:
    /** Before the stream connects. */
    Stream (std::shared_ptr<Connection> c, pa_stream* s) : connection (std::move (c)), stream (s)
    {
        pa_stream_set_state_callback (stream, &Stream::stateChanged, this);
        pa_stream_set_write_callback (stream, &Stream::writableChanged, this);
        pa_stream_set_buffer_attr_callback (stream, &Stream::attributesChanged, this);
    }

    ~Stream()
    {
        pa_stream_set_state_callback (stream, nullptr, nullptr);
        pa_stream_set_write_callback (stream, nullptr, nullptr);
        pa_stream_set_buffer_attr_callback (stream, nullptr, nullptr);
        pa_stream_disconnect (stream);
        pa_stream_unref (stream);
    }

    /** From the states kept as the loop runs, without asking the server. */
    Status check() const
    {
        if (! connection->alive.load())
            return Status::serviceNotRunning;

        if (! ready.load() || connection->defaultMoved.load())
            return Status::deviceInvalidated;

        return Status::ok;
    }

    /** Before the stream connects: from now on the loop keeps the stream's buffer full of
        silence (frames of the given size) as the server asks for it.
    */
    void playSilence (size_t bytesPerFrame)
    {
        frameBytes = bytesPerFrame;
        silence.assign ((64 * 1024 / bytesPerFrame) * bytesPerFrame, 0);   // whole frames
        silenceOnly = true;
    }

    bool playsSilence() const noexcept   { return silenceOnly; }

    /** After a write of ours. */
    void noteWritten()
    {
        writable.store (pa_stream_writable_size (stream));
    }

    Status cork (bool paused)
    {
        if (check() != Status::ok)
            return Status::failed;

        int success = 0;
        auto* operation = pa_stream_cork (stream, paused ? 1 : 0,
                                          [] (pa_stream*, int ok, void* user) { *static_cast<int*> (user) = ok; },
                                          &success);

        return connection->finish (operation) && success != 0 ? Status::ok : Status::failed;
    }

    std::shared_ptr<Connection> connection;
    pa_stream* stream;

    // The playback buffer's length and what the server asks to have written into it, in bytes,
    // as the loop last heard them; the capture loop's look at the silent stream reads these
    // instead of asking libpulse on each pass.
    std::atomic<uint32_t> bufferLength { 0 };
    std::atomic<size_t> writable { 0 };

private:
    // The callbacks run as the loop runs, on the capture thread.
    static void stateChanged (pa_stream* s, void* user)
    {
        auto& self = *static_cast<Stream*> (user);
        const bool isReady = pa_stream_get_state (s) == PA_STREAM_READY;

        if (isReady)
            attributesChanged (s, user);

        self.ready.store (isReady);
    }

    static void writableChanged (pa_stream* s, size_t bytes, void* user)
    {
        auto& self = *static_cast<Stream*> (user);

        // A stream that only ever plays silence is topped up here, as the server asks: the
        // capture loop's own top-up then finds it full.
        if (self.silenceOnly)
        {
            for (auto left = bytes - bytes % self.frameBytes; left > 0;)
            {
                const auto chunk = std::min (left, self.silence.size());

                if (pa_stream_write (s, self.silence.data(), chunk, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                    break;

                left -= chunk;
            }

            const auto stillWanted = pa_stream_writable_size (s);
            bytes = stillWanted == (size_t) -1 ? 0 : stillWanted;
        }

        self.writable.store (bytes);
    }

    static void attributesChanged (pa_stream* s, void* user)
    {
        if (const auto* attr = pa_stream_get_buffer_attr (s))
            static_cast<Stream*> (user)->bufferLength.store (attr->tlength);
    }

    std::atomic<bool> ready { false };

    bool silenceOnly = false;
    size_t frameBytes = 1;
    std::vector<uint8_t> silence;

    JUCE_DECLARE_NON_COPYABLE (Stream)
};

/** The loopback stream's packets. As the loop runs, each fragment is moved out of libpulse as
    it arrives, into a queue of our own: a packet is then everything that has arrived, not one
    piece of it (the server splits each delivery into two or three), and each piece goes back to
    libpulse at once. The queue is allocated once, here.

    The server holds seconds of audio for us while the capture is not reading, but what it still
    cannot hold it throws away without a word: libpulse tells a record stream of no overflow, and
    the stream's indices go on as if nothing had happened. So a loss is told by the clock. After
    the capture has been away from the loop for long enough that the server had to hold on to
    its audio, the frames that come in are set against the time that passed, at every wait that
    ends with a fresh fragment (the stream is then caught up to within a fragment or two). The
    least shortfall over a settling time after the return is the loss: any backlog still on its
    way only makes the earlier looks larger.
*/
class PulseCaptureService final : public CaptureService
{
public:
    /** The queue holds all that the server holds for us, which it may hand over at once; a packet
        is at most packetBytes, as a device's buffer would hold, so that a backlog reaches the
        callback in blocks of the usual size.
    */
    PulseCaptureService (std::shared_ptr<Stream> s, int bytesPerFrame, uint32_t heldBytes, uint32_t packetBytes,
                         double sampleRate)
        : stream (std::move (s)),
          frameBytes ((size_t) bytesPerFrame),
          maxPacketFrames (juce::jmax (1, (int) (packetBytes / frameBytes))),
          rate (sampleRate),
          stallThreshold (std::chrono::duration_cast<Clock::duration> (
              std::chrono::duration<double> (0.25 * (double) (heldBytes / frameBytes) / sampleRate))),
          queue ((int) (heldBytes / frameBytes) + 1),
          storage ((size_t) queue.getTotalSize() * frameBytes)
    {
        pa_stream_set_read_callback (stream->stream, &PulseCaptureService::dataArrived, this);
    }

    ~PulseCaptureService() override
    {
        pa_stream_set_read_callback (stream->stream, nullptr, nullptr);
    }

    Status getNextPacketSize (uint32_t& frames) override
    {
        frames = 0;
        const auto status = check();

        if (status == Status::ok)
            frames = (uint32_t) nextPacket().frames;

        return status;
    }

    Status getBuffer (const uint8_t*& data, uint32_t& frames, uint32_t& flags) override
    {
        data = nullptr;
        frames = 0;
        flags = 0;

        const auto status = check();

        if (status != Status::ok)
            return status;

        const auto packet = nextPacket();
        data = storage.data() + (size_t) packet.start * frameBytes;
        frames = (uint32_t) packet.frames;
        return Status::ok;
    }

    Status releaseBuffer (uint32_t frames) override
    {
        queue.finishedRead (juce::jmin ((int) frames, queue.getNumReady()));
        return Status::ok;
    }

    void waitForPacket (int) override
    {
        const auto entered = Clock::now();
        noteAbsence (entered);

        // The connection's loop runs here, so a fragment is taken in as soon as it arrives.
        stream->connection->runUntil ([this] { return queue.getNumReady() > 0 || check() != Status::ok; },
                                      entered + std::chrono::milliseconds (longestPacketWaitMs));

        noteReturn (entered, Clock::now());
    }

    uint64_t takeLostFrames() noexcept override
    {
        return std::exchange (lostFrames, (uint64_t) 0);
    }

    /** How long the loss is looked for after a long absence, and the least shortfall that counts
        as one: the delivery's own unevenness is about two fragments.
    */
    static constexpr int settleMs = 500;
    static constexpr int toleranceMs = 50;

private:
    using Clock = std::chrono::steady_clock;

    struct Packet
    {
        int start = 0;
        int frames = 0;
    };

    // The queued frames up to the end of the storage; those past its wrap make the next packet.
    Packet nextPacket() const
    {
        Packet packet;
        int start2 = 0, frames2 = 0;
        queue.prepareToRead (juce::jmin (queue.getNumReady(), maxPacketFrames), packet.start, packet.frames, start2, frames2);
        return packet;
    }

    Status check() const
    {
        const auto status = stream->check();

        if (status == Status::ok && readFailed.load())
            return Status::failed;

        return status;
    }

    void noteAbsence (Clock::time_point entered)
    {
        if (! hasReturned || entered - lastReturn < stallThreshold)
            return;

        // A second long absence within the settling time ends the first look where it is.
        finishLook();

        looking = true;
        lookFrom = lastReturn;
        receivedAtLookFrom = receivedAtLastReturn;
        lookEnds = entered + std::chrono::milliseconds (settleMs);
        leastShortfall = noShortfall;
    }

    void noteReturn (Clock::time_point entered, Clock::time_point now)
    {
        if (looking)
        {
            // A wait that had to wait, and ended with a fragment, found the stream caught up.
            if (now - entered >= caughtUpWait && queue.getNumReady() > 0)
            {
                const auto produced = (juce::int64) std::llround (rate * std::chrono::duration<double> (now - lookFrom).count());
                leastShortfall = std::min (leastShortfall, produced - (received - receivedAtLookFrom));
            }

            if (now >= lookEnds)
                finishLook();
        }

        hasReturned = true;
        lastReturn = now;
        receivedAtLastReturn = received;
    }

    void finishLook() noexcept
    {
        if (looking && leastShortfall != noShortfall && (double) leastShortfall > rate * toleranceMs / 1000.0)
            lostFrames += (uint64_t) leastShortfall;

        looking = false;
    }

    // As the loop runs, whenever data has come in; readable counts
    // every fragment there is, so none is asked for in vain.
    static void dataArrived (pa_stream* s, size_t readable, void* user)
    {
        auto& self = *static_cast<PulseCaptureService*> (user);

        while (readable > 0)
        {
            const void* data = nullptr;
            size_t bytes = 0;

            if (pa_stream_peek (s, &data, &bytes) < 0)
            {
                self.readFailed.store (true);
                return;
            }

            if (bytes == 0)
                return;

            // A fragment that does not fit yet stays with libpulse, in order, until the capture
            // has read enough; a sliver smaller than a frame carries nothing we could deliver.
            const int frames = (int) (bytes / self.frameBytes);

            if (frames > self.queue.getFreeSpace())
                return;

            int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
            self.queue.prepareToWrite (frames, start1, size1, start2, size2);
            self.copyIn (static_cast<const uint8_t*> (data), start1, size1);
            self.copyIn (data != nullptr ? static_cast<const uint8_t*> (data) + (size_t) size1 * self.frameBytes : nullptr,
                         start2, size2);
            self.queue.finishedWrite (size1 + size2);
            self.received += size1 + size2;

            pa_stream_drop (s);
            readable -= juce::jmin (readable, bytes);
        }
    }

    // Null data is a hole in the stream: silence of its length.
    void copyIn (const uint8_t* data, int start, int frames)
    {
        auto* target = storage.data() + (size_t) start * frameBytes;
        const auto bytes = (size_t) frames * frameBytes;

        if (data != nullptr)
            std::memcpy (target, data, bytes);
        else
            std::memset (target, 0, bytes);
    }

    std::shared_ptr<Stream> stream;
    const size_t frameBytes;
    const int maxPacketFrames;
    const double rate;
    // A quarter of the server's buffer: an absence shorter than that cannot have filled it.
    const Clock::duration stallThreshold;
    juce::AbstractFifo queue;
    std::vector<uint8_t> storage;
    std::atomic<bool> readFailed { false };

    // The capture thread's own, like everything that runs as the loop runs.
    static constexpr auto caughtUpWait = std::chrono::milliseconds (4);
    static constexpr juce::int64 noShortfall = std::numeric_limits<juce::int64>::max();
    juce::int64 received = 0;
    bool hasReturned = false;
    Clock::time_point lastReturn;
    juce::int64 receivedAtLastReturn = 0;
    bool looking = false;
    Clock::time_point lookFrom, lookEnds;
    juce::int64 receivedAtLookFrom = 0;
    juce::int64 leastShortfall = noShortfall;
    uint64_t lostFrames = 0;

    JUCE_DECLARE_NON_COPYABLE (PulseCaptureService)
};

class PulseRenderService final : public RenderService
{
public:
    PulseRenderService (std::shared_ptr<Stream> s, int bytesPerFrame, uint32_t bufferFrames)
        : stream (std::move (s)),
          frameBytes ((size_t) bytesPerFrame),
          scratch ((size_t) bufferFrames * (size_t) bytesPerFrame)
    {
    }

    Status getBuffer (uint32_t frames, uint8_t*& data) override
    {
        data = nullptr;

        if ((size_t) frames * frameBytes > scratch.size())
            return Status::failed;

        data = scratch.data();
        return Status::ok;
    }

    Status releaseBuffer (uint32_t frames, uint32_t flags) override
    {
        size_t bytes = (size_t) frames * frameBytes;

        if (bytes > scratch.size())
            return Status::failed;

        const bool silent = (flags & bufferFlagSilent) != 0;

        if (silent)
            std::memset (scratch.data(), 0, bytes);

        if (stream->check() != Status::ok)
            return Status::failed;

        // Silence that the loop has already queued is not queued a second time.
        if (silent && stream->playsSilence())
        {
            const auto writable = pa_stream_writable_size (stream->stream);
            bytes = std::min (bytes, writable - writable % frameBytes);
        }

        const bool written = bytes == 0 || pa_stream_write (stream->stream, scratch.data(), bytes, nullptr, 0, PA_SEEK_RELATIVE) >= 0;
        stream->noteWritten();
        return written ? Status::ok : Status::failed;
    }

private:
    std::shared_ptr<Stream> stream;
    const size_t frameBytes;
    std::vector<uint8_t> scratch;

    JUCE_DECLARE_NON_COPYABLE (PulseRenderService)
};

class PulseAudioClient final : public AudioClient
{
public:
    PulseAudioClient (std::shared_ptr<Connection> c, const SinkInfo& s) : connection (std::move (c)), sink (s) {}

    Status getMixFormat (MixFormat& format) override
    {
        if (sink.spec.channels == 0 || sink.spec.rate == 0)
            return Status::failed;

        // The server converts to float for us, whatever the sink's own sample format.
        format = {};
        format.formatTag = MixFormat::tagIeeeFloat;
        format.channels = sink.spec.channels;
        format.samplesPerSecond = (int) sink.spec.rate;
        format.bitsPerSample = 32;
        format.blockAlign = 4 * format.channels;
        return Status::ok;
    }

    Status initialise (StreamMode streamMode, int64_t bufferDuration, const MixFormat& format) override
    {
        if (stream != nullptr || format.channels <= 0 || format.channels > (int) PA_CHANNELS_MAX
            || format.samplesPerSecond <= 0)
            return Status::failed;

        if (! connection->isAlive())
            return Status::failed;

        pa_sample_spec spec {};
        spec.format = PA_SAMPLE_FLOAT32LE;
        spec.rate = (uint32_t) format.samplesPerSecond;
        spec.channels = (uint8_t) format.channels;

        pa_channel_map map = sink.channelMap;

        if (! pa_channel_map_valid (&map) || map.channels != spec.channels)
            pa_channel_map_init_extend (&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);

        auto* s = pa_stream_new (connection->context,
                                 streamMode == StreamMode::loopback ? "NUVARO captura" : "NUVARO silencio",
                                 &spec, &map);

        if (s == nullptr)
            return Status::failed;

        stream = std::make_shared<Stream> (connection, s);
        mode = streamMode;
        frameBytes = 4 * format.channels;
        bufferBytes = (uint32_t) pa_usec_to_bytes ((pa_usec_t) (bufferDuration / 10), &spec);
        heldBytes = bufferBytes;
        const auto keep = (pa_stream_flags_t) (PA_STREAM_START_CORKED | PA_STREAM_DONT_MOVE);

        pa_buffer_attr attr {};
        attr.maxlength = (uint32_t) -1;
        attr.tlength = (uint32_t) -1;
        attr.prebuf = (uint32_t) -1;
        attr.minreq = (uint32_t) -1;
        attr.fragsize = (uint32_t) -1;

        int result = 0;

        if (streamMode == StreamMode::loopback)
        {
            // The server holds seconds for us while the capture is not reading (a loaded desktop, a
            // debugger), while the fragments keep the delivery as prompt as the meter needs.
            attr.maxlength = std::max (bufferBytes, (uint32_t) pa_usec_to_bytes ((pa_usec_t) connection->serverBufferMs * 1000, &spec));
            attr.fragsize = (uint32_t) pa_usec_to_bytes ((pa_usec_t) PulseAudioSystem::fragmentMs * 1000, &spec);
            result = pa_stream_connect_record (s, sink.monitorSource.c_str(), &attr,
                                               (pa_stream_flags_t) (keep | PA_STREAM_ADJUST_LATENCY));
        }
        else
        {
            // The capture plays nothing but silence into the device. The server asks for more once a
            // quarter of the buffer has played rather than every 20 ms, its default: each request
            // and each write wakes the server and the capture, and three quarters of the buffer are
            // still queued when it asks.
            attr.tlength = bufferBytes;
            attr.minreq = (uint32_t) pa_usec_to_bytes ((pa_usec_t) (bufferDuration / 40), &spec);
            stream->playSilence ((size_t) frameBytes);
            result = pa_stream_connect_playback (s, sink.name.c_str(), &attr, keep, nullptr, nullptr);
        }

        if (result < 0)
            return Status::failed;

        connection->waitUntil ([s]
                               {
                                   const auto state = pa_stream_get_state (s);
                                   return state == PA_STREAM_READY || ! PA_STREAM_IS_GOOD (state);
                               });

        if (pa_stream_get_state (s) != PA_STREAM_READY)
            return Status::failed;

        // The server may have granted another length than asked for.
        if (const auto* granted = pa_stream_get_buffer_attr (s); granted != nullptr && streamMode == StreamMode::loopback)
            heldBytes = std::max (granted->maxlength, bufferBytes);

        sampleRate = spec.rate;
        return Status::ok;
    }

    Status getCaptureService (std::unique_ptr<CaptureService>& service) override
    {
        if (stream == nullptr || mode != StreamMode::loopback)
            return Status::failed;

        service = std::make_unique<PulseCaptureService> (stream, frameBytes, heldBytes, bufferBytes, (double) sampleRate);
        return Status::ok;
    }

    Status getRenderService (std::unique_ptr<RenderService>& service) override
    {
        uint32_t frames = 0;

        if (stream == nullptr || mode != StreamMode::render || getBufferSize (frames) != Status::ok)
            return Status::failed;

        service = std::make_unique<PulseRenderService> (stream, frameBytes, frames);
        return Status::ok;
    }

    Status getBufferSize (uint32_t& frames) override
    {
        frames = 0;

        if (stream == nullptr)
            return Status::failed;

        if (stream->check() != Status::ok)
            return Status::failed;

        frames = stream->bufferLength.load() / (uint32_t) frameBytes;
        return Status::ok;
    }

    Status getCurrentPadding (uint32_t& frames) override
    {
        frames = 0;

        if (stream == nullptr)
            return Status::failed;

        if (stream->check() != Status::ok)
            return Status::failed;

        const size_t length = stream->bufferLength.load();
        const size_t writable = stream->writable.load();
        frames = writable < length ? (uint32_t) ((length - writable) / (size_t) frameBytes) : 0;
        return Status::ok;
    }

    Status start() override
    {
        return stream != nullptr ? stream->cork (false) : Status::failed;
    }

    Status stop() override
    {
        return stream != nullptr ? stream->cork (true) : Status::failed;
    }

private:
    std::shared_ptr<Connection> connection;
    const SinkInfo sink;
    std::shared_ptr<Stream> stream;
    StreamMode mode = StreamMode::loopback;
    int frameBytes = 0;
    uint32_t bufferBytes = 0, heldBytes = 0;
    uint32_t sampleRate = 0;

    JUCE_DECLARE_NON_COPYABLE (PulseAudioClient)
};

class PulseEndpoint final : public AudioEndpoint
{
public:
    PulseEndpoint (std::shared_ptr<Connection> c, SinkInfo s) : connection (std::move (c)), sink (std::move (s)) {}

    Status getFriendlyName (std::u16string& name) override
    {
        name.clear();

        for (auto c : juce::String::fromUTF8 (sink.description.c_str()))
        {
            if (c >= 0x10000)
            {
                name += (char16_t) (0xd800 + ((c - 0x10000) >> 10));
                name += (char16_t) (0xdc00 + ((c - 0x10000) & 0x3ff));
            }
            else
            {
                name += (char16_t) c;
            }
        }

        return Status::ok;
    }

    Status activate (std::unique_ptr<AudioClient>& client) override
    {
        if (! connection->isAlive())
            return Status::failed;

        client = std::make_unique<PulseAudioClient> (connection, sink);
        return Status::ok;
    }

private:
    std::shared_ptr<Connection> connection;
    const SinkInfo sink;

    JUCE_DECLARE_NON_COPYABLE (PulseEndpoint)
};

class PulseEnumerator final : public DeviceEnumerator
{
public:
    explicit PulseEnumerator (std::shared_ptr<Connection> c) : connection (std::move (c)) {}

    Status getDefaultRenderEndpoint (std::unique_ptr<AudioEndpoint>& endpoint) override
    {
        // Subscribed before the default is asked for, so that no change can fall between.
        if (! connection->followDefaultSink())
            return Status::failed;

        std::string defaultSink;
        auto* serverQuery = pa_context_get_server_info (connection->context,
                                                        [] (pa_context*, const pa_server_info* info, void* user)
                                                        {
                                                            if (info != nullptr && info->default_sink_name != nullptr)
                                                                *static_cast<std::string*> (user) = info->default_sink_name;
                                                        },
                                                        &defaultSink);

        if (! connection->finish (serverQuery) || defaultSink.empty())
            return Status::failed;

        connection->watchDefaultSink (defaultSink);

        SinkInfo sink;
        auto* sinkQuery = pa_context_get_sink_info_by_name (connection->context, defaultSink.c_str(),
                                                            [] (pa_context*, const pa_sink_info* info, int eol, void* user)
                                                            {
                                                                if (eol != 0 || info == nullptr)
                                                                    return;

                                                                auto& s = *static_cast<SinkInfo*> (user);
                                                                s.name = info->name != nullptr ? info->name : "";
                                                                s.description = info->description != nullptr ? info->description : s.name;
                                                                s.monitorSource = info->monitor_source_name != nullptr ? info->monitor_source_name : "";
                                                                s.spec = info->sample_spec;
                                                                s.channelMap = info->channel_map;
                                                                s.found = true;
                                                            },
                                                            &sink);

        if (! connection->finish (sinkQuery) || ! sink.found || sink.monitorSource.empty())
            return Status::failed;

        endpoint = std::make_unique<PulseEndpoint> (connection, std::move (sink));
        return Status::ok;
    }

private:
    std::shared_ptr<Connection> connection;

    JUCE_DECLARE_NON_COPYABLE (PulseEnumerator)
};

} // namespace

Status PulseAudioSystem::createEnumerator (std::unique_ptr<DeviceEnumerator>& enumerator)
{
    auto connection = Connection::open (serverBufferMs);

    if (connection == nullptr)
        return Status::failed;

    enumerator = std::make_unique<PulseEnumerator> (std::move (connection));
    return Status::ok;
}

AudioSystem& AudioSystem::getDefault()
{
    static PulseAudioSystem system;
    return system;
}

} // namespace platform
