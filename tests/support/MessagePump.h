#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace juce::detail
{
// The framework's own one-message step of its message loop (not in a public header). The modal
// loop functions that would wrap it are compiled out, and a test needs to run the loop for a while
// without ending it for good.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

/** How long a test waits for what happens without it (another thread, a sound server, a child
    process, the display): long enough for a busy machine, and for a sanitizer's build, where the
    program runs several times slower. A test that passes waits only as long as it must.
*/
#if defined (__SANITIZE_THREAD__) || defined (__SANITIZE_ADDRESS__)
constexpr int patientMs = 100000;
#else
constexpr int patientMs = 20000;
#endif

/** Runs the message loop on the calling (message) thread until done() says so or the time is up.
    Returns done()'s last answer.
*/
inline bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return done();

        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
    }

    return true;
}

/** Runs the message loop for the given time. */
inline void pumpMessagesFor (int milliseconds)
{
    pumpMessagesUntil ([] { return false; }, milliseconds);
}
