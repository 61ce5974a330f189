#pragma once

#include <cmath>

/** The finishing limiter's estimate of the peak between samples: 16-times oversampling in two
    steps, a long half-band interpolator to twice the rate, then 8 points between each pair of
    those samples through a short windowed sinc, plus a guard for the top of the band.

    The live meter's 4-phase, 12-tap interpolator is the one BS.1770 describes, and the meter
    keeps it; but it loses up to 2.4 dB between the samples near 20 kHz and barely sees what lies
    above, and a limiter that trusted it let files through above their ceiling as delivery meters
    read them. Here the first step spans 128 samples, so the band is reproduced within 0.02 dB up
    to 0.47 of the sample rate; at twice the rate the signal fills only half the band, which a
    kernel of 8 taps interpolates as accurately.

    Above about 0.46 of the rate no two meters agree: one cuts it off before half the rate, one
    lets it fade through, an ideal one keeps it whole, and where broadband material has energy
    there (noise, cymbals) their readings part by half a dB. So the estimate also counts the
    whole amplitude of that top band on top of what it reconstructs, and a file held under it
    stays under the ceiling whichever way a meter treats the band. Material without such energy
    is not affected.

    Last, the estimate is never below what the 4-times interpolator common in delivery meters
    reads (49 taps under a Hann window): its images leak through, so it reads broadband material
    near the top of the band, at 44.1 kHz especially, up to a few tenths of a dB above the signal,
    and a file must pass those meters too. One owner, one thread at a time.
*/
struct LimiterPeakDetector
{
    static constexpr int halfBandTaps = 128;   // input samples under the first step's kernel
    static constexpr int fineTaps = 8;         // samples at twice the rate under the second's
    static constexpr int finePhases = 8;
    static constexpr int commonTapsPerPhase = 13;   // the common meters' 49 taps, in 4 phases
    static constexpr int commonLag = 6;             // their points lie between 6 and 5 samples back

    /** The estimate concerns the sample this many places before the one just given. */
    static constexpr int lag = halfBandTaps / 2 + fineTaps / 4;

    LimiterPeakDetector() noexcept;

    /** Takes one input sample and returns the largest absolute value of the oversampled
        signal within one sample of the sample lag places back, on either side (never below 0).
    */
    inline float process (float sample) noexcept
    {
        // Each sample goes in twice, so that the last halfBandTaps of them always lie in one run.
        input[inputIndex] = sample;
        input[inputIndex + halfBandTaps] = sample;
        inputIndex = (inputIndex + 1) % halfBandTaps;
        const float* x = input + inputIndex;   // oldest first

        // The point halfway between the two middle samples. Eight partial sums, which the
        // compiler keeps in vector registers without having to reorder one long sum.
        float partial[8] = {};

        for (int k = 0; k < halfBandTaps; k += 8)
            for (int j = 0; j < 8; ++j)
                partial[j] += halfBand[k + j] * x[k + j];

        const float midpoint = sumOfEight (partial);

        // The top band's amplitude at the sample after the stretch below; the one at its start
        // came with the previous call. The band is narrow, so its envelope barely moves between.
        for (int j = 0; j < 8; ++j)
            partial[j] = 0.0f;

        for (int k = 0; k < halfBandTaps; k += 8)
            for (int j = 0; j < 8; ++j)
                partial[j] += topBand[k + j] * x[k + j];

        const float top = std::abs (sumOfEight (partial));
        const float guard = top > previousTop ? top : previousTop;
        previousTop = top;

        // Twice the rate: the older middle sample and the point after it join the short history.
        for (int k = 0; k < fineTaps; ++k)
            doubled[k] = doubled[k + 2];

        doubled[fineTaps] = x[halfBandTaps / 2 - 1];
        doubled[fineTaps + 1] = midpoint;

        // The stretch from the sample lag back to the next one, in two halves of 8 points: after
        // that sample (doubled[4], the fourth of doubled[1..8]) and after the point beyond it.
        float highest = 0.0f;

        for (int half = 0; half < 2; ++half)
        {
            const float* z = doubled + 1 + half;
            float sum[finePhases] = {};

            for (int k = 0; k < fineTaps; ++k)
                for (int q = 0; q < finePhases; ++q)
                    sum[q] += fine[k][q] * z[k];

            for (int q = 0; q < finePhases; ++q)
                highest = highest > std::abs (sum[q]) ? highest : std::abs (sum[q]);
        }

        highest += guard;

        // The common meters' reading, for the stretch it had reached lag - commonLag calls ago.
        commonHistory[commonIndex] = sample;
        commonHistory[commonIndex + commonTapsPerPhase] = sample;
        commonIndex = (commonIndex + 1) % commonTapsPerPhase;
        const float* c = commonHistory + commonIndex;   // oldest first
        float common = 0.0f;

        for (int p = 0; p < 4; ++p)
        {
            float y = 0.0f;

            for (int k = 0; k < commonTapsPerPhase; ++k)
                y += commonTaps[p][k] * c[k];

            common = common > std::abs (y) ? common : std::abs (y);
        }

        commonDelay[commonDelayIndex] = common;
        commonDelayIndex = (commonDelayIndex + 1) % commonDelayLength;
        highest = highest > commonDelay[commonDelayIndex] ? highest : commonDelay[commonDelayIndex];

        // The stretch before that sample came with the previous call.
        const float result = highest > previous ? highest : previous;
        previous = highest;
        return result;
    }

    /** Forgets the samples held, so that the next results depend only on new input. */
    void clearHistory() noexcept;

    static float sumOfEight (const float* v) noexcept
    {
        return ((v[0] + v[1]) + (v[2] + v[3])) + ((v[4] + v[5]) + (v[6] + v[7]));
    }

    alignas (32) float halfBand[halfBandTaps];        // weight of each held sample, oldest first, for the midpoint
    alignas (32) float topBand[halfBandTaps];         // weight of each held sample for the top band's value
    alignas (32) float fine[fineTaps][finePhases];    // fine[k][q]: weight of doubled-rate sample k for point q / 8
    alignas (32) float input[2 * halfBandTaps] = {};
    float doubled[fineTaps + 2] = {};                 // the signal at twice the rate, oldest first
    int inputIndex = 0;
    float previous = 0.0f;                            // the highest point of the stretch after the sample before
    float previousTop = 0.0f;                         // the top band's amplitude at the sample before

    static constexpr int commonDelayLength = lag - commonLag + 1;
    float commonTaps[4][commonTapsPerPhase] = {};     // commonTaps[p][k]: weight of held sample k, oldest first, for point p / 4
    float commonHistory[2 * commonTapsPerPhase] = {};
    int commonIndex = 0;
    float commonDelay[commonDelayLength] = {};        // their readings, waiting to line up with the stretch
    int commonDelayIndex = 0;
};
