#include "platform/PulseEventLoop.h"

#include <poll.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

// libpulse declares these and leaves their contents to the loop that makes them. A freed event
// is only marked dead: libpulse frees events from inside their own callbacks, so they are let go
// of (and told so) once the pass is over.
namespace platform
{
template <typename Callback, typename Destroy>
struct PulseLoopEvent
{
    Callback callback;
    void* userdata;
    Destroy destroy = nullptr;
    bool dead = false;
};
} // namespace platform

struct pa_io_event : platform::PulseLoopEvent<pa_io_event_cb_t, pa_io_event_destroy_cb_t>
{
    int fd;
    pa_io_event_flags_t events;
};

struct pa_time_event : platform::PulseLoopEvent<pa_time_event_cb_t, pa_time_event_destroy_cb_t>
{
    bool enabled = false;
    int64_t dueUs = 0;   // wall-clock microseconds, as libpulse gives them to a loop not its own
};

struct pa_defer_event : platform::PulseLoopEvent<pa_defer_event_cb_t, pa_defer_event_destroy_cb_t>
{
    bool enabled = true;
};

namespace platform
{

namespace
{
int64_t toMicroseconds (const timeval& tv) noexcept
{
    return (int64_t) tv.tv_sec * 1000000 + (int64_t) tv.tv_usec;
}

timeval toTimeval (int64_t us) noexcept
{
    timeval tv {};
    tv.tv_sec = (time_t) (us / 1000000);
    tv.tv_usec = (suseconds_t) (us % 1000000);
    return tv;
}

int64_t wallClockNow() noexcept
{
    timeval tv {};
    gettimeofday (&tv, nullptr);
    return toMicroseconds (tv);
}

short toPollFlags (pa_io_event_flags_t flags) noexcept
{
    return (short) (((flags & PA_IO_EVENT_INPUT) != 0 ? POLLIN : 0)
                  | ((flags & PA_IO_EVENT_OUTPUT) != 0 ? POLLOUT : 0)
                  | ((flags & PA_IO_EVENT_HANGUP) != 0 ? POLLHUP : 0)
                  | ((flags & PA_IO_EVENT_ERROR) != 0 ? POLLERR : 0));
}

pa_io_event_flags_t fromPollFlags (short revents) noexcept
{
    return (pa_io_event_flags_t) (((revents & POLLIN) != 0 ? PA_IO_EVENT_INPUT : 0)
                                | ((revents & POLLOUT) != 0 ? PA_IO_EVENT_OUTPUT : 0)
                                | ((revents & POLLHUP) != 0 ? PA_IO_EVENT_HANGUP : 0)
                                | ((revents & POLLERR) != 0 ? PA_IO_EVENT_ERROR : 0));
}

/** Lets go of the dead events, telling each one's owner. An owner may make or free other
    events as it is told, so each is taken out of the list before.
*/
template <typename Event>
void collect (pa_mainloop_api* api, std::vector<std::unique_ptr<Event>>& events)
{
    for (size_t i = 0; i < events.size();)
    {
        if (! events[i]->dead)
        {
            ++i;
            continue;
        }

        const std::unique_ptr<Event> event = std::move (events[i]);
        events.erase (events.begin() + (std::ptrdiff_t) i);

        if (event->destroy != nullptr)
            event->destroy (api, event.get(), event->userdata);
    }
}

template <typename Event>
void markAllDead (std::vector<std::unique_ptr<Event>>& events)
{
    for (auto& e : events)
        e->dead = true;
}

PulseEventLoop& loopOf (pa_mainloop_api* api) noexcept
{
    return *static_cast<PulseEventLoop*> (api->userdata);
}

template <typename Event, typename Callback>
Event* addEvent (std::vector<std::unique_ptr<Event>>& events, Callback callback, void* userdata)
{
    auto e = std::make_unique<Event>();
    e->callback = callback;
    e->userdata = userdata;
    events.push_back (std::move (e));
    return events.back().get();
}
} // namespace

/** The table libpulse calls through. */
struct PulseEventLoopCalls
{
    static pa_io_event* ioNew (pa_mainloop_api* api, int fd, pa_io_event_flags_t events, pa_io_event_cb_t cb, void* user)
    {
        auto* e = addEvent (loopOf (api).ios, cb, user);
        e->fd = fd;
        e->events = events;
        return e;
    }

    static void ioEnable (pa_io_event* e, pa_io_event_flags_t events)             { e->events = events; }
    static void ioFree (pa_io_event* e)                                           { e->dead = true; }
    static void ioSetDestroy (pa_io_event* e, pa_io_event_destroy_cb_t cb)        { e->destroy = cb; }

    static pa_time_event* timeNew (pa_mainloop_api* api, const timeval* tv, pa_time_event_cb_t cb, void* user)
    {
        auto* e = addEvent (loopOf (api).times, cb, user);
        timeRestart (e, tv);
        return e;
    }

    static void timeRestart (pa_time_event* e, const timeval* tv)
    {
        // No time disables the event.
        e->enabled = tv != nullptr;
        e->dueUs = tv != nullptr ? toMicroseconds (*tv) : 0;
    }

    static void timeFree (pa_time_event* e)                                       { e->dead = true; }
    static void timeSetDestroy (pa_time_event* e, pa_time_event_destroy_cb_t cb)  { e->destroy = cb; }

    static pa_defer_event* deferNew (pa_mainloop_api* api, pa_defer_event_cb_t cb, void* user)
    {
        return addEvent (loopOf (api).defers, cb, user);
    }

    static void deferEnable (pa_defer_event* e, int enable)                       { e->enabled = enable != 0; }
    static void deferFree (pa_defer_event* e)                                     { e->dead = true; }
    static void deferSetDestroy (pa_defer_event* e, pa_defer_event_destroy_cb_t cb) { e->destroy = cb; }

    // Nothing runs this loop until told to quit.
    static void quit (pa_mainloop_api*, int) {}
};

//==============================================================================
PulseEventLoop::PulseEventLoop()
{
    using C = PulseEventLoopCalls;
    api = { this,
            &C::ioNew, &C::ioEnable, &C::ioFree, &C::ioSetDestroy,
            &C::timeNew, &C::timeRestart, &C::timeFree, &C::timeSetDestroy,
            &C::deferNew, &C::deferEnable, &C::deferFree, &C::deferSetDestroy,
            &C::quit };
}

PulseEventLoop::~PulseEventLoop()
{
    markAllDead (ios);
    markAllDead (times);
    markAllDead (defers);
    letGoOfDeadEvents();
}

void PulseEventLoop::letGoOfDeadEvents()
{
    collect (&api, ios);
    collect (&api, times);
    collect (&api, defers);
}

size_t PulseEventLoop::getNumEvents() const noexcept
{
    const auto live = [] (const auto& events)
    {
        return (size_t) std::count_if (events.begin(), events.end(), [] (const auto& e) { return ! e->dead; });
    };

    return live (ios) + live (times) + live (defers);
}

bool PulseEventLoop::iterate (std::chrono::microseconds timeout)
{
    // Work asked for soon comes first, and a pass that has some waits for nothing else: the
    // waiting events are looked at on the next pass. By index, as a callback may add events.
    bool deferredRan = false;

    for (size_t i = 0; i < defers.size(); ++i)
    {
        if (auto* e = defers[i].get(); ! e->dead && e->enabled)
        {
            e->callback (&api, e, e->userdata);
            deferredRan = true;
        }
    }

    if (deferredRan)
    {
        letGoOfDeadEvents();
        return true;
    }

    auto waitUs = std::max<int64_t> (0, timeout.count());
    const auto before = wallClockNow();

    for (const auto& e : times)
        if (! e->dead && e->enabled)
            waitUs = std::min (waitUs, std::max<int64_t> (0, e->dueUs - before));

    pollSet.clear();
    polled.clear();

    for (const auto& e : ios)
    {
        if (e->dead)
            continue;

        pollSet.push_back ({ e->fd, toPollFlags (e->events), 0 });
        polled.push_back (e.get());
    }

    const timespec wait { (time_t) (waitUs / 1000000), (long) (waitUs % 1000000) * 1000 };
    const auto ready = ppoll (pollSet.data(), (nfds_t) pollSet.size(), &wait, nullptr);

    if (ready < 0 && errno != EINTR)
        return false;

    // As libpulse's own loop does: the timers that are due, then the descriptors.
    const auto now = wallClockNow();

    for (size_t i = 0; i < times.size(); ++i)
    {
        auto* e = times[i].get();

        if (e->dead || ! e->enabled || e->dueUs > now)
            continue;

        e->enabled = false;
        const auto due = toTimeval (e->dueUs);
        e->callback (&api, e, &due, e->userdata);
    }

    for (size_t k = 0; ready > 0 && k < polled.size(); ++k)
    {
        auto* e = polled[k];

        if (pollSet[k].revents != 0 && ! e->dead)
            e->callback (&api, e, e->fd, fromPollFlags (pollSet[k].revents), e->userdata);
    }

    letGoOfDeadEvents();
    return true;
}

} // namespace platform
