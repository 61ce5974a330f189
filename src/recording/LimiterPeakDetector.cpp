#include "recording/LimiterPeakDetector.h"

#include <algorithm>

namespace
{
constexpr double pi = 3.14159265358979323846;

double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;

    for (int k = 1; k < 60; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }

    return sum;
}

double sinc (double u)
{
    return std::abs (u) < 1.0e-12 ? 1.0 : std::sin (pi * u) / (pi * u);
}

/** Kaiser's window at r, from -1 to 1 across it. */
double kaiser (double r, double beta)
{
    return std::abs (r) >= 1.0 ? 0.0 : besselI0 (beta * std::sqrt (1.0 - r * r)) / besselI0 (beta);
}

/** A sinc at distance u (in samples) under a Kaiser window reaching to +-halfWidth. */
double windowedSinc (double u, double halfWidth, double beta)
{
    return sinc (u) * kaiser (u / halfWidth, beta);
}
} // namespace

LimiterPeakDetector::LimiterPeakDetector() noexcept
{
    // Half band: the midpoint between the two middle samples held. A steep window (beta 8) keeps
    // the pass band flat right up to where it must fall off at half the sample rate.
    constexpr int middle = halfBandTaps / 2;
    double weights[halfBandTaps];
    double sum = 0.0;

    for (int k = 0; k < halfBandTaps; ++k)
    {
        weights[k] = windowedSinc ((double) (middle - k) - 0.5, (double) middle, 8.0);
        sum += weights[k];
    }

    // Every interpolated point passes a constant level unchanged, so that a steady signal is
    // held exactly at the ceiling rather than a hair above or below it.
    for (int k = 0; k < halfBandTaps; ++k)
        halfBand[k] = (float) (weights[k] / sum);

    // The top band: the samples around the one after the stretch (lag - 1 back) through a high
    // pass that keeps the last 0.03 of the rate below its half: a low pass of that width moved up
    // to half the rate by alternating its signs. Unity gain at half the rate; its window lets the
    // edge fall off gently from about 0.46 of the rate, where the meters begin to differ.
    constexpr int topCentre = halfBandTaps - lag;
    constexpr int topReach = 60;
    double lowPass[halfBandTaps] = {};
    double lowSum = 0.0;

    for (int k = topCentre - topReach; k <= topCentre + topReach; ++k)
    {
        const int m = k - topCentre;
        lowPass[k] = sinc (0.06 * m) * kaiser (m / (topReach + 1.0), 6.0);
        lowSum += lowPass[k];
    }

    for (int k = 0; k < halfBandTaps; ++k)
        topBand[k] = (float) (((k - topCentre) % 2 == 0 ? 1.0 : -1.0) * lowPass[k] / lowSum);

    // The common meters' interpolator: a sinc at a quarter of the 4-times rate under a Hann
    // window of 49 taps, its centre 6 samples back. Output p of each input sample takes the taps
    // n with n mod 4 = p, tap n weighing the sample n div 4 back. Used as it comes, unnormalised.
    for (int n = 0; n < 4 * (commonTapsPerPhase - 1) + 1; ++n)
    {
        const double hann = 0.5 * (1.0 - std::cos (2.0 * pi * n / (4.0 * (commonTapsPerPhase - 1))));
        commonTaps[n % 4][commonTapsPerPhase - 1 - n / 4] = (float) (sinc ((n - 4.0 * commonLag) / 4.0) * hann);
    }

    // At twice the rate the signal fills only the lower half of the band, so 8 taps reach the
    // same accuracy; the point q / 8 after the fourth of the eight samples.
    for (int q = 0; q < finePhases; ++q)
    {
        double phase[fineTaps];
        double phaseSum = 0.0;

        for (int k = 0; k < fineTaps; ++k)
        {
            phase[k] = windowedSinc ((double) (fineTaps / 2 - 1 - k) + (double) q / finePhases, fineTaps / 2.0, 6.0);
            phaseSum += phase[k];
        }

        for (int k = 0; k < fineTaps; ++k)
            fine[k][q] = (float) (phase[k] / phaseSum);
    }
}

void LimiterPeakDetector::clearHistory() noexcept
{
    for (auto& x : input)
        x = 0.0f;

    for (auto& z : doubled)
        z = 0.0f;

    previous = 0.0f;
    previousTop = 0.0f;

    for (auto& h : commonHistory)
        h = 0.0f;

    for (auto& d : commonDelay)
        d = 0.0f;
}
