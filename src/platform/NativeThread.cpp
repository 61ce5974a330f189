#include "platform/NativeThread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <system_error>

namespace platform
{

std::unique_ptr<NativeThread> NativeThread::create (Function function, void* argument)
{
    std::unique_ptr<NativeThread> handle (new NativeThread());
    auto* self = handle.get();

    try
    {
        handle->thread = std::thread ([self, function, argument]
                                      {
                                          {
                                              const std::lock_guard<std::mutex> lock (self->mutex);
                                              self->systemId = gettid();
                                              self->changed.notify_all();
                                          }

                                          function (argument);

                                          const std::lock_guard<std::mutex> lock (self->mutex);
                                          self->finished = true;
                                          self->changed.notify_all();
                                      });
    }
    catch (const std::system_error&)
    {
        return nullptr;
    }

    return handle;
}

NativeThread::~NativeThread()
{
    if (thread.joinable())
        thread.join();
}

void NativeThread::raiseToTimeCriticalPriority() noexcept
{
    pid_t id = 0;

    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait_for (lock, std::chrono::seconds (1), [this] { return systemId != 0; });
        id = systemId;
    }

    if (id == 0)
        return;

    // The top of the time-shared range, where a time-critical thread sits above every ordinary
    // one, rather than a real-time class: on a virtual machine the real-time class made the
    // capture's wake-ups cost up to several times its own work, at times and for the same work.
    // The loopback's buffer holds far more than a thread of this priority ever waits.
    if (setpriority (PRIO_PROCESS, (id_t) id, -20) == 0)
        return;

    // Without the right to any priority, the process's limit says how far it may go.
    rlimit limit {};

    if (getrlimit (RLIMIT_NICE, &limit) == 0 && limit.rlim_cur > 20)
        setpriority (PRIO_PROCESS, (id_t) id, 20 - (int) juce::jmin<rlim_t> (limit.rlim_cur, 40));
}

bool NativeThread::waitForExit (int milliseconds)
{
    std::unique_lock<std::mutex> lock (mutex);
    return changed.wait_for (lock, std::chrono::milliseconds (milliseconds), [this] { return finished; });
}

bool NativeThread::hasEnded()
{
    const std::lock_guard<std::mutex> lock (mutex);
    return finished;
}

void NativeThread::sleep (int milliseconds)
{
    std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds));
}

} // namespace platform
