#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** Tells the first press of a held key from the presses that the keyboard's auto-repeat adds.

    On X11 a held key repeats either as more presses without a release, or as release and press
    pairs that arrive together once the key has been down for the repeat delay; a press whose
    release was lost (sent to a window that has since gone) looks held for ever. So a key counts
    as held while presses keep coming, and a press right after the release of a key held longer
    than a tap is a repeat; a key that stays silent longer than any repeat delay is free again.

    Times are the millisecond counter's, compared by signed difference so its wrap does no harm.
*/
class KeyRepeatFilter final
{
public:
    /** Longer than any keyboard's delay before the first repeat. */
    static constexpr juce::uint32 heldForgetMs = 1000;

    /** Shorter than any two presses a hand makes, longer than the gap inside a repeat pair. */
    static constexpr juce::uint32 repeatPairMs = 30;

    /** Shorter than any keyboard's delay before the first repeat: a key released sooner was
        tapped, and a press right after it is a new one.
    */
    static constexpr juce::uint32 tapMs = 200;

    /** A press of the key at now; true when it begins a physical press, false for a repeat. */
    bool press (juce::juce_wchar key, juce::uint32 now) noexcept;

    /** The key is up at now. */
    void release (juce::juce_wchar key, juce::uint32 now) noexcept;

    /** Whether the key is taken as held. */
    bool isHeld (juce::juce_wchar key) const noexcept;

private:
    struct Key
    {
        juce::juce_wchar key = 0;
        bool down = false;
        bool released = false;
        juce::uint32 pressedAt = 0, lastPress = 0, releasedAt = 0;
    };

    Key& find (juce::juce_wchar key) noexcept;

    std::array<Key, 8> keys {};
};
