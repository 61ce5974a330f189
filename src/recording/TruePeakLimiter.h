#pragma once

#include "audio/TruePeakDetector.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** The finishing job's look-ahead limiter: keeps every output sample, and the true peak as far
    as the detectors see it, at or below a ceiling.

    A wanted gain per frame comes from the sample peaks and the 4-times oversampled estimates;
    its minimum over the window is smoothed by a moving average over the same window and applied
    with an instant attack and a slow release to the audio delayed by window - 1 frames, then
    clamped. Constant work per frame; nothing is allocated after prepare().
*/
class TruePeakLimiter final
{
public:
    TruePeakLimiter() = default;
    ~TruePeakLimiter() = default;

    /** Sizes and resets everything for a run at sampleRate with a ceiling of ceilingDb dBFS.
        Must be called once before the first frame.
    */
    void prepare (double sampleRate, double ceilingDb);

    /** Takes one stereo input frame and replaces it by the output frame of window - 1 frames
        earlier (zeros for the first window - 1 calls), gain-reduced and clamped.
    */
    void process (float& left, float& right) noexcept;

    int getWindow() const noexcept     { return window; }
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
    TruePeakDetector truePeakL, truePeakR;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TruePeakLimiter)
};
