#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

/** Keeps one running instance of the program per user, and hands a second start over to it.

    The framework's own single-instance lock on this platform is one file for the whole machine
    (so a second user could not start the program at all), and its hand-over to the running
    instance does nothing. This takes both parts: a lock and a local socket, in a folder that only
    the user may enter. The running instance holds the lock and listens; a second start finds the
    lock taken and knocks.

    Nothing travels over the channel but the knock itself, so nothing that arrives is trusted or
    even read; a connection counts only when the peer runs as the same user.
*/
class SingleInstance final
{
public:
    /** name: a short plain-ASCII name for the channel, the same in every instance. */
    explicit SingleInstance (const juce::String& name);
    ~SingleInstance();

    enum class Claim
    {
        acquired,       // this is the user's only instance now
        heldElsewhere,  // another instance of the user runs (or is starting)
        unavailable     // no safe folder or lock; run without a single instance
    };

    /** Takes the user's instance lock, held until this object goes. */
    Claim claim();

    /** Knocks on the running instance's channel for up to timeoutMs, trying again while it is
        not yet listening (it may still be starting). True once it answered.
    */
    static bool handOver (const juce::String& name, int timeoutMs);

    /** Knocks on a running instance's channel and waits up to timeoutMs for it to answer.
        True when a running instance answered; false when none listens (or cannot be reached).
    */
    static bool notifyRunningInstance (const juce::String& name, int timeoutMs = 2000);

    /** Starts listening. Only the instance that holds the lock (see claim()) may do this, since it
        removes a socket left behind by an instance that died. Every knock of the
        same user calls onAnotherInstance later, on the message thread. False when the channel
        could not be opened; the program then runs without it.
    */
    bool startListening (std::function<void()> onAnotherInstance);

    /** Stops listening and removes the socket; knocks still on their way are dropped. */
    void stopListening();

    bool isListening() const noexcept;

    /** The socket's folder: <XDG_RUNTIME_DIR>/<name>, or <temp>/<name>-<uid> without a usable
        runtime folder. Created with access for the user only; empty when it cannot be made safe
        (another owner, wider access, a link).
    */
    static juce::File getChannelFolder (const juce::String& name);

private:
    class Listener;

    juce::String name;
    int lockFd = -1;
    std::unique_ptr<Listener> listener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SingleInstance)
};
