#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

/** The millisecond counter, for bracketing what sets an expiry. */
inline juce::uint32 msNow() noexcept
{
    return juce::Time::getMillisecondCounter();
}

/** An expiry that was set to a duration after some moment between before and after: however
    long the machine took in between, not a fixed margin around one reading of the clock.
*/
inline void expectExpiry (juce::uint32 expiry, juce::uint32 before, juce::uint32 after, juce::uint32 duration)
{
    EXPECT_GE ((juce::int32) (expiry - before), (juce::int32) duration) << "the expiry lies before the earliest it could";
    EXPECT_LE ((juce::int32) (expiry - after), (juce::int32) duration) << "the expiry lies after the latest it could";
}
