#pragma once

#include <poll.h>
#include <pulse/mainloop-api.h>

#include <chrono>
#include <memory>
#include <vector>

namespace platform
{

/** An event loop for libpulse that only ever runs on the thread that owns it.

    libpulse's own loop lets any thread wake it, so whenever libpulse asks for work to be done
    soon (as it does for every piece of a captured fragment it hands back) it writes to a pipe
    and reads it back on the next pass: three system calls per fragment that a loop run by its
    only user never needs. Here work asked for inside a pass is simply done before the next
    wait. Not thread-safe: every call, and every libpulse call on a context made with getApi(),
    must come from one thread.
*/
class PulseEventLoop final
{
public:
    PulseEventLoop();

    /** The events that still exist are told they are destroyed. */
    ~PulseEventLoop();

    pa_mainloop_api* getApi() noexcept   { return &api; }

    /** Runs whatever is due, first waiting up to timeout for something to become due. False when
        the wait itself failed.
    */
    bool iterate (std::chrono::microseconds timeout);

    /** The number of events that exist, of all three kinds: for tests. */
    size_t getNumEvents() const noexcept;

private:
    friend struct PulseEventLoopCalls;

    void letGoOfDeadEvents();

    // libpulse names these events and leaves their making to the loop.
    pa_mainloop_api api {};
    std::vector<std::unique_ptr<pa_io_event>> ios;
    std::vector<std::unique_ptr<pa_time_event>> times;
    std::vector<std::unique_ptr<pa_defer_event>> defers;

    // A pass's descriptors and their events, kept so that a pass allocates nothing.
    std::vector<pollfd> pollSet;
    std::vector<pa_io_event*> polled;

    PulseEventLoop (const PulseEventLoop&) = delete;
    PulseEventLoop& operator= (const PulseEventLoop&) = delete;
};

} // namespace platform
