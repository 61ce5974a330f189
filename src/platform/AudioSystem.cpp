/*
 * Supplies the default packet wait: a plain sleep of the requested time.
 */
#include "platform/AudioSystem.h"

#include "platform/NativeThread.h"

namespace platform
{

void CaptureService::waitForPacket (int sleepMilliseconds)
{
    NativeThread::sleep (sleepMilliseconds);
}

} // namespace platform
