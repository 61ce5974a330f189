#pragma once

#include "recording/LimiterPeakDetector.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

/** The finishing job's look-ahead limiter: keeps every output sample, and the true peak as far
    as the detectors see it, at or below a ceiling.

    A wanted gain per frame comes from the sample peaks and the detectors' estimates of the peaks
    between the samples; its minimum over the window is smoothed by a moving average over the
    same window and applied with an instant attack and a slow release to the audio delayed by
    window - 1 frames, then clamped. Constant work per frame; nothing is allocated after prepare().

    PeakDetector is anything with process (float) -> float and clearHistory(), one per channel,
    whose estimate concerns the sample detectorLag frames before the one it was just given. The
    frames wait that long before they reach the rest of the limiter, so that every wanted gain
    belongs to the frame whose peak it answers: a gain that arrived late would come too late for
    part of the look-ahead, and a lone peak between samples would leave only partly reduced.
*/
template <typename PeakDetector, int detectorLag>
class BasicTruePeakLimiter final
{
public:
    BasicTruePeakLimiter() = default;
    ~BasicTruePeakLimiter() = default;

    /** Sizes and resets everything for a run at sampleRate with a ceiling of ceilingDb dBFS.
        Must be called once before the first frame.
    */
    void prepare (double sampleRate, double ceilingDb);

    /** Takes one stereo input frame and replaces it by the output frame of getLatency() frames
        earlier (zeros for the first getLatency() calls), gain-reduced and clamped.
    */
    void process (float& left, float& right) noexcept;

    int getWindow() const noexcept     { return window; }

    /** Frames from input to output: the look-ahead window less one, and the detectors' lag. */
    int getLatency() const noexcept    { return window - 1 + detectorLag; }
    float getCeiling() const noexcept  { return ceiling; }

private:
    struct Entry
    {
        int64_t index;
        float gain;
    };

    /** A double-ended queue allocated once, with room for window + 1 entries: between frames the
        monotonic queue holds at most window, and the new entry joins before the one that leaves
        the window is dropped. A standard deque would allocate as it grows and shrinks.
    */
    struct EntryQueue
    {
        void reset (int capacity);
        bool empty() const noexcept          { return size == 0; }
        Entry& front() noexcept              { return entries[(size_t) head]; }
        Entry& back() noexcept               { return entries[(size_t) ((head + size - 1) % capacity)]; }
        void popFront() noexcept             { head = (head + 1) % capacity; --size; }
        void popBack() noexcept              { --size; }
        void pushBack (Entry e) noexcept     { entries[(size_t) ((head + size) % capacity)] = e; ++size; }

        std::vector<Entry> entries;
        int capacity = 1, head = 0, size = 0;
    };

    int window = 240;
    float ceiling = 0.89f;
    float gain = 1.0f;
    float release = 0.0005f;
    std::vector<float> delayL, delayR;
    std::vector<float> minBuffer;
    int delayIndex = 0;
    int minIndex = 0;
    double minSum = 0.0;
    EntryQueue gainQueue;
    int64_t sampleCount = 0;
    PeakDetector truePeakL, truePeakR;
    std::array<float, detectorLag + 1> alignL {}, alignR {};   // the frames the detectors lag behind
    int alignIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BasicTruePeakLimiter)
};

//==============================================================================
// The definitions stay in the header, so that the benchmarks can plug in another detector.

template <typename PeakDetector, int detectorLag>
void BasicTruePeakLimiter<PeakDetector, detectorLag>::EntryQueue::reset (int newCapacity)
{
    capacity = std::max (1, newCapacity);
    entries.assign ((size_t) capacity, Entry { 0, 1.0f });
    head = 0;
    size = 0;
}

template <typename PeakDetector, int detectorLag>
void BasicTruePeakLimiter<PeakDetector, detectorLag>::prepare (double sampleRate, double ceilingDb)
{
    window = std::max (8, (int) std::round (sampleRate * 0.005));

    const float c = (float) ceilingDb;
    ceiling = c > -100.0f ? std::pow (10.0f, c * 0.05f) : 0.0f;

    // A one-pole rise with a 150 ms time constant.
    release = (float) (1.0 - std::exp (-1.0 / (sampleRate * 0.15)));

    delayL.assign ((size_t) window, 0.0f);
    delayR.assign ((size_t) window, 0.0f);
    minBuffer.assign ((size_t) window, 1.0f);
    minSum = (double) window;

    gain = 1.0f;
    delayIndex = 0;
    minIndex = 0;
    gainQueue.reset (window + 1);
    sampleCount = 0;

    truePeakL.clearHistory();
    truePeakR.clearHistory();
    alignL.fill (0.0f);
    alignR.fill (0.0f);
    alignIndex = 0;
}

template <typename PeakDetector, int detectorLag>
void BasicTruePeakLimiter<PeakDetector, detectorLag>::process (float& left, float& right) noexcept
{
    const float tpL = truePeakL.process (left);
    const float tpR = truePeakR.process (right);

    if constexpr (detectorLag > 0)
    {
        alignL[(size_t) alignIndex] = left;
        alignR[(size_t) alignIndex] = right;
        alignIndex = (alignIndex + 1) % (detectorLag + 1);
        left = alignL[(size_t) alignIndex];
        right = alignR[(size_t) alignIndex];
    }

    const float peak = std::max ({ std::fabs (left), std::fabs (right), tpL, tpR });

    const float wanted = peak > ceiling ? ceiling / peak : 1.0f;

    // Sliding minimum over this frame and the window - 1 before it. An older entry with the
    // same gain gives way to the newer one, which stays in the window longer.
    while (! gainQueue.empty() && gainQueue.back().gain >= wanted)
        gainQueue.popBack();

    gainQueue.pushBack ({ sampleCount, wanted });

    while (gainQueue.front().index <= sampleCount - window)
        gainQueue.popFront();

    const float minimum = gainQueue.front().gain;

    // Moving average of the minima: every minimum in the buffer covers the frame that leaves
    // the delay line now, so their mean never exceeds that frame's wanted gain.
    minSum += (double) (minimum - minBuffer[(size_t) minIndex]);
    minBuffer[(size_t) minIndex] = minimum;
    minIndex = (minIndex + 1) % window;
    const float mean = (float) (minSum / (double) window);

    if (gain > mean)
        gain = mean;
    else
        gain += (mean - gain) * release;

    delayL[(size_t) delayIndex] = left;
    delayR[(size_t) delayIndex] = right;
    delayIndex = (delayIndex + 1) % window;

    left = std::clamp (delayL[(size_t) delayIndex] * gain, -ceiling, ceiling);
    right = std::clamp (delayR[(size_t) delayIndex] * gain, -ceiling, ceiling);

    ++sampleCount;
}

/** The limiter of the finishing job, with its own fine detector: what it holds under the ceiling
    is what independent true-peak meters read in the file.
*/
using TruePeakLimiter = BasicTruePeakLimiter<LimiterPeakDetector, LimiterPeakDetector::lag>;

extern template class BasicTruePeakLimiter<LimiterPeakDetector, LimiterPeakDetector::lag>;
