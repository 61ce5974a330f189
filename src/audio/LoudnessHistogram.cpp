#include "audio/LoudnessHistogram.h"

#include <algorithm>
#include <cmath>

LoudnessHistogram::LoudnessHistogram()
    : counts ((size_t) numBins),
      powers ((size_t) numBins),
      lowest ((size_t) numBins),
      highest ((size_t) numBins),
      countTree ((size_t) numBins + 1),
      powerTree ((size_t) numBins + 1)
{
    clear();
}

void LoudnessHistogram::clear() noexcept
{
    std::fill (counts.begin(), counts.end(), 0u);
    std::fill (powers.begin(), powers.end(), 0.0);
    std::fill (countTree.begin(), countTree.end(), (int64_t) 0);
    std::fill (powerTree.begin(), powerTree.end(), 0.0);
    // lowest and highest are only read for bins that hold values; add() sets them first.
    numValues = 0;
    totalPower = 0.0;
}

int LoudnessHistogram::binOf (double loudness) noexcept
{
    // Monotonic in the loudness, so a value in a lower bin than a threshold's is never
    // above it, and one in a higher bin always is.
    const double position = std::floor ((loudness - lowestLoudness) / binWidth);
    return (int) std::clamp (position, 0.0, (double) (numBins - 1));
}

void LoudnessHistogram::add (double loudness, double power) noexcept
{
    const int bin = binOf (loudness);
    const auto index = (size_t) bin;

    if (counts[index] == 0)
    {
        lowest[index] = loudness;
        highest[index] = loudness;
    }
    else
    {
        lowest[index] = std::min (lowest[index], loudness);
        highest[index] = std::max (highest[index], loudness);
    }

    ++counts[index];
    powers[index] += power;

    for (int i = bin + 1; i <= numBins; i += i & -i)
    {
        countTree[(size_t) i] += 1;
        powerTree[(size_t) i] += power;
    }

    ++numValues;
    totalPower += power;
}

int64_t LoudnessHistogram::countBelow (int bin) const noexcept
{
    int64_t sum = 0;

    for (int i = bin; i > 0; i -= i & -i)
        sum += countTree[(size_t) i];

    return sum;
}

double LoudnessHistogram::powerBelow (int bin) const noexcept
{
    double sum = 0.0;

    for (int i = bin; i > 0; i -= i & -i)
        sum += powerTree[(size_t) i];

    return sum;
}

double LoudnessHistogram::shareAbove (int bin, double threshold) const noexcept
{
    const auto index = (size_t) bin;
    const double count = (double) counts[index];

    if (count == 0.0 || threshold < lowest[index])
        return count;

    if (threshold >= highest[index])
        return 0.0;

    // The threshold lies inside this bin's span: at least the largest value is above it and
    // at least the smallest is not; in between, assume the values spread evenly.
    const double fraction = (highest[index] - threshold) / (highest[index] - lowest[index]);
    return std::clamp (fraction * count, 1.0, count - 1.0);
}

LoudnessHistogram::Portion LoudnessHistogram::sumAbove (double threshold) const noexcept
{
    if (numValues == 0)
        return {};

    const int bin = binOf (threshold);

    // Everything is above a threshold below the range (binOf clamps it into bin 0, whose
    // own span then decides exactly).
    const int64_t countUpToBin = countBelow (bin + 1);
    const double powerUpToBin = powerBelow (bin + 1);

    Portion above;
    above.count = (double) (numValues - countUpToBin);
    // Values under a relative gate carry little power next to the total, so this
    // difference keeps its precision.
    above.power = std::max (0.0, totalPower - powerUpToBin);

    const auto index = (size_t) bin;
    const double share = shareAbove (bin, threshold);

    if (share > 0.0)
    {
        above.count += share;
        above.power += powers[index] * (share / (double) counts[index]);
    }

    return above;
}

int64_t LoudnessHistogram::countAbove (double threshold) const noexcept
{
    if (numValues == 0)
        return 0;

    const int bin = binOf (threshold);
    const int64_t countUpToBin = countBelow (bin + 1);
    return numValues - countUpToBin + (int64_t) std::llround (shareAbove (bin, threshold));
}

double LoudnessHistogram::valueAtRank (int64_t rank) const noexcept
{
    if (numValues == 0)
        return lowestLoudness;

    rank = std::clamp (rank, (int64_t) 0, numValues - 1);

    // Fenwick descent: the last position whose prefix count is still at or below the rank.
    int position = 0;
    int64_t remaining = rank;
    int step = 1;

    while (step * 2 <= numBins)
        step *= 2;

    for (; step > 0; step /= 2)
    {
        const int next = position + step;

        if (next <= numBins && countTree[(size_t) next] <= remaining)
        {
            position = next;
            remaining -= countTree[(size_t) next];
        }
    }

    // position is the number of bins before the one that holds the rank.
    const auto index = (size_t) position;
    const auto count = (int64_t) counts[index];

    if (count <= 1 || highest[index] <= lowest[index])
        return lowest[index];

    return lowest[index] + (highest[index] - lowest[index]) * (double) remaining / (double) (count - 1);
}
