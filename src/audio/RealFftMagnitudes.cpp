#include "audio/RealFftMagnitudes.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

RealFftMagnitudes::RealFftMagnitudes (int order)
    : size (1 << order),
      halfSizeFft (std::make_unique<juce::dsp::FFT> (order - 1)),
      packed ((size_t) size / 2),
      spectrum ((size_t) size / 2),
      twiddles ((size_t) size / 2)
{
    // exp (-2 pi i k / size), computed in double so that the table adds no error of its own.
    for (size_t k = 0; k < twiddles.size(); ++k)
    {
        const auto angle = -2.0 * 3.14159265358979323846 * (double) k / (double) size;
        twiddles[k] = { (float) std::cos (angle), (float) std::sin (angle) };
    }
}

RealFftMagnitudes::~RealFftMagnitudes() = default;

void RealFftMagnitudes::perform (const float* samples, float* magnitudes) noexcept
{
    const auto half = size / 2;

    for (int m = 0; m < half; ++m)
        packed[(size_t) m] = { samples[2 * m], samples[2 * m + 1] };

    halfSizeFft->perform (packed.data(), spectrum.data(), false);

    // With Z the transform of z[m] = x[2m] + i x[2m + 1], the even samples' spectrum is
    // (Z[k] + conj Z[-k]) / 2, the odd samples' is (Z[k] - conj Z[-k]) / 2i, and
    // X[k] = even[k] + exp (-2 pi i k / size) odd[k].
    for (int k = 0; k < half; ++k)
    {
        const auto z = spectrum[(size_t) k];
        const auto mirror = std::conj (spectrum[(size_t) ((half - k) & (half - 1))]);
        const auto even = (z + mirror) * 0.5f;
        const auto oddTimesTwoI = z - mirror;
        // odd = oddTimesTwoI / 2i = (im - i re) / 2
        const std::complex<float> odd (oddTimesTwoI.imag() * 0.5f, -oddTimesTwoI.real() * 0.5f);
        const auto& w = twiddles[(size_t) k];
        const auto re = even.real() + w.real() * odd.real() - w.imag() * odd.imag();
        const auto im = even.imag() + w.real() * odd.imag() + w.imag() * odd.real();
        magnitudes[k] = std::sqrt (re * re + im * im);
    }
}
