#include "platform/NativeThread.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>

namespace
{
/** What the thread saw of itself once raised, and when to end. */
struct Probe
{
    std::atomic<bool> raised { false }, measured { false };
    std::atomic<int> nice { 99 }, policy { -1 };

    static void run (void* argument)
    {
        auto& probe = *static_cast<Probe*> (argument);

        while (! probe.raised.load())
            platform::NativeThread::sleep (1);

        probe.nice = getpriority (PRIO_PROCESS, 0);
        probe.policy = sched_getscheduler (0);
        probe.measured = true;
    }
};
} // namespace

// The capture thread is raised by the thread that starts it: the raise must reach the new thread,
// not the caller, and keep it out of the real-time classes, whose wake-ups cost a virtual machine
// several times the capture's own work.
TEST (NativeThread, TimeCriticalPriorityReachesTheNewThreadOnly)
{
    const auto callerNice = getpriority (PRIO_PROCESS, 0);
    rlimit limit {};
    ASSERT_EQ (getrlimit (RLIMIT_NICE, &limit), 0);

    // The strongest nice value this process may take: -20 with the right to it, else what the
    // limit allows, else none below the caller's.
    const bool mayRaise = geteuid() == 0 || (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur > (rlim_t) (20 - callerNice));

    Probe probe;
    auto thread = platform::NativeThread::create (&Probe::run, &probe);
    ASSERT_NE (thread, nullptr);

    thread->raiseToTimeCriticalPriority();
    probe.raised = true;
    ASSERT_TRUE (thread->waitForExit (5000));

    EXPECT_EQ (probe.policy.load(), SCHED_OTHER);
    EXPECT_EQ (getpriority (PRIO_PROCESS, 0), callerNice) << "the caller's own priority changed";
    EXPECT_EQ (sched_getscheduler (0), SCHED_OTHER);

    if (mayRaise)
        EXPECT_LT (probe.nice.load(), callerNice);
    else
        EXPECT_EQ (probe.nice.load(), callerNice);
}
