/*
 * Keeps each held key in one of four slots, zero marking a free slot: a press takes a slot only
 * when its key has none, and a release frees it.
 */
#include "ui/KeyRepeatFilter.h"

#include <algorithm>

bool KeyRepeatFilter::press (juce::juce_wchar key) noexcept
{
    if (isHeld (key))
        return false;

    if (const auto free = std::find (held.begin(), held.end(), (juce::juce_wchar) 0); free != held.end())
        *free = key;
    else
        jassertfalse;   // only the four command keys come here

    return true;
}

void KeyRepeatFilter::release (juce::juce_wchar key) noexcept
{
    std::replace (held.begin(), held.end(), key, (juce::juce_wchar) 0);
}

bool KeyRepeatFilter::isHeld (juce::juce_wchar key) const noexcept
{
    // Zero is the free-slot marker, so a key of 0 is never taken as held.
    return key != 0 && std::find (held.begin(), held.end(), key) != held.end();
}
