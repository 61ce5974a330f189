#include "platform/TerminationSignals.h"

#include <atomic>
#include <csignal>

namespace platform
{

namespace
{
// A lock-free atomic is all a signal handler may touch.
std::atomic<bool> requested { false };
static_assert (std::atomic<bool>::is_always_lock_free);

extern "C" void onTerminationSignal (int)
{
    requested.store (true);
}
} // namespace

void TerminationSignals::install()
{
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;

    sigaction (SIGTERM, &action, nullptr);
    sigaction (SIGHUP, &action, nullptr);
}

bool TerminationSignals::takeRequest() noexcept
{
    return requested.exchange (false);
}

} // namespace platform
