#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace platform
{

/** A thread handle that can be waited for with a time-out, and raised to the highest priority
    of the time-shared threads.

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

    /** Gives the thread the strongest time-shared priority (nice value) the process may set,
        above every ordinary thread but in no real-time class. A system that refuses it leaves
        the thread at normal priority, which only costs latency, so nothing is reported.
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
    std::condition_variable changed;   // the thread has started or ended
    pid_t systemId = 0;                // the system's id of the running thread, once it has started
    bool finished = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NativeThread)
};

} // namespace platform
