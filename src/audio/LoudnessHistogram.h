#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** Everything the gated measurements need from "every loudness value since the reset",
    in memory and work that do not grow with the number of values.

    Values are loudness readings above the -70 LUFS absolute gate, each with the power (mean
    square) it came from. They are counted into bins of 0.004 LU from -70 to +20 LUFS (louder
    values share the top bin), and two Fenwick trees over the bins keep running counts and
    power sums, so that "everything above a threshold" and "the value at a rank" take a few
    dozen steps however long the meter has run.

    Inside a bin, up to ExactPerBin distinct values are held exactly with their counts and
    powers: a steady passage gives long runs of identical values, and those must fall on the
    right side of a gate that happens to land on them. Other values share the bin's pool,
    which keeps their count, power sum and span, and their counts in SubBins sub-bins; within
    a sub-bin they are taken as spread evenly. So a decision against a threshold is exact
    everywhere except among the pooled values of the sub-bin that holds it, and a value at a
    rank is off by less than a sub-bin when its rank is right.

    The sum of all powers is kept in arrival order, so the mean that the relative gates are
    taken from is exactly the one a plain list would give.
*/
template <int ExactPerBin, int SubBins>
struct LoudnessHistogram
{
    static constexpr double lowestLoudness = -70.0;
    static constexpr double binWidth = 0.004;
    static constexpr int numBins = 22500;   // -70 .. +20 LUFS
    static constexpr int exactPerBin = ExactPerBin;
    static constexpr int subBins = SubBins;

    LoudnessHistogram();

    /** Forgets every value; keeps the storage. */
    void clear() noexcept;

    /** Adds a value: its loudness (above -70) and the power it stands for. */
    void add (double loudness, double power) noexcept;

    bool isEmpty() const noexcept                { return numValues == 0; }
    int64_t size() const noexcept                { return numValues; }

    /** The sum of all powers added, summed in the order they were added. */
    double getTotalPower() const noexcept        { return totalPower; }

    struct Portion
    {
        double count = 0.0;
        double power = 0.0;
    };

    /** The number and the power sum of the values whose loudness is strictly above threshold. */
    Portion sumAbove (double threshold) const noexcept;

    /** The number of values whose loudness is strictly above threshold, as a whole number. */
    int64_t countAbove (double threshold) const noexcept;

    /** The loudness of the value at a zero-based rank of all values sorted ascending. */
    double valueAtRank (int64_t rank) const noexcept;

    /** The bin that holds a loudness; louder than the range goes to the top bin. */
    static int binOf (double loudness) noexcept;

    /** The sub-bin, 0 .. subBins - 1, of a loudness inside the given bin. */
    static int subBinOf (int bin, double loudness) noexcept;

    //==============================================================================
    struct Bin
    {
        double exactValue[exactPerBin] {};
        double exactPower[exactPerBin] {};
        int64_t exactCount[exactPerBin] {};   // 0: the slot is free

        int64_t poolCount = 0;
        double poolPower = 0.0;
        double poolLowest = 0.0, poolHighest = 0.0;
        uint32_t poolSubCounts[subBins] {};

        Portion above (int bin, double threshold) const noexcept;
        double valueAtRank (int bin, int64_t rank) const noexcept;
        void addToPool (int bin, double loudness, double power, uint32_t count) noexcept;

        /** The pooled values of a sub-bin are taken as evenly spread over this span. */
        void getSubBinSpan (int bin, int sub, double& low, double& high) const noexcept;
        int64_t poolValuesBelow (int bin, double loudness) const noexcept;
        double poolValue (int bin, int64_t index) const noexcept;
    };

    struct Node                  // a Fenwick tree node: counts and powers of a run of bins
    {
        int64_t count = 0;
        double power = 0.0;
    };

    std::vector<Bin> bins;
    std::vector<Node> tree;      // 1-based
    int64_t numValues = 0;
    double totalPower = 0.0;

private:
    Portion sumBelow (int bin) const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessHistogram)
};

/** For the integrated loudness: sums above a gate. */
using GatedPowerHistogram = LoudnessHistogram<3, 8>;

/** For the loudness range: sums above a gate and values at ranks. */
using LoudnessRangeHistogram = LoudnessHistogram<16, 16>;
