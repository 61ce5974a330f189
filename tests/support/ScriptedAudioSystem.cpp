/*
 * Fakes a loopback audio stack for tests. The enumerator's endpoint activates a capture client
 * first and render clients after that, and those clients hand out capture and render services.
 * Every object refers back to the one ScriptedAudioSystem, whose mutex guards the shared script:
 * injected failures per step, queued packets, the mix format and the counters a test reads back. A
 * client takes the current generation when initialised; invalidateDevice and stopService move the
 * generation on. After that, each capture service made earlier returns the end reason from its
 * next look for a packet or buffer.
 */
#include "support/ScriptedAudioSystem.h"

#include <cstring>
#include <utility>

namespace platform
{

using Guard = std::lock_guard<std::mutex>;

class ScriptedAudioSystem::Capture final : public CaptureService
{
public:
    Capture (ScriptedAudioSystem& s, int g) : system (s), generation (g) {}

    // Blocks on hangReleased while hanging is set. It then reports the front packet's size without
    // taking it, or 0 with ok when the queue is empty; frames is zeroed first, so an ended stream
    // also reads 0.
    Status getNextPacketSize (uint32_t& frames) override
    {
        std::unique_lock<std::mutex> guard (system.lock);
        system.hangReleased.wait (guard, [this] { return ! system.hanging; });
        frames = 0;

        if (system.generation != generation)
            return system.endReason;

        if (! system.packets.empty())
            frames = system.packets.front().frames;

        return Status::ok;
    }

    Status getBuffer (const uint8_t*& data, uint32_t& frames, uint32_t& flags) override
    {
        const Guard guard (system.lock);

        if (system.generation != generation)
            return system.endReason;

        if (system.packets.empty())
            return Status::failed;

        // The packet is moved into current so that its bytes stay valid after the lock is released
        // and until releaseBuffer. A nullData packet gives a null pointer together with its frame
        // count.
        current = std::move (system.packets.front());
        system.packets.pop_front();

        data = current.nullData ? nullptr : current.bytes.data();
        frames = current.frames;
        flags = current.flags;
        // Lost frames build up in this service's own count, outside the shared script and the
        // lock, until takeLostFrames hands them out and resets the count to zero.
        lost += current.lostBefore;
        return Status::ok;
    }

    uint64_t takeLostFrames() noexcept override
    {
        return std::exchange (lost, (uint64_t) 0);
    }

    // The frame count is ignored, so each release counts as one delivered packet whatever its
    // size.
    Status releaseBuffer (uint32_t) override
    {
        const Guard guard (system.lock);
        ++system.packetsDelivered;

        // Whatever the capture read after this point would be stale, so make it garbage.
        std::fill (current.bytes.begin(), current.bytes.end(), (uint8_t) 0xa5);
        return Status::ok;
    }

private:
    ScriptedAudioSystem& system;
    const int generation;
    Packet current;
    uint64_t lost = 0;
};

class ScriptedAudioSystem::Render final : public RenderService
{
public:
    // The buffer holds 64 bytes for each of the 9600 frames whatever the mix format, and the same
    // memory is handed out on every getBuffer.
    explicit Render (ScriptedAudioSystem& s) : system (s), buffer (renderBufferFrames * 64) {}

    Status getBuffer (uint32_t frames, uint8_t*& data) override
    {
        if (frames > renderBufferFrames)
            return Status::failed;

        data = buffer.data();
        return Status::ok;
    }

    Status releaseBuffer (uint32_t frames, uint32_t flags) override
    {
        const Guard guard (system.lock);

        if ((flags & bufferFlagSilent) != 0)
            system.silentFramesRendered += frames;

        // Queued frames grow by the amount released, capped at the buffer's 9600 frames.
        system.renderPadding = juce::jmin (renderBufferFrames, system.renderPadding + frames);
        return Status::ok;
    }

private:
    ScriptedAudioSystem& system;
    std::vector<uint8_t> buffer;
};

class ScriptedAudioSystem::Client final : public AudioClient
{
public:
    Client (ScriptedAudioSystem& s, bool forRender) : system (s), render (forRender) {}

    // A client destroyed while started clears its flag, so isCapturing or isRendering does not
    // stay true after it is gone.
    ~Client() override
    {
        const Guard guard (system.lock);

        if (started)
            (render ? system.rendering : system.capturing) = false;
    }

    Status getMixFormat (MixFormat& format) override
    {
        // fails takes the lock itself and std::mutex is not recursive, so every failure check
        // comes before the guard; taking the guard first would deadlock.
        if (system.fails (Step::getMixFormat))
            return Status::failed;

        const Guard guard (system.lock);
        format = system.mixFormat;
        return Status::ok;
    }

    Status initialise (StreamMode mode, int64_t bufferDuration, const MixFormat&) override
    {
        // Apart from an injected failure, initialise fails unless the mode matches the client's
        // role and the buffer duration is exactly 2000000.
        if (system.fails (render ? Step::initialiseRender : Step::initialiseLoopback))
            return Status::failed;

        // The capture asks for the loopback stream on its first client and plays on its second.
        if ((mode == StreamMode::render) != render || bufferDuration != 2000000)
            return Status::failed;

        // Capture services compare against the generation recorded here, so a client initialised
        // after invalidateDevice or stopService works normally.
        const Guard guard (system.lock);
        generation = system.generation;
        initialised = true;
        return Status::ok;
    }

    Status getCaptureService (std::unique_ptr<CaptureService>& service) override
    {
        // Only an initialised capture client gets a capture service; a render client always fails
        // here.
        if (render || ! initialised || system.fails (Step::getCaptureService))
            return Status::failed;

        service = std::make_unique<Capture> (system, generation);
        return Status::ok;
    }

    Status getRenderService (std::unique_ptr<RenderService>& service) override
    {
        if (! render || ! initialised || system.fails (Step::getRenderService))
            return Status::failed;

        service = std::make_unique<Render> (system);
        return Status::ok;
    }

    Status getBufferSize (uint32_t& frames) override
    {
        if (! render || system.fails (Step::getRenderBufferSize))
            return Status::failed;

        frames = renderBufferFrames;
        return Status::ok;
    }

    Status getCurrentPadding (uint32_t& frames) override
    {
        if (! render)
            return Status::failed;

        // Each look finds half of what was queued played out.
        const Guard guard (system.lock);
        // For example, after one release of 9600 frames, successive calls report 4800, 2400, 1200
        // and so on, down to 0.
        system.renderPadding /= 2;
        frames = system.renderPadding;
        return Status::ok;
    }

    Status start() override
    {
        if (! initialised || system.fails (render ? Step::startRender : Step::startCapture))
            return Status::failed;

        const Guard guard (system.lock);
        started = true;
        (render ? system.rendering : system.capturing) = true;

        // Only capture starts are counted, so getCaptureStarts shows how often a capture was
        // started or restarted.
        if (! render)
            ++system.captureStarts;

        return Status::ok;
    }

    Status stop() override
    {
        const Guard guard (system.lock);

        if (started)
            (render ? system.rendering : system.capturing) = false;

        started = false;
        return Status::ok;
    }

private:
    ScriptedAudioSystem& system;
    const bool render;
    bool initialised = false;
    bool started = false;
    int generation = 0;
};

class ScriptedAudioSystem::Endpoint final : public AudioEndpoint
{
public:
    explicit Endpoint (ScriptedAudioSystem& s) : system (s) {}

    Status getFriendlyName (std::u16string& name) override
    {
        if (system.fails (Step::getFriendlyName))
            return Status::failed;

        const Guard guard (system.lock);
        name = system.friendlyName;
        return Status::ok;
    }

    Status activate (std::unique_ptr<AudioClient>& client) override
    {
        // The first activation on an endpoint makes the capture client and every later one makes a
        // render client. A new endpoint from the enumerator counts from zero again.
        const bool forRender = activations++ > 0;

        if (system.fails (forRender ? Step::activateRender : Step::activateCapture))
            return Status::failed;

        client = std::make_unique<Client> (system, forRender);
        return Status::ok;
    }

private:
    ScriptedAudioSystem& system;
    int activations = 0;
};

class ScriptedAudioSystem::Enumerator final : public DeviceEnumerator
{
public:
    explicit Enumerator (ScriptedAudioSystem& s) : system (s) {}

    Status getDefaultRenderEndpoint (std::unique_ptr<AudioEndpoint>& endpoint) override
    {
        if (system.fails (Step::getDefaultEndpoint))
            return Status::failed;

        endpoint = std::make_unique<Endpoint> (system);
        return Status::ok;
    }

private:
    ScriptedAudioSystem& system;
};

//==============================================================================
ScriptedAudioSystem::ScriptedAudioSystem()
{
    mixFormat.formatTag = MixFormat::tagIeeeFloat;
    mixFormat.channels = 2;
    mixFormat.samplesPerSecond = 48000;
    // Two 32-bit float channels make 8 bytes per frame.
    mixFormat.blockAlign = 8;
    mixFormat.bitsPerSample = 32;
    friendlyName = u"Altavoces de prueba";
}

Status ScriptedAudioSystem::createEnumerator (std::unique_ptr<DeviceEnumerator>& enumerator)
{
    {
        const Guard guard (lock);
        // The session start is recorded before the failure check, so a failed attempt still counts
        // as a session.
        sessionStarts.push_back (juce::Time::getMillisecondCounterHiRes());
    }

    if (fails (Step::createEnumerator))
        return Status::failed;

    enumerator = std::make_unique<Enumerator> (*this);
    return Status::ok;
}

bool ScriptedAudioSystem::fails (Step step) const
{
    const Guard guard (lock);
    return failing.count (step) > 0;
}

void ScriptedAudioSystem::setFailing (Step step, bool shouldFail)
{
    const Guard guard (lock);

    if (shouldFail)
        failing.insert (step);
    else
        failing.erase (step);
}

void ScriptedAudioSystem::setMixFormat (const MixFormat& format)
{
    const Guard guard (lock);
    mixFormat = format;
}

void ScriptedAudioSystem::setFriendlyName (const std::u16string& name)
{
    const Guard guard (lock);
    friendlyName = name;
}

// A generation change does not clear the queue, so packets left over from an ended stream go to
// the next capture.
void ScriptedAudioSystem::queuePacket (Packet packet)
{
    const Guard guard (lock);
    packets.push_back (std::move (packet));
}

ScriptedAudioSystem::Packet ScriptedAudioSystem::makeFloatPacket (const std::vector<std::vector<float>>& channels)
{
    Packet packet;
    const size_t numChannels = channels.size();
    // The frame count follows the first channel's length, and samples are interleaved frame by
    // frame. For example, channels {{a0, a1}, {b0, b1}} give a0 b0 a1 b1, which is 2 frames and 16
    // bytes; no channels give an empty packet.
    packet.frames = numChannels > 0 ? (uint32_t) channels[0].size() : 0;
    packet.bytes.resize (packet.frames * numChannels * sizeof (float));

    for (size_t i = 0; i < packet.frames; ++i)
        for (size_t c = 0; c < numChannels; ++c)
            std::memcpy (packet.bytes.data() + (i * numChannels + c) * sizeof (float), &channels[c][i], sizeof (float));

    return packet;
}

void ScriptedAudioSystem::invalidateDevice()
{
    const Guard guard (lock);
    ++generation;
    // A later invalidateDevice or stopService overwrites endReason, so every stranded service
    // reports the latest reason.
    endReason = Status::deviceInvalidated;
}

void ScriptedAudioSystem::stopService()
{
    const Guard guard (lock);
    ++generation;
    endReason = Status::serviceNotRunning;
}

void ScriptedAudioSystem::setHanging (bool shouldHang)
{
    {
        const Guard guard (lock);
        hanging = shouldHang;
    }

    // The notification is sent after the lock is released. Each waiting capture rechecks hanging
    // itself, so a wake-up while hanging is still set goes back to waiting.
    hangReleased.notify_all();
}

std::vector<double> ScriptedAudioSystem::getSessionStarts() const
{
    const Guard guard (lock);
    return sessionStarts;
}

bool ScriptedAudioSystem::isCapturing() const
{
    const Guard guard (lock);
    return capturing;
}

bool ScriptedAudioSystem::isRendering() const
{
    const Guard guard (lock);
    return rendering;
}

int ScriptedAudioSystem::getPacketsDelivered() const
{
    const Guard guard (lock);
    return packetsDelivered;
}

int64_t ScriptedAudioSystem::getSilentFramesRendered() const
{
    const Guard guard (lock);
    return silentFramesRendered;
}

int ScriptedAudioSystem::getCaptureStarts() const
{
    const Guard guard (lock);
    return captureStarts;
}

} // namespace platform
