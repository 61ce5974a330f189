#pragma once

#include <cmath>

/** Estimates the peak between samples by 4-times oversampling: a 48-tap windowed-sinc
    interpolation filter split into 4 phases of 12 taps.

    The live analyser and the finishing limiter both use it, so that the meter and the
    finished file agree on what "true peak" means. One owner, one thread at a time.
*/
struct TruePeakDetector
{
    static constexpr int numPhases = 4;
    static constexpr int tapsPerPhase = 12;

    TruePeakDetector() noexcept;

    /** Takes one input sample and returns the largest absolute value of the oversampled
        signal around it (never below 0). The estimate lags the input by about six samples.
    */
    inline float process (float sample) noexcept
    {
        history[writeIndex] = sample;
        const int newest = writeIndex;
        writeIndex = (writeIndex + 1) % tapsPerPhase;

        float result = 0.0f;

        for (int p = 0; p < numPhases; ++p)
        {
            const float* t = taps[p];
            float y = 0.0f;
            int index = newest;

            // Newest sample first: s_0 is the one just stored, s_11 the oldest held.
            for (int k = 0; k < tapsPerPhase; ++k)
            {
                y += t[k] * history[index];
                index = (index == 0) ? tapsPerPhase - 1 : index - 1;
            }

            result = std::fmax (result, std::fabs (y));
        }

        return result;
    }

    /** The largest value that process() would return for each of these samples in turn (0 for
        none), leaving the detector as those calls would. The samples are taken in runs, so that
        each phase's sums are worked out for many samples at once, in the same order.
    */
    float processBlock (const float* samples, int count) noexcept;

    /** Forgets the samples held, so that the next results depend only on new input.
        writeIndex stays where it is: only the values matter.
    */
    void clearHistory() noexcept;

    float taps[numPhases][tapsPerPhase];   // phase-major: taps[p][k] is coefficient 4k + p
    float history[tapsPerPhase] = {};      // the last 12 input samples, circular
    int writeIndex = 0;                    // the slot the next sample goes into
};
