#pragma once

#include <juce_core/juce_core.h>

#include <complex>
#include <memory>
#include <vector>

namespace juce::dsp
{
class FFT;
}

/** The magnitudes of the first half of the spectrum of a block of real samples (bins 0 to
    size / 2 - 1), as juce::dsp::FFT::performFrequencyOnlyForwardTransform gives them.

    A real block of size n is transformed as n / 2 complex values (the even samples as real parts,
    the odd ones as imaginary parts) and the two interleaved spectra are then separated: half the
    transform a complex one of the whole block costs. Nothing is allocated after construction.
*/
class RealFftMagnitudes final
{
public:
    /** For blocks of 2^order samples; order at least 2. */
    explicit RealFftMagnitudes (int order);
    ~RealFftMagnitudes();

    int getSize() const noexcept { return size; }

    /** Reads getSize() samples and writes getSize() / 2 magnitudes, which may go over the samples
        (all of them are read first). Not thread-safe per object.
    */
    void perform (const float* samples, float* magnitudes) noexcept;

private:
    const int size;
    std::unique_ptr<juce::dsp::FFT> halfSizeFft;
    std::vector<std::complex<float>> packed, spectrum, twiddles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RealFftMagnitudes)
};
