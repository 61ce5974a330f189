#include "support/SincTruePeak.h"

#include <array>
#include <cmath>
#include <vector>

namespace testaudio
{
namespace
{
constexpr int factor = 32;
constexpr int span = 128;   // input samples under the kernel
constexpr double beta = 10.0;

double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;

    for (int k = 1; k < 50; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }

    return sum;
}

/** kernel[k][p]: the weight of the sample k places back for the point p / factor of a sample
    after the centre. Sample-major, so that one pass over the samples feeds every phase at once.
*/
using Kernel = std::vector<std::array<double, factor>>;

Kernel makeKernel()
{
    constexpr double pi = 3.14159265358979323846;
    constexpr int half = span / 2;
    Kernel kernel ((size_t) span);

    for (int k = 0; k < span; ++k)
    {
        for (int p = 0; p < factor; ++p)
        {
            // Distance in samples from the point being reconstructed to the sample k back.
            const double u = (double) (half - k) - (double) p / factor;
            const double sinc = std::abs (u) < 1.0e-12 ? 1.0 : std::sin (pi * u) / (pi * u);
            const double r = u / (half + 1.0);
            const double window = std::abs (r) >= 1.0 ? 0.0 : besselI0 (beta * std::sqrt (1.0 - r * r)) / besselI0 (beta);
            kernel[(size_t) k][(size_t) p] = sinc * window;
        }
    }

    return kernel;
}
} // namespace

double sincTruePeakDb (const juce::AudioBuffer<float>& audio)
{
    static const Kernel kernel = makeKernel();
    const int frames = audio.getNumSamples();
    double highest = 0.0;

    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        // Silence before and after, so that the edges are reconstructed like the rest.
        std::vector<double> padded ((size_t) (frames + 2 * span), 0.0);

        for (int i = 0; i < frames; ++i)
            padded[(size_t) (i + span)] = audio.getSample (c, i);

        for (int end = span; end < frames + 2 * span; ++end)
        {
            std::array<double, factor> sum {};

            for (int k = 0; k < span; ++k)
            {
                const double x = padded[(size_t) (end - k)];

                if (x != 0.0)
                    for (int p = 0; p < factor; ++p)
                        sum[(size_t) p] += kernel[(size_t) k][(size_t) p] * x;
            }

            for (auto y : sum)
                highest = std::max (highest, std::abs (y));
        }
    }

    return 20.0 * std::log10 (std::max (highest, 1.0e-10));
}
} // namespace testaudio
