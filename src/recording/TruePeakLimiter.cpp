#include "recording/TruePeakLimiter.h"

#include <algorithm>
#include <cmath>

void TruePeakLimiter::EntryQueue::reset (int newCapacity)
{
    capacity = std::max (1, newCapacity);
    entries.assign ((size_t) capacity, Entry { 0, 1.0f });
    head = 0;
    size = 0;
}

void TruePeakLimiter::prepare (double sampleRate, double ceilingDb)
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
}

void TruePeakLimiter::process (float& left, float& right) noexcept
{
    const float tpL = truePeakL.process (left);
    const float tpR = truePeakR.process (right);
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
