#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace platform
{

/** A thread handle that can be waited for with a time-out, and raised to real-time priority.

    Destroying the handle waits for the thread to end, so a thread never outlives what its
    owner handed it: an owner that gave up waiting keeps the handle until it may wait again.
*/
class NativeThread final
{
public:
    using Function = void (*) (void* argument);

    /** Starts the thread at once; null when the system refuses a new thread. */
    static std::unique_ptr<NativeThread> create (Function function, void* argument);

    ~NativeThread();

    /** Asks for real-time scheduling. A system that refuses it (no permission) leaves the
        thread at normal priority, which only costs latency, so nothing is reported.
    */
    void raiseToTimeCriticalPriority() noexcept;

    /** True when the thread has ended within the time. */
    bool waitForExit (int milliseconds);

    bool hasEnded();

    static void sleep (int milliseconds);

private:
    NativeThread() = default;

    std::thread thread;
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NativeThread)
};

} // namespace platform
