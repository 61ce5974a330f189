#include "audio/TruePeakDetector.h"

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
