#pragma once

#include "platform/AudioSystem.h"

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <vector>

namespace platform
{

/** A playback device made of a script, for tests: any mix format and name, packets queued
    by the test (silent, without data, in any sample layout), a failure at any step of the
    set-up, and a device that goes away or a service that stops while it is captured.

    Every call may come from the capture thread while the test scripts on its own thread, so
    the script is guarded by a lock; that is fine in a stand-in and would not be in a driver.
*/
class ScriptedAudioSystem final : public AudioSystem
{
public:
    enum class Step
    {
        createEnumerator,
        getDefaultEndpoint,
        getFriendlyName,
        activateCapture,
        getMixFormat,
        initialiseLoopback,
        getCaptureService,
        activateRender,
        initialiseRender,
        getRenderService,
        getRenderBufferSize,
        startCapture,
        startRender
    };

    struct Packet
    {
        std::vector<uint8_t> bytes;
        uint32_t frames = 0;
        uint32_t flags = 0;
        bool nullData = false;

        // Frames the device lost just before this packet.
        uint64_t lostBefore = 0;
    };

    ScriptedAudioSystem();

    Status createEnumerator (std::unique_ptr<DeviceEnumerator>& enumerator) override;

    // ---- the script ---------------------------------------------------------------------------
    void setFailing (Step step, bool fails = true);
    void setMixFormat (const MixFormat& format);
    void setFriendlyName (const std::u16string& name);

    /** Queued packets go to the capture stream that is running now, or to the next one. */
    void queuePacket (Packet packet);

    /** A float packet in the mix format's channel layout, built from per-channel samples. */
    static Packet makeFloatPacket (const std::vector<std::vector<float>>& channels);

    /** The running capture learns at its next call that its device is gone. */
    void invalidateDevice();

    /** The running capture learns at its next call that the service stopped. */
    void stopService();

    /** While hanging, the capture's next look for a packet does not come back. */
    void setHanging (bool shouldHang);

    // ---- what happened ------------------------------------------------------------------------
    /** Millisecond counter values at which each session began (enumerator created). */
    std::vector<double> getSessionStarts() const;

    bool isCapturing() const;
    bool isRendering() const;
    int getPacketsDelivered() const;
    int64_t getSilentFramesRendered() const;
    int getCaptureStarts() const;

    /** The render stream's buffer, in frames. */
    static constexpr uint32_t renderBufferFrames = 9600;

private:
    class Enumerator;
    class Endpoint;
    class Client;
    class Capture;
    class Render;

    bool fails (Step step) const;

    mutable std::mutex lock;
    std::condition_variable hangReleased;
    bool hanging = false;
    std::set<Step> failing;
    MixFormat mixFormat;
    std::u16string friendlyName;
    std::deque<Packet> packets;
    int generation = 0;        // a device change or service stop moves it on
    Status endReason = Status::ok;
    std::vector<double> sessionStarts;
    bool capturing = false;
    bool rendering = false;
    int packetsDelivered = 0;
    int captureStarts = 0;
    int64_t silentFramesRendered = 0;
    uint32_t renderPadding = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptedAudioSystem)
};

} // namespace platform
