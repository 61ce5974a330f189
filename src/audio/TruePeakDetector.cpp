#include "audio/TruePeakDetector.h"

#include <algorithm>

TruePeakDetector::TruePeakDetector() noexcept
{
    constexpr double pi = 3.14159265358979323846;
    constexpr int numTaps = numPhases * tapsPerPhase;

    for (int n = 0; n < numTaps; ++n)
    {
        const double x = ((double) n - 23.5) * 0.25;
        const double sinc = std::abs (x) < 1.0e-9 ? 1.0 : std::sin (pi * x) / (pi * x);

        // Blackman window over 47, not 48: the taps are used as they come out, unnormalised,
        // so the phase sums sit a little above 1 (1.00004 and 1.00022).
        const double w = 0.42 - 0.5 * std::cos (2.0 * pi * n / 47.0) + 0.08 * std::cos (4.0 * pi * n / 47.0);

        taps[n % numPhases][n / numPhases] = (float) (w * sinc);
    }
}

void TruePeakDetector::clearHistory() noexcept
{
    for (auto& h : history)
        h = 0.0f;
}

float TruePeakDetector::processBlock (const float* samples, int count) noexcept
{
    constexpr int held = tapsPerPhase - 1;
    constexpr int runLength = 64;

    // The 11 newest samples held, oldest first, then a run of new ones: the 12 inputs of each
    // output lie side by side, newest last.
    float window[held + runLength];

    for (int j = 0; j < held; ++j)
        window[j] = history[(writeIndex + 1 + j) % tapsPerPhase];

    float peak = 0.0f;

    for (int done = 0; done < count;)
    {
        const int n = std::min (runLength, count - done);
        std::copy (samples + done, samples + done + n, window + held);

        for (int p = 0; p < numPhases; ++p)
        {
            // Term by term from the newest input on, as process() adds them up.
            float y[runLength];
            std::fill (y, y + n, 0.0f);

            for (int k = 0; k < tapsPerPhase; ++k)
            {
                const float c = taps[p][k];
                const float* in = window + held - k;

                for (int i = 0; i < n; ++i)
                    y[i] += c * in[i];
            }

            // Not a NaN: like fmax, a comparison passes it over.
            for (int i = 0; i < n; ++i)
            {
                const float a = std::fabs (y[i]);
                peak = a > peak ? a : peak;
            }
        }

        std::copy (window + n, window + n + held, window);
        done += n;
    }

    // The last 12 samples go where process() would have put them.
    for (int i = std::max (0, count - tapsPerPhase); i < count; ++i)
        history[(writeIndex + i) % tapsPerPhase] = samples[i];

    writeIndex = (writeIndex + count % tapsPerPhase) % tapsPerPhase;
    return peak;
}
