/*
 * Checks PulseEventLoop, which offers libpulse's pa_mainloop_api table. Each test creates defer,
 * time or io events through getApi() and then drives single passes with iterate(timeout). Each
 * pass is timed on a steady clock to tell whether it blocked for its whole timeout or ended early.
 * A Journal, passed as every event's user pointer, records what the callbacks saw, in order. The
 * last test checks getNumEvents and when destroy callbacks run: after the pass for an event freed
 * inside its own callback, and when the loop is destroyed for the rest.
 */
#include "platform/PulseEventLoop.h"

#include <gtest/gtest.h>

#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace
{
using namespace std::chrono;
using platform::PulseEventLoop;

/** What the events' callbacks saw, in order. */
struct Journal
{
    // One entry per callback run, in the order they ran; tests compare the whole vector to check
    // count and order together.
    std::vector<std::string> entries;
    // Flags from the most recent io callback; it starts at PA_IO_EVENT_NULL, so an io callback
    // that never ran shows.
    pa_io_event_flags_t lastFlags = PA_IO_EVENT_NULL;
};

// Shared callback body: user must point at a Journal, which holds because every event here is
// created with &journal.
void note (void* user, const char* what)   { static_cast<Journal*> (user)->entries.emplace_back (what); }

// Time events take an absolute wall-clock time, so ms is added to gettimeofday's now in whole
// microseconds before splitting back; 1 s 999500 µs plus 1 ms gives 2000500 µs, that is { 2, 500
// }.
timeval wallClockIn (milliseconds ms)
{
    timeval tv {};
    gettimeofday (&tv, nullptr);
    const auto us = (long long) tv.tv_sec * 1000000 + tv.tv_usec + ms.count() * 1000;
    return { (time_t) (us / 1000000), (suseconds_t) (us % 1000000) };
}

/** How long one pass took, in milliseconds. */
double timedPass (PulseEventLoop& loop, milliseconds timeout)
{
    // A steady clock, so a wall-clock change during the pass cannot skew the measured duration.
    const auto start = steady_clock::now();
    EXPECT_TRUE (loop.iterate (timeout));
    return duration<double, std::milli> (steady_clock::now() - start).count();
}
} // namespace

TEST (PulseEventLoop, WorkAskedForSoonRunsAtOnceAndOnlyWhileEnabled)
{
    PulseEventLoop loop;
    auto* api = loop.getApi();
    Journal journal;

    // The deferred event starts enabled.
    auto* defer = api->defer_new (api, [] (pa_mainloop_api*, pa_defer_event*, void* user) { note (user, "defer"); }, &journal);

    // An enabled deferred event does not wait for the pass's timeout, and runs on each pass.
    EXPECT_LT (timedPass (loop, milliseconds (500)), 100.0);
    EXPECT_LT (timedPass (loop, milliseconds (500)), 100.0);
    EXPECT_EQ (journal.entries, (std::vector<std::string> { "defer", "defer" }));

    // Once disabled, the event no longer makes a pass return early, so the pass blocks for its 30
    // ms timeout; 25 leaves room for timer slack.
    api->defer_enable (defer, 0);
    EXPECT_GE (timedPass (loop, milliseconds (30)), 25.0);
    EXPECT_EQ (journal.entries.size(), 2u);
}

TEST (PulseEventLoop, ATimerFiresOnceWhenDueAndADescriptorWhenReady)
{
    PulseEventLoop loop;
    auto* api = loop.getApi();
    Journal journal;

    // Writing one byte to fds[1] makes fds[0] readable, which is what wakes the io event.
    int fds[2] = { -1, -1 };
    ASSERT_EQ (pipe (fds), 0);

    api->io_new (api, fds[0], PA_IO_EVENT_INPUT,
                 [] (pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t flags, void* user)
                 {
                     // The byte must be drained, else the descriptor stays readable and the
                     // callback fires again on later passes.
                     char c = 0;
                     EXPECT_EQ (read (fd, &c, 1), 1);
                     static_cast<Journal*> (user)->lastFlags = flags;
                     note (user, "read");
                 },
                 &journal);

    // Due 40 ms from now; the 30 ms lower bound below allows for clock granularity, and the 1000
    // ms upper bound shows the pass did not wait out its 2000 ms.
    const auto due = wallClockIn (milliseconds (40));
    api->time_new (api, &due, [] (pa_mainloop_api*, pa_time_event*, const timeval*, void* user) { note (user, "timer"); }, &journal);

    // The pass ends when the timer is due, well before its own timeout.
    const auto waited = timedPass (loop, milliseconds (2000));
    EXPECT_GE (waited, 30.0);
    EXPECT_LT (waited, 1000.0);
    EXPECT_EQ (journal.entries, (std::vector<std::string> { "timer" }));

    // Fired once: the next pass waits its whole timeout.
    EXPECT_GE (timedPass (loop, milliseconds (30)), 25.0);
    EXPECT_EQ (journal.entries.size(), 1u);

    // Written only after the timer is spent, so the io event alone can end this pass early.
    ASSERT_EQ (write (fds[1], "x", 1), 1);
    EXPECT_LT (timedPass (loop, milliseconds (2000)), 1000.0);
    EXPECT_EQ (journal.entries.back(), "read");
    EXPECT_EQ (journal.lastFlags, PA_IO_EVENT_INPUT);

    close (fds[0]);
    close (fds[1]);
}

TEST (PulseEventLoop, EventsFreedInTheirOwnCallbacksAreLetGoOfAfterThePassAndTheRestAtTheEnd)
{
    Journal journal;

    {
        PulseEventLoop loop;
        auto* api = loop.getApi();

        // A deferred event that frees itself as it runs, as libpulse's do.
        auto* once = api->defer_new (api,
                                     [] (pa_mainloop_api* a, pa_defer_event* e, void* user)
                                     {
                                         note (user, "once");
                                         // Freed while its own callback is still running; by the
                                         // time iterate returns, its destroy callback has run and
                                         // getNumEvents has dropped from 2 to 1.
                                         a->defer_free (e);
                                     },
                                     &journal);
        // A destroy callback receives the user pointer given at creation, so it writes to the same
        // journal.
        api->defer_set_destroy (once, [] (pa_mainloop_api*, pa_defer_event*, void* user) { note (user, "once destroyed"); });

        // Made with a null time, so it exists and is counted but is never armed.
        auto* idle = api->time_new (api, nullptr, [] (pa_mainloop_api*, pa_time_event*, const timeval*, void* user) { note (user, "idle"); }, &journal);
        api->time_set_destroy (idle, [] (pa_mainloop_api*, pa_time_event*, void* user) { note (user, "idle destroyed"); });

        EXPECT_EQ (loop.getNumEvents(), 2u);
        EXPECT_TRUE (loop.iterate (milliseconds (10)));
        EXPECT_EQ (loop.getNumEvents(), 1u);
        EXPECT_EQ (journal.entries, (std::vector<std::string> { "once", "once destroyed" }));

        // A timer made without a time never fires.
        EXPECT_TRUE (loop.iterate (milliseconds (10)));
        EXPECT_EQ (journal.entries.size(), 2u);
    }

    // The loop's scope ended at the brace above, and destroying the loop freed the idle timer and
    // ran its destroy callback; that is why journal is declared outside.
    EXPECT_EQ (journal.entries.back(), "idle destroyed");
}
