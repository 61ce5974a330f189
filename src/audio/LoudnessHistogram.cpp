#include "audio/LoudnessHistogram.h"

#include <algorithm>
#include <cmath>

//==============================================================================
template <int E, int S>
void LoudnessHistogram<E, S>::Bin::addToPool (int bin, double loudness, double power, uint32_t count) noexcept
{
    if (poolCount == 0)
    {
        poolLowest = loudness;
        poolHighest = loudness;
    }
    else
    {
        poolLowest = std::min (poolLowest, loudness);
        poolHighest = std::max (poolHighest, loudness);
    }

    poolCount += count;
    poolPower += power;
    poolSubCounts[subBinOf (bin, loudness)] += count;
}

template <int E, int S>
void LoudnessHistogram<E, S>::Bin::getSubBinSpan (int bin, int sub, double& low, double& high) const noexcept
{
    const double edge = lowestLoudness + (double) bin * binWidth;
    low = std::max (poolLowest, edge + binWidth * sub / subBins);
    high = sub == subBins - 1 ? poolHighest : std::min (poolHighest, edge + binWidth * (sub + 1) / subBins);
    high = std::max (low, high);
}

template <int E, int S>
typename LoudnessHistogram<E, S>::Portion LoudnessHistogram<E, S>::Bin::above (int bin, double threshold) const noexcept
{
    Portion result;

    for (int i = 0; i < exactPerBin; ++i)
    {
        if (exactCount[i] > 0 && exactValue[i] > threshold)
        {
            result.count += (double) exactCount[i];
            result.power += exactPower[i];
        }
    }

    if (poolCount == 0 || threshold >= poolHighest)
        return result;

    if (threshold < poolLowest)
    {
        result.count += (double) poolCount;
        result.power += poolPower;
        return result;
    }

    // The threshold lies inside the pool's span: its largest value is above, its smallest is
    // not; the sub-bins above the threshold's count whole, and within the threshold's own
    // sub-bin the values are taken as spread evenly.
    const int sub = subBinOf (bin, threshold);
    double share = 0.0;

    for (int k = sub + 1; k < subBins; ++k)
        share += (double) poolSubCounts[k];

    double low, high;
    getSubBinSpan (bin, sub, low, high);

    if (threshold < low)
        share += (double) poolSubCounts[sub];
    else if (threshold < high)
        share += (double) poolSubCounts[sub] * (high - threshold) / (high - low);

    const auto count = (double) poolCount;
    share = std::clamp (share, 1.0, count - 1.0);
    result.count += share;
    result.power += poolPower * share / count;
    return result;
}

template <int E, int S>
int64_t LoudnessHistogram<E, S>::Bin::poolValuesBelow (int bin, double loudness) const noexcept
{
    if (poolCount == 0 || loudness <= poolLowest)
        return 0;

    if (loudness > poolHighest)
        return poolCount;

    const int sub = subBinOf (bin, loudness);
    int64_t below = 0;

    for (int k = 0; k < sub; ++k)
        below += poolSubCounts[k];

    double low, high;
    getSubBinSpan (bin, sub, low, high);
    const auto inSub = (int64_t) poolSubCounts[sub];

    if (high > low && inSub > 0)
    {
        // Values stand at the middles of inSub equal steps over the span.
        const double position = (loudness - low) / (high - low) * (double) inSub - 0.5;
        below += std::clamp ((int64_t) std::ceil (position), (int64_t) 0, inSub);
    }
    else if (loudness > low)
    {
        below += inSub;
    }

    return std::min (below, poolCount);
}

template <int E, int S>
double LoudnessHistogram<E, S>::Bin::poolValue (int bin, int64_t index) const noexcept
{
    for (int k = 0; k < subBins; ++k)
    {
        const auto inSub = (int64_t) poolSubCounts[k];

        if (index < inSub)
        {
            double low, high;
            getSubBinSpan (bin, k, low, high);
            return low + (high - low) * ((double) index + 0.5) / (double) inSub;
        }

        index -= inSub;
    }

    return poolHighest;
}

template <int E, int S>
double LoudnessHistogram<E, S>::Bin::valueAtRank (int bin, int64_t rank) const noexcept
{
    // Exact values in ascending order, with the pooled values that fall between them.
    int order[exactPerBin];
    int numExact = 0;

    for (int i = 0; i < exactPerBin; ++i)
        if (exactCount[i] > 0)
            order[numExact++] = i;

    for (int n = 1; n < numExact; ++n)
        for (int m = n; m > 0 && exactValue[order[m]] < exactValue[order[m - 1]]; --m)
            std::swap (order[m], order[m - 1]);

    int64_t poolTaken = 0;

    for (int n = 0; n < numExact; ++n)
    {
        const int i = order[n];
        const int64_t poolBefore = std::max ((int64_t) 0, poolValuesBelow (bin, exactValue[i]) - poolTaken);

        if (rank < poolBefore)
            return poolValue (bin, poolTaken + rank);

        rank -= poolBefore;
        poolTaken += poolBefore;

        if (rank < exactCount[i])
            return exactValue[i];

        rank -= exactCount[i];
    }

    return poolValue (bin, std::min (poolTaken + rank, poolCount - 1));
}

//==============================================================================
template <int E, int S>
LoudnessHistogram<E, S>::LoudnessHistogram()
    : bins ((size_t) numBins),
      tree ((size_t) numBins + 1)
{
}

template <int E, int S>
void LoudnessHistogram<E, S>::clear() noexcept
{
    std::fill (bins.begin(), bins.end(), Bin {});
    std::fill (tree.begin(), tree.end(), Node {});
    numValues = 0;
    totalPower = 0.0;
}

template <int E, int S>
int LoudnessHistogram<E, S>::subBinOf (int bin, double loudness) noexcept
{
    const double position = ((loudness - lowestLoudness) / binWidth - (double) bin) * subBins;
    return (int) std::clamp (std::floor (position), 0.0, (double) (subBins - 1));
}

template <int E, int S>
int LoudnessHistogram<E, S>::binOf (double loudness) noexcept
{
    // Monotonic in the loudness, so a value in a lower bin than a threshold's is never
    // above it, and one in a higher bin always is.
    const double position = std::floor ((loudness - lowestLoudness) / binWidth);
    return (int) std::clamp (position, 0.0, (double) (numBins - 1));
}

template <int E, int S>
void LoudnessHistogram<E, S>::add (double loudness, double power) noexcept
{
    const int index = binOf (loudness);
    auto& bin = bins[(size_t) index];
    int slot = -1, smallest = 0;

    for (int i = 0; i < exactPerBin && slot < 0; ++i)
    {
        if (bin.exactCount[i] > 0 && bin.exactValue[i] == loudness)
            slot = i;
        else if (bin.exactCount[i] < bin.exactCount[smallest])
            smallest = i;
    }

    if (slot < 0 && bin.exactCount[smallest] <= 1)
    {
        // A free slot, or one holding a lone value, which then joins the pool: repeated
        // values keep their slots, and a value that starts a run gets one.
        slot = smallest;

        if (bin.exactCount[slot] > 0)
            bin.addToPool (index, bin.exactValue[slot], bin.exactPower[slot], (uint32_t) bin.exactCount[slot]);

        bin.exactValue[slot] = loudness;
        bin.exactPower[slot] = 0.0;
        bin.exactCount[slot] = 0;
    }

    if (slot >= 0)
    {
        ++bin.exactCount[slot];
        bin.exactPower[slot] += power;
    }
    else
    {
        bin.addToPool (index, loudness, power, 1);
    }

    for (int i = index + 1; i <= numBins; i += i & -i)
    {
        tree[(size_t) i].count += 1;
        tree[(size_t) i].power += power;
    }

    ++numValues;
    totalPower += power;
}

template <int E, int S>
typename LoudnessHistogram<E, S>::Portion LoudnessHistogram<E, S>::sumBelow (int bin) const noexcept
{
    Portion sum;

    for (int i = bin; i > 0; i -= i & -i)
    {
        sum.count += (double) tree[(size_t) i].count;
        sum.power += tree[(size_t) i].power;
    }

    return sum;
}

template <int E, int S>
typename LoudnessHistogram<E, S>::Portion LoudnessHistogram<E, S>::sumAbove (double threshold) const noexcept
{
    if (numValues == 0)
        return {};

    // A threshold below the range lands in bin 0, whose own values then decide exactly.
    const int bin = binOf (threshold);
    const auto upToBin = sumBelow (bin + 1);

    Portion result;
    result.count = (double) numValues - upToBin.count;
    // Values under a relative gate carry little power next to the total, so this
    // difference keeps its precision.
    result.power = std::max (0.0, totalPower - upToBin.power);

    const auto inBin = bins[(size_t) bin].above (bin, threshold);
    result.count += inBin.count;
    result.power += inBin.power;
    return result;
}

template <int E, int S>
int64_t LoudnessHistogram<E, S>::countAbove (double threshold) const noexcept
{
    return (int64_t) std::llround (sumAbove (threshold).count);
}

template <int E, int S>
double LoudnessHistogram<E, S>::valueAtRank (int64_t rank) const noexcept
{
    if (numValues == 0)
        return lowestLoudness;

    rank = std::clamp (rank, (int64_t) 0, numValues - 1);

    // Fenwick descent: the last position whose prefix count is still at or below the rank,
    // which is the number of bins before the one that holds it.
    int position = 0;
    int step = 1;

    while (step * 2 <= numBins)
        step *= 2;

    for (; step > 0; step /= 2)
    {
        const int next = position + step;

        if (next <= numBins && tree[(size_t) next].count <= rank)
        {
            position = next;
            rank -= tree[(size_t) next].count;
        }
    }

    return bins[(size_t) position].valueAtRank (position, rank);
}

// The integrated value only sums powers above a gate; the loudness range also reads values
// at ranks, where one value misplaced across the relative gate can move a sparse percentile,
// so it keeps more values exactly.
template struct LoudnessHistogram<3, 8>;
template struct LoudnessHistogram<16, 16>;
