#include "support/SincTruePeak.h"

#include <array>
#include <cmath>
#include <vector>

namespace testaudio
{
namespace
{
constexpr int factor = 32;

/** weights[k][p]: the weight of the sample k places back from the newest under the kernel, for
    the point p / factor of a sample after the kernel's centre. Sample-major, so that one pass
    over the samples feeds every point at once.
*/
struct Kernel
{
    Kernel (int spanToUse, double beta)
        : span (spanToUse), weights ((size_t) spanToUse)
    {
        constexpr double pi = 3.14159265358979323846;
        const int half = span / 2;

        for (int k = 0; k < span; ++k)
        {
            for (int p = 0; p < factor; ++p)
            {
                const double u = (double) (half - k) - (double) p / factor;
                const double sinc = std::abs (u) < 1.0e-12 ? 1.0 : std::sin (pi * u) / (pi * u);
                const double r = u / (half + 1.0);
                weights[(size_t) k][(size_t) p] = sinc * std::cyl_bessel_i (0.0, beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / std::cyl_bessel_i (0.0, beta);
            }
        }
    }

    /** The highest point in the sample after the centre of a kernel whose newest sample is at
        end in padded (which holds at least span samples before end).
    */
    double highestAfterCentre (const std::vector<double>& padded, size_t end) const
    {
        std::array<double, factor> sum {};

        for (int k = 0; k < span; ++k)
        {
            const double x = padded[end - (size_t) k];

            if (x != 0.0)
                for (int p = 0; p < factor; ++p)
                    sum[(size_t) p] += weights[(size_t) k][(size_t) p] * x;
        }

        double highest = 0.0;

        for (auto y : sum)
            highest = std::max (highest, std::abs (y));

        return highest;
    }

    int span;
    std::vector<std::array<double, factor>> weights;
};
} // namespace

double sincTruePeakDb (const juce::AudioBuffer<float>& audio)
{
    static const Kernel sweep (128, 10.0), fine (2048, 14.0);
    const int frames = audio.getNumSamples();
    const int margin = fine.span;

    // Silence before and after, so that the edges are reconstructed like the rest.
    std::vector<std::vector<double>> padded;
    std::vector<std::vector<double>> swept;
    double highestSwept = 0.0;

    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        padded.emplace_back ((size_t) (frames + 2 * margin), 0.0);

        for (int i = 0; i < frames; ++i)
            padded.back()[(size_t) (i + margin)] = audio.getSample (c, i);

        // swept[i]: the highest point in the sample after padded position i.
        swept.emplace_back ((size_t) (frames + 2 * margin), 0.0);

        for (int i = margin - sweep.span / 2; i < frames + margin + sweep.span / 2; ++i)
        {
            swept.back()[(size_t) i] = sweep.highestAfterCentre (padded.back(), (size_t) (i + sweep.span / 2));
            highestSwept = std::max (highestSwept, swept.back()[(size_t) i]);
        }
    }

    // The short kernel reads broadband material up to a few tenths of a dB low; 1.5 dB leaves
    // ample room. Only local highs need a second look, with their neighbours above it.
    const double threshold = highestSwept * std::pow (10.0, -1.5 / 20.0);
    double highest = 0.0;

    for (size_t c = 0; c < padded.size(); ++c)
    {
        const auto& s = swept[c];

        for (size_t i = 1; i + 1 < s.size(); ++i)
            if (s[i] >= threshold && s[i] >= s[i - 1] && s[i] >= s[i + 1])
                for (size_t j = i - 1; j <= i + 1; ++j)
                    if (s[j] >= threshold)
                        highest = std::max (highest, fine.highestAfterCentre (padded[c], j + (size_t) fine.span / 2));
    }

    return 20.0 * std::log10 (std::max (highest, 1.0e-10));
}
} // namespace testaudio
