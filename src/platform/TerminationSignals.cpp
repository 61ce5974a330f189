#include "platform/TerminationSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform
{

namespace
{
// A lock-free atomic and a write to a pipe are all a signal handler may do.
std::atomic<bool> requested { false };
static_assert (std::atomic<bool>::is_always_lock_free);

// The pipe that wakes whoever waits for a request: its reading and its writing end.
int wakeRead = -1, wakeWrite = -1;

extern "C" void onTerminationSignal (int)
{
    requested.store (true);

    if (wakeWrite >= 0)
    {
        // The interrupted code may look at errno right after the handler.
        const auto savedErrno = errno;
        [[maybe_unused]] const auto written = ::write (wakeWrite, "", 1);
        errno = savedErrno;
    }
}
} // namespace

void TerminationSignals::install()
{
    // Both ends never block: a full pipe already holds a wake-up, and reading stops at its end.
    if (wakeRead < 0)
    {
        int ends[2] = { -1, -1 };

        if (::pipe2 (ends, O_NONBLOCK | O_CLOEXEC) == 0)
        {
            wakeRead = ends[0];
            wakeWrite = ends[1];
        }
    }

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;

    sigaction (SIGTERM, &action, nullptr);
    sigaction (SIGHUP, &action, nullptr);
}

bool TerminationSignals::takeRequest() noexcept
{
    if (wakeRead >= 0)
    {
        char drained[64];

        while (::read (wakeRead, drained, sizeof (drained)) > 0)
        {
        }
    }

    return requested.exchange (false);
}

int TerminationSignals::getWakeDescriptor() noexcept
{
    return wakeRead;
}

} // namespace platform
