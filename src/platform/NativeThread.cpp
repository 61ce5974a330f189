#include "platform/NativeThread.h"

#include <pthread.h>
#include <sched.h>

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
                                          function (argument);

                                          const std::lock_guard<std::mutex> lock (self->mutex);
                                          self->finished = true;
                                          self->ended.notify_all();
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
    // Well above ordinary threads but clear of the top of the range, so the system's own
    // real-time threads (the sound server's among them) still come first.
    const int lowest = sched_get_priority_min (SCHED_FIFO);
    const int highest = sched_get_priority_max (SCHED_FIFO);

    sched_param param {};
    param.sched_priority = juce::jmin (highest, lowest + (highest - lowest) / 2);

    pthread_setschedparam (thread.native_handle(), SCHED_FIFO, &param);
}

bool NativeThread::waitForExit (int milliseconds)
{
    std::unique_lock<std::mutex> lock (mutex);
    return ended.wait_for (lock, std::chrono::milliseconds (milliseconds), [this] { return finished; });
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
