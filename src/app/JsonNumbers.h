#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>

/** A JSON number as an int. The var conversion of a number outside the int range is undefined
    (or wraps around); a file saying "theme": 1e300 must still give a defined result, which the
    caller then clamps to what it accepts.
*/
inline int jsonToInt (const juce::var& value)
{
    constexpr auto lowest = (double) std::numeric_limits<int>::min();
    constexpr auto highest = (double) std::numeric_limits<int>::max();

    if (value.isDouble() || value.isInt64())
    {
        const auto d = static_cast<double> (value);
        return std::isnan (d) ? 0 : static_cast<int> (juce::jlimit (lowest, highest, d));
    }

    return static_cast<int> (value);
}
