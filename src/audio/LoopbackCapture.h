#pragma once

#include "platform/AudioSystem.h"
#include "platform/NativeThread.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

/** Captures what the computer plays: a thread of its own records the default playback
    device in loopback, converts every packet to two float channels and hands each block to
    a callback, on that thread. While it captures it keeps a silent playback stream open on
    the same device, so the device keeps delivering when nothing else plays.

    A session that ends is followed by a new one on whatever device is then the default:
    300 ms later when a running capture ended, 1500 ms later when the set-up failed. The
    last failure's text stays readable for the interface.

    start, stop and the destructor belong to one thread at a time (the view's source thread,
    which stops the capture before the view is destroyed); the getters and the take functions
    are safe from any thread.
*/
class LoopbackCapture final
{
public:
    using Callback = void (*) (void* user, const float* left, const float* right, int frames);

    /** The record the capture thread shares with its owner. */
    struct State
    {
        Callback callback = nullptr;
        void* user = nullptr;
        std::unique_ptr<platform::NativeThread> thread;
        std::atomic<int> stop { 0 };
        std::atomic<int> started { 0 };
        double sampleRate = 48000.0;
        char16_t deviceName[256] = {};
        char error[256] = {};
        std::unique_ptr<float[]> bufferL, bufferR;
        int capacity = 0;

        platform::AudioSystem* system = nullptr;

        // Guards the texts and the rate, which the thread rewrites at every session while
        // the message thread may be reading them. Taken only outside the packet loop.
        juce::SpinLock textLock;

        // A thread that outlived the stop's wait. It still uses this record, so the record
        // is neither handed to a new thread nor freed until it has ended.
        std::unique_ptr<platform::NativeThread> lingering;

        // The rate of the blocks the callback is handed now. The thread sets it before the
        // first block of each session, so a callback can tell the rate of every block it gets.
        std::atomic<double> deliveringRate { 0.0 };

        // A session began capturing since the message thread last took it (takeNewSession).
        std::atomic<bool> newSession { false };

        // Interruptions between one session's last block and the next one's first, not yet
        // taken by the message thread (takeGaps). The time is added before the count.
        std::atomic<int> gaps { 0 };
        std::atomic<juce::int64> gapMicroseconds { 0 };

        // Frames the device captured that never reached a block, not yet taken (takeLostFrames).
        std::atomic<juce::int64> lostFrames { 0 };

        // Capture thread only: when the last block was handed on (millisecond counter), 0
        // before the first block of this thread.
        double lastBlockMs = 0.0;
    };

    /** Captures the machine's default playback device. */
    LoopbackCapture();

    /** Captures through the given system, which must outlive this object. */
    explicit LoopbackCapture (platform::AudioSystem& system);

    ~LoopbackCapture();

    /** Starts the capture thread and waits up to 1.5 s for it to start capturing or fail.
        True when a capture stream is running. On false the thread keeps trying.
    */
    bool start (Callback callback, void* user);

    /** Ends the capture thread, waiting up to 3000 ms for it. */
    void stop();

    juce::String getLastError() const;
    juce::String getDeviceName() const;
    double getSampleRate() const;

    /** The rate of the blocks being delivered now. For the block callback, which runs on the
        capture thread that sets it: lock-free, it tells the rate of the block in hand.
    */
    double getDeliveringRate() const noexcept;

    /** True once after the capture, on its own, began a new session (the device went away, the
        server restarted, the default output changed): its rate and name are then those of
        getSampleRate and getDeviceName. The session that start() waited for is not reported.
        Message thread.
    */
    bool takeNewSession() noexcept;

    /** The interruptions of the delivery between sessions since the last call: their number,
        and their length in all in seconds. Message thread.
    */
    int takeGaps (double& seconds) noexcept;

    /** Frames the device captured that the capture never got, at the delivering rate, since the
        last call: the sound server could not hold them while the thread was not reading. They
        are told before the first block that follows them is handed on, so the block callback can
        take them on the capture thread. Any thread; lock-free.
    */
    juce::int64 takeLostFrames() noexcept;

    static constexpr int startWaitSteps = 150;
    static constexpr int startWaitStepMs = 10;
    static constexpr int stopWaitMs = 3000;
    static constexpr int retryAfterEndMs = 300;
    static constexpr int retryAfterFailureMs = 1500;
    // How long the loop waits for a packet when none is ready, before it looks at its stop flag
    // and the silent stream again. Half a frame of the 60 Hz meter: where the system cannot end
    // the wait when a packet arrives, a block waits at most that long, and the thread wakes half
    // as often as it would at 4 ms, for packets that come in about 16 ms fragments anyway.
    static constexpr int idleSleepMs = 8;
    static constexpr int64_t bufferDuration = 2000000;   // 200 ms in units of 100 ns

    /** Turns one packet of the device's format into two float channels. floatPath tells how
        the format's samples are to be read (float or integer).
    */
    static void convertPacket (const platform::MixFormat& format, bool floatPath, const uint8_t* data,
                               uint32_t frames, uint32_t flags, float* left, float* right) noexcept;

private:
    static void threadMain (void* state);
    static bool runSession (State& state);

    std::unique_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopbackCapture)
};
