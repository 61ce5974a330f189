#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** Tells the first press of a held key from the presses that the keyboard's auto-repeat adds.

    A held key repeats as more presses; the display sends its release only when the key really
    goes up (the view asks for that, see DetectableAutoRepeat). So a press counts only when the
    key was up before it. Nothing here looks at the clock: the message thread may handle a key's
    events long after they happened (a stall queues them), and only their order still tells a
    repeat from a new press.

    A release can miss the view (it went to another window, or to a native window that has since
    been replaced): the framework's own key state, which follows every key event it handles and
    the keyboard's state whenever one of our windows gets the focus, then tells that the key is
    up, and releaseKeysUp() lets go of it.
*/
class KeyRepeatFilter final
{
public:
    /** A press of the key; true when it begins a physical press, false for a repeat. */
    bool press (juce::juce_wchar key) noexcept;

    /** The key is up. */
    void release (juce::juce_wchar key) noexcept;

    /** Lets go of every held key for which isDown (key) is false. */
    template <typename IsDown>
    void releaseKeysUp (IsDown&& isDown)
    {
        for (auto& key : held)
            if (key != 0 && ! isDown (key))
                key = 0;
    }

    /** Whether the key is taken as held. */
    bool isHeld (juce::juce_wchar key) const noexcept;

private:
    // One place for each of the view's four command keys.
    std::array<juce::juce_wchar, 4> held {};
};
