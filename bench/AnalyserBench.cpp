#include "audio/Analyser.h"

#include <benchmark/benchmark.h>
#include <ebur128.h>
#include <juce_dsp/juce_dsp.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

// Every figure with a target is timed against its reference inside the same benchmark, so
// that the ratio does not depend on how busy the machine was between two benchmarks.
namespace
{
using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

/** Music-like stereo programme: two detuned tones and some noise, with a slow level ride. */
void makeProgramme (std::vector<float>& left, std::vector<float>& right, size_t frames, double rate)
{
    left.resize (frames);
    right.resize (frames);
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (size_t i = 0; i < frames; ++i)
    {
        const double t = (double) i / rate;
        const double ride = 0.25 * (1.2 + std::sin (2.0 * M_PI * 0.3 * t));
        left[i] = (float) (ride * (std::sin (2.0 * M_PI * 220.0 * t) + 0.3 * std::sin (2.0 * M_PI * 3520.0 * t)) + 0.05f * noise (random));
        right[i] = (float) (ride * (std::sin (2.0 * M_PI * 330.0 * t) + 0.3 * std::sin (2.0 * M_PI * 2637.0 * t)) + 0.05f * noise (random));
    }
}

struct Ebur128
{
    explicit Ebur128 (double rate)
        : state (ebur128_init (2, (unsigned long) rate, EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK))
    {
    }

    ~Ebur128() { ebur128_destroy (&state); }

    ebur128_state* state;
};

/** Feeds an analyser one 100 ms block power at a time with a random programme: level changes
    every few seconds, jitter within a passage and pauses of silence.
*/
struct ProgrammeBlocks
{
    std::mt19937 random { 11 };
    double level = -20.0;
    int blocksLeft = 0;

    double next()
    {
        if (blocksLeft-- <= 0)
        {
            blocksLeft = std::uniform_int_distribution<int> (10, 300) (random);
            level = std::uniform_real_distribution<double> (-45.0, -8.0) (random);

            if (std::uniform_int_distribution<int> (0, 5) (random) == 0)
                level = -200.0;   // a pause
        }

        const double jitter = std::normal_distribution<double> (0.0, 2.0) (random);
        return std::pow (10.0, (level + jitter + 0.691) / 10.0);
    }
};
} // namespace

//==============================================================================
// processSamples throughput against libebur128 in integrated + loudness range + true-peak
// mode on the same audio. Target: at least 1.15 times libebur128's throughput.
static void Analyser_processSamples (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    const int frames = Analyser::fifoCapacity;
    auto analyser = std::make_unique<Analyser>();
    makeProgramme (analyser->fifoL, analyser->fifoR, (size_t) frames, rate);

    std::vector<float> interleaved ((size_t) frames * 2);
    for (int i = 0; i < frames; ++i)
    {
        interleaved[(size_t) i * 2] = analyser->fifoL[(size_t) i];
        interleaved[(size_t) i * 2 + 1] = analyser->fifoR[(size_t) i];
    }

    Ebur128 reference (rate);
    double ours = 0.0, theirs = 0.0;

    for (auto _ : state)
    {
        auto start = Clock::now();
        analyser->processSamples (0, frames);
        const double elapsed = secondsSince (start);
        ours += elapsed;

        start = Clock::now();
        ebur128_add_frames_float (reference.state, interleaved.data(), (size_t) frames);
        theirs += secondsSince (start);

        state.SetIterationTime (elapsed);
    }

    benchmark::DoNotOptimize (analyser->truePeakMax);
    state.SetItemsProcessed ((int64_t) state.iterations() * frames);
    state.counters["ebur128_ns_per_frame"] = theirs * 1.0e9 / ((double) state.iterations() * frames);
    state.counters["ratio_vs_libebur128"] = theirs / ours;   // throughput ratio, target >= 1.15
}
BENCHMARK (Analyser_processSamples)->UseManualTime()->Unit (benchmark::kMillisecond)->MinTime (2.0);

//==============================================================================
// One full tick: 800 frames pushed and one update with its spectrum. Target: at most 0.3 ms.
// The reference, timed in the same loop, is the same work done by off-the-shelf parts:
// libebur128 (integrated + range + true peak) on the 800 frames plus one bare 8192-point
// JUCE transform.
static void Analyser_updateTick (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int framesPerTick = 800;
    auto analyser = std::make_unique<Analyser>();
    std::vector<float> left, right;
    makeProgramme (left, right, (size_t) rate * 10, rate);

    std::vector<float> interleaved (left.size() * 2);
    for (size_t i = 0; i < left.size(); ++i)
    {
        interleaved[i * 2] = left[i];
        interleaved[i * 2 + 1] = right[i];
    }

    Ebur128 reference (rate);
    juce::dsp::FFT fft (Analyser::fftOrder);
    std::vector<float> fftBuffer ((size_t) Analyser::fftSize * 2);

    size_t position = 0;
    double ours = 0.0, theirs = 0.0;

    for (auto _ : state)
    {
        if (position + framesPerTick > left.size())
            position = 0;

        auto start = Clock::now();
        analyser->pushSamples (left.data() + position, right.data() + position, framesPerTick);
        analyser->update (1.0 / 60.0);
        const double elapsed = secondsSince (start);
        ours += elapsed;

        start = Clock::now();
        ebur128_add_frames_float (reference.state, interleaved.data() + position * 2, framesPerTick);
        std::copy (analyser->monoRing.begin(), analyser->monoRing.end(), fftBuffer.begin());
        std::fill (fftBuffer.begin() + Analyser::fftSize, fftBuffer.end(), 0.0f);
        fft.performFrequencyOnlyForwardTransform (fftBuffer.data(), false);
        theirs += secondsSince (start);

        position += framesPerTick;
        state.SetIterationTime (elapsed);
    }

    benchmark::DoNotOptimize (analyser->spectrum.data());
    state.counters["ms_per_tick"] = ours * 1.0e3 / (double) state.iterations();
    state.counters["reference_ms_per_tick"] = theirs * 1.0e3 / (double) state.iterations();
    state.counters["ratio_vs_reference"] = ours / theirs;
    state.counters["ratio_vs_0.3ms_target"] = ours * 1.0e3 / (double) state.iterations() / 0.3;
}
BENCHMARK (Analyser_updateTick)->UseManualTime()->Unit (benchmark::kMicrosecond)->MinTime (2.0);

//==============================================================================
// The spectrum's magnitudes of one 8192-sample window: the half-size complex transform with its
// split step against the framework's frequency-only transform of the whole real block, which it
// replaces, on the same windowed programme. Target: at most 0.6 of the reference's time.
static void Analyser_spectrumMagnitudes (benchmark::State& state)
{
    constexpr int n = Analyser::fftSize;
    std::vector<float> left, right;
    makeProgramme (left, right, (size_t) n, 48000.0);

    std::vector<float> windowed ((size_t) n), magnitudes ((size_t) n / 2), reference ((size_t) n * 2);

    for (int i = 0; i < n; ++i)
        windowed[(size_t) i] = 0.5f * (left[(size_t) i] + right[(size_t) i]) * (float) (0.5 - 0.5 * std::cos (2.0 * M_PI * i / (n - 1)));

    RealFftMagnitudes ours (Analyser::fftOrder);
    juce::dsp::FFT theirs (Analyser::fftOrder);
    double oursTime = 0.0, theirsTime = 0.0;

    for (auto _ : state)
    {
        auto start = Clock::now();
        ours.perform (windowed.data(), magnitudes.data());
        const double elapsed = secondsSince (start);
        oursTime += elapsed;
        benchmark::DoNotOptimize (magnitudes.data());

        start = Clock::now();
        std::copy (windowed.begin(), windowed.end(), reference.begin());
        std::fill (reference.begin() + n, reference.end(), 0.0f);
        theirs.performFrequencyOnlyForwardTransform (reference.data(), false);
        theirsTime += secondsSince (start);
        benchmark::DoNotOptimize (reference.data());

        state.SetIterationTime (elapsed);
    }

    state.counters["us_per_window"] = oursTime * 1.0e6 / (double) state.iterations();
    state.counters["reference_us_per_window"] = theirsTime * 1.0e6 / (double) state.iterations();
    state.counters["ratio_vs_full_transform"] = oursTime / theirsTime;   // target <= 0.6
}
BENCHMARK (Analyser_spectrumMagnitudes)->UseManualTime()->Unit (benchmark::kMicrosecond)->MinTime (1.0);

//==============================================================================
// The cost of one 100 ms loudness block after 24 hours of metering against the cost after one
// minute (and, to show that nothing grows once the lists have filled their bins, after one
// hour), timed round by round on three analysers fed the same blocks. Target: the same within
// noise.
static void Analyser_loudnessBlockAfter24Hours (benchmark::State& state)
{
    constexpr int blocksPerMinute = 600;
    constexpr int blocksPerHour = 36000;
    constexpr int blocksPerDay = 864000;
    constexpr int blocksPerRound = 1200;  // two minutes, 120 loudness-range computations, per round

    auto minute = std::make_unique<Analyser>();
    auto hour = std::make_unique<Analyser>();
    auto day = std::make_unique<Analyser>();
    ProgrammeBlocks hourProgramme, dayProgramme;

    for (int i = 0; i < blocksPerHour; ++i)
        hour->processLoudnessBlock (hourProgramme.next());

    for (int i = 0; i < blocksPerDay; ++i)
        day->processLoudnessBlock (dayProgramme.next());

    std::vector<double> powers (blocksPerRound);
    double elapsed[3] = {};
    Analyser* const analysers[3] = { minute.get(), hour.get(), day.get() };
    int first = 0;

    const auto touchLists = [] (Analyser& a)
    {
        int64_t sum = 0;
        const auto touch = [&sum] (const auto& list)
        {
            for (auto& bin : list.bins)
                sum += bin.poolCount + bin.exactCount[0];
            for (auto& node : list.tree)
                sum += node.count;
        };
        touch (a.gatedPowers);
        touch (a.shortTermForLra);
        benchmark::DoNotOptimize (sum);
    };

    for (auto _ : state)
    {
        // Back to one minute of history for this round (untimed).
        minute->reset();
        ProgrammeBlocks again;
        for (int i = 0; i < blocksPerMinute; ++i)
            minute->processLoudnessBlock (again.next());

        // Clearing went through all of the minute's lists; go through the others' too, so that
        // all three are timed from the same state of the caches rather than the minute's
        // lists warm and the others cold.
        for (auto* a : { hour.get(), day.get() })
            touchLists (*a);

        // The same powers into all three, so that only the history behind them differs; the
        // order rotates round by round.
        for (auto& p : powers)
            p = dayProgramme.next();

        double dayTime = 0.0;

        for (int k = 0; k < 3; ++k)
        {
            const int which = (first + k) % 3;

            const auto start = Clock::now();
            for (auto p : powers)
                analysers[which]->processLoudnessBlock (p);
            const double time = secondsSince (start);

            elapsed[which] += time;
            if (which == 2)
                dayTime = time;
        }

        first = (first + 1) % 3;
        state.SetIterationTime (dayTime);
    }

    // For scale: one pass of the plain whole-list integrated computation over a day of 400 ms
    // powers, which is what every block would cost after 24 hours without the histograms.
    std::vector<double> dayOfPowers ((size_t) blocksPerDay);
    ProgrammeBlocks plain;
    for (auto& p : dayOfPowers)
        p = plain.next() + 1.0e-6;

    const auto plainStart = Clock::now();
    double sum = 0.0;
    for (auto p : dayOfPowers)
        sum += p;
    const double threshold = loudnessFromPower (sum / (double) dayOfPowers.size()) - 10.0;
    double gatedSum = 0.0;
    int gatedCount = 0;
    for (auto p : dayOfPowers)
    {
        if (loudnessFromPower (p) > threshold)
        {
            gatedSum += p;
            ++gatedCount;
        }
    }
    benchmark::DoNotOptimize (loudnessFromPower (gatedSum / gatedCount));
    state.counters["whole_list_ns_per_block_after_24h"] = secondsSince (plainStart) * 1.0e9;

    const double blocks = (double) state.iterations() * blocksPerRound;
    state.counters["ns_per_block_after_1min"] = elapsed[0] * 1.0e9 / blocks;
    state.counters["ns_per_block_after_1h"] = elapsed[1] * 1.0e9 / blocks;
    state.counters["ns_per_block_after_24h"] = elapsed[2] * 1.0e9 / blocks;
    state.counters["ratio_24h_vs_1min"] = elapsed[2] / elapsed[0];
    state.counters["ratio_24h_vs_1h"] = elapsed[2] / elapsed[1];
}
BENCHMARK (Analyser_loudnessBlockAfter24Hours)->UseManualTime()->Unit (benchmark::kMicrosecond)->Iterations (250);
