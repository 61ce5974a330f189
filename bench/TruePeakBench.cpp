/*
 * Times the per-sample cost of both peak detectors and of the K-weighting filter pair over 48000
 * fixed noise samples, reported as items processed.
 */
#include "audio/KWeighting.h"
#include "audio/TruePeakDetector.h"
#include "recording/LimiterPeakDetector.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// Per-sample cost of the shared building blocks; a plain copy loop is the reference.
static std::vector<float> makeNoise (size_t n)
{
    std::vector<float> v (n);
    uint32_t seed = 12345;
    for (auto& x : v)
    {
        // A linear congruential step; the fixed seed gives every run and every benchmark the same
        // input.
        seed = seed * 1664525u + 1013904223u;
        // Scales the 32-bit state to [-1, 1): seed 0 gives -1, and seed 2^31 gives 0.
        x = (float) ((double) seed / 4294967296.0 * 2.0 - 1.0);
    }
    return v;
}

template <typename Detector>
static void detectorProcess (benchmark::State& state)
{
    const auto input = makeNoise (48000);
    Detector detector;

    for (auto _ : state)
    {
        float peak = 0.0f;
        // Folding each output into a running maximum keeps every process call's result in use, so
        // none can be optimised away.
        for (auto x : input)
            peak = std::fmax (peak, detector.process (x));
        benchmark::DoNotOptimize (peak);
    }

    state.SetItemsProcessed ((int64_t) state.iterations() * (int64_t) input.size());
}
static void TruePeakDetector_process (benchmark::State& state)      { detectorProcess<TruePeakDetector> (state); }
static void LimiterPeakDetector_process (benchmark::State& state)   { detectorProcess<LimiterPeakDetector> (state); }
BENCHMARK (TruePeakDetector_process);
BENCHMARK (LimiterPeakDetector_process);

static void KWeighting_process (benchmark::State& state)
{
    const auto input = makeNoise (48000);
    auto shelf = makeKWeightingShelf (48000.0);
    auto highPass = makeKWeightingHighPass (48000.0);

    for (auto _ : state)
    {
        double sum = 0.0;
        for (auto x : input)
        {
            // The shelf feeds the high-pass, and summing the squares keeps each output in use.
            const double y = highPass.process (shelf.process (x));
            sum += y * y;
        }
        benchmark::DoNotOptimize (sum);
    }

    state.SetItemsProcessed ((int64_t) state.iterations() * (int64_t) input.size());
}
BENCHMARK (KWeighting_process);
