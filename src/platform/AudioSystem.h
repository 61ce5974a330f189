#pragma once

#include <cstdint>
#include <memory>
#include <string>

/** The small piece of the operating system's audio that the loopback capture needs: the
    default playback device, a stream that records what it plays, and a silent stream that
    keeps it delivering. Every call reports a Status instead of throwing, so the capture can
    turn each failing step into its own text.

    The real implementation talks to the sound server (PulseAudio, or PipeWire through its
    PulseAudio interface); the scripted one lets tests play any device, format or failure.
*/
namespace platform
{

enum class Status
{
    ok,
    failed,
    deviceInvalidated,   // the device went away while its stream was open
    serviceNotRunning    // the sound service stopped while a stream was open
};

/** The device's shared-mode format, in the terms of a wave format header. */
struct MixFormat
{
    static constexpr int tagPcm = 1;
    static constexpr int tagIeeeFloat = 3;
    static constexpr int tagExtensible = 0xfffe;

    // Only looked at when formatTag is tagExtensible.
    enum class SubFormat
    {
        none,
        pcm,
        ieeeFloat,
        other
    };

    int formatTag = 0;
    int channels = 0;
    int samplesPerSecond = 0;
    int blockAlign = 0;   // bytes per frame
    int bitsPerSample = 0;
    SubFormat subFormat = SubFormat::none;
};

/** A packet flag: the packet is silence, whatever its data holds. */
constexpr uint32_t bufferFlagSilent = 2;

enum class StreamMode
{
    loopback,   // records what the device plays
    render      // plays into the device
};

class CaptureService
{
public:
    virtual ~CaptureService() = default;

    /** Frames in the next packet, 0 when none is ready. */
    virtual Status getNextPacketSize (uint32_t& frames) = 0;

    /** The next packet. The data (which may be null) stays valid until releaseBuffer. */
    virtual Status getBuffer (const uint8_t*& data, uint32_t& frames, uint32_t& flags) = 0;
    virtual Status releaseBuffer (uint32_t frames) = 0;

    /** Called when no packet is ready. By default it sleeps the given time, after which the
        caller looks again. A service that is told when a packet arrives waits for that instead,
        up to longestPacketWaitMs, so that its caller wakes for packets rather than to look.
    */
    virtual void waitForPacket (int sleepMilliseconds);

    /** The longest wait for a packet: how late at worst the caller sees a stop request while
        the device delivers nothing.
    */
    static constexpr int longestPacketWaitMs = 100;

    /** Frames the device captured for this stream that will never be delivered, since the last
        call: what the stream's buffer could not hold while nobody read it. They are told by the
        time a packet that follows them is got. By default none are ever lost.
    */
    virtual uint64_t takeLostFrames() noexcept   { return 0; }
};

class RenderService
{
public:
    virtual ~RenderService() = default;

    virtual Status getBuffer (uint32_t frames, uint8_t*& data) = 0;

    /** Queues the frames got before; with bufferFlagSilent they play as silence unwritten. */
    virtual Status releaseBuffer (uint32_t frames, uint32_t flags) = 0;
};

class AudioClient
{
public:
    virtual ~AudioClient() = default;

    virtual Status getMixFormat (MixFormat& format) = 0;

    /** Shared mode; the buffer duration is in units of 100 ns. */
    virtual Status initialise (StreamMode mode, int64_t bufferDuration, const MixFormat& format) = 0;

    virtual Status getCaptureService (std::unique_ptr<CaptureService>& service) = 0;
    virtual Status getRenderService (std::unique_ptr<RenderService>& service) = 0;

    /** The render buffer's size and the frames queued in it. */
    virtual Status getBufferSize (uint32_t& frames) = 0;
    virtual Status getCurrentPadding (uint32_t& frames) = 0;

    virtual Status start() = 0;
    virtual Status stop() = 0;
};

class AudioEndpoint
{
public:
    virtual ~AudioEndpoint() = default;

    /** The name the user knows the device by. */
    virtual Status getFriendlyName (std::u16string& name) = 0;

    /** A new client on this device; each stream needs its own. */
    virtual Status activate (std::unique_ptr<AudioClient>& client) = 0;
};

class DeviceEnumerator
{
public:
    virtual ~DeviceEnumerator() = default;

    /** The device that plays the computer's sound now. */
    virtual Status getDefaultRenderEndpoint (std::unique_ptr<AudioEndpoint>& endpoint) = 0;
};

class AudioSystem
{
public:
    virtual ~AudioSystem() = default;

    virtual Status createEnumerator (std::unique_ptr<DeviceEnumerator>& enumerator) = 0;

    /** The machine's own sound server. */
    static AudioSystem& getDefault();
};

} // namespace platform
