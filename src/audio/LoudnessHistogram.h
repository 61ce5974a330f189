#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** Everything the gated measurements need from "every loudness value since the reset",
    in memory and work that do not grow with the number of values.

    Values are loudness readings above the -70 LUFS absolute gate, each with its power
    (the mean square it came from). They are counted into bins of 0.002 LU from -70 to
    +20 LUFS (louder values share the top bin); each bin keeps its count, its power sum and
    its smallest and largest value, and two Fenwick trees keep running sums of the counts
    and powers so that "everything above a threshold" and "the value at a rank" cost a few
    dozen steps however long the meter has run.

    Decisions against a threshold are exact except inside the single bin that holds the
    threshold, and there only when the threshold lies between that bin's own smallest and
    largest value (bins of identical values, as steady tones give, stay exact). Such a bin
    is split in proportion to where the threshold falls, and a value at a rank is placed
    between its bin's smallest and largest value by its rank in the bin. Both estimates are
    off by less than a bin's width, a few thousandths of an LU.

    The sum of all powers is kept in arrival order, so the mean that the relative gates are
    taken from is the one a plain list would give.
*/
struct LoudnessHistogram
{
    static constexpr double lowestLoudness = -70.0;
    static constexpr double binWidth = 0.002;
    static constexpr int numBins = 45000;   // -70 .. +20 LUFS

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

    //==============================================================================
    std::vector<uint32_t> counts;
    std::vector<double> powers;
    std::vector<double> lowest, highest;       // smallest and largest loudness in each bin
    std::vector<int64_t> countTree;            // Fenwick trees over counts and powers, 1-based
    std::vector<double> powerTree;
    int64_t numValues = 0;
    double totalPower = 0.0;

private:
    int64_t countBelow (int bin) const noexcept;
    double powerBelow (int bin) const noexcept;

    /** How many of a bin's values lie strictly above threshold, as a real number;
        exact unless the threshold lies inside the bin's span.
    */
    double shareAbove (int bin, double threshold) const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessHistogram)
};
