#include "audio/TruePeakDetector.h"
#include "recording/TruePeakLimiter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

// The limiter alone, in frames per second, against the same limiter with the live meter's
// 4-times detector (the one it used before it had its own), timed in the same run.
namespace
{
using Clock = std::chrono::steady_clock;
using LimiterWithMeterDetector = BasicTruePeakLimiter<TruePeakDetector, 0>;

constexpr double rate = 48000.0;

/** Ten seconds of loud programme, so that the limiter has gain to take most of the time. */
std::vector<float> makeHotProgramme (int channel)
{
    std::vector<float> v ((size_t) rate * 10);
    uint32_t seed = 12345u + (uint32_t) channel;

    for (size_t i = 0; i < v.size(); ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const double noise = (double) seed / 4294967296.0 * 2.0 - 1.0;
        const double t = (double) i / rate;
        v[i] = (float) (1.5 * (0.6 * std::sin (2.0 * 3.14159265358979 * 110.0 * t) + 0.4 * noise));
    }

    return v;
}

template <typename Limiter>
double framesPerSecond (const std::vector<float>& left, const std::vector<float>& right)
{
    Limiter limiter;
    limiter.prepare (rate, -1.1);
    float sum = 0.0f;

    const auto start = Clock::now();

    for (size_t i = 0; i < left.size(); ++i)
    {
        float l = left[i], r = right[i];
        limiter.process (l, r);
        sum += l + r;
    }

    const double seconds = std::chrono::duration<double> (Clock::now() - start).count();
    benchmark::DoNotOptimize (sum);
    return (double) left.size() / seconds;
}
} // namespace

static void TruePeakLimiter_vsMeterDetector (benchmark::State& state)
{
    const auto left = makeHotProgramme (0), right = makeHotProgramme (1);
    double ours = 0.0, before = 0.0;

    for (auto _ : state)
    {
        const double oursFps = framesPerSecond<TruePeakLimiter> (left, right);
        const double beforeFps = framesPerSecond<LimiterWithMeterDetector> (left, right);

        ours += oursFps;
        before += beforeFps;
        state.SetIterationTime ((double) left.size() / oursFps);
    }

    const auto rounds = (double) state.iterations();
    state.counters["frames_per_s"] = ours / rounds;
    state.counters["before_frames_per_s"] = before / rounds;
    state.counters["cost_vs_before"] = before / ours;
    state.counters["realtime_x"] = ours / rounds / rate;
}
BENCHMARK (TruePeakLimiter_vsMeterDetector)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);
