#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

/** Hands a second start of the program over to the one already running.

    The framework keeps a single instance with a lock, but its hand-over to the running instance
    does nothing on this platform. This channel fills the gap: the running instance listens on a
    local socket in a folder that only its user may enter, and a second start knocks on it.

    Nothing travels over the channel but the knock itself, so nothing that arrives is trusted or
    even read; a connection counts only when the peer runs as the same user.
*/
class SingleInstance final
{
public:
    /** name: a short plain-ASCII name for the channel, the same in every instance. */
    explicit SingleInstance (const juce::String& name);
    ~SingleInstance();

    /** Knocks on a running instance's channel and waits up to timeoutMs for it to answer.
        True when a running instance answered; false when none listens (or cannot be reached).
    */
    static bool notifyRunningInstance (const juce::String& name, int timeoutMs = 2000);

    /** Starts listening. Only the instance that holds the program's single-instance lock may do
        this, since it removes a socket left behind by an instance that died. Every knock of the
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
    std::unique_ptr<Listener> listener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SingleInstance)
};
