#include "ui/KeyRepeatFilter.h"

namespace
{
bool within (juce::uint32 from, juce::uint32 now, juce::uint32 limit) noexcept
{
    const auto elapsed = (juce::int32) (now - from);
    return elapsed >= 0 && elapsed < (juce::int32) limit;
}
} // namespace

KeyRepeatFilter::Key& KeyRepeatFilter::find (juce::juce_wchar key) noexcept
{
    for (auto& k : keys)
        if (k.key == key)
            return k;

    // Only the view's few command keys come here; should more arrive, a key that is up makes room.
    for (auto& k : keys)
    {
        if (k.key == 0 || ! k.down)
        {
            k = {};
            k.key = key;
            return k;
        }
    }

    keys[0] = {};
    keys[0].key = key;
    return keys[0];
}

bool KeyRepeatFilter::press (juce::juce_wchar key, juce::uint32 now) noexcept
{
    auto& k = find (key);

    const bool repeat = (k.down && within (k.lastPress, now, heldForgetMs))
                     || (! k.down && k.released && within (k.releasedAt, now, repeatPairMs)
                         && ! within (k.pressedAt, k.releasedAt, tapMs));

    if (! repeat)
        k.pressedAt = now;

    k.down = true;
    k.released = false;
    k.lastPress = now;
    return ! repeat;
}

void KeyRepeatFilter::release (juce::juce_wchar key, juce::uint32 now) noexcept
{
    auto& k = find (key);

    if (! k.down)
        return;

    k.down = false;
    k.released = true;
    k.releasedAt = now;
}

bool KeyRepeatFilter::isHeld (juce::juce_wchar key) const noexcept
{
    for (const auto& k : keys)
        if (k.key == key)
            return k.down;

    return false;
}
