#include "audio/AnalyserFeed.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace
{
/** The gated measurements kept the plain way: every 400 ms power and every 3 s loudness in a
    list since the reset, scanned whole. The loudness of each listed value is computed once,
    when it is listed, with the same function that a rescan would call, so that hours of
    blocks can be checked in seconds; the sums over the whole list run in list order.
*/
struct WholeListLoudness
{
    std::vector<double> blockPowers;
    std::vector<double> gatedPowers, gatedLoudness;
    std::vector<float> shortTermForLra;
    std::vector<double> shortTermPowers;
    double gatedSum = 0.0, shortTermSum = 0.0;
    int lraCounter = 0;
    float integrated = -100.0f;
    float loudnessRange = 0.0f;
    std::vector<float> aboveGate;

    void reset()
    {
        blockPowers.clear();
        gatedPowers.clear();
        gatedLoudness.clear();
        shortTermForLra.clear();
        shortTermPowers.clear();
        gatedSum = shortTermSum = 0.0;
        integrated = -100.0f;
        loudnessRange = 0.0f;
    }

    double sumOfLast (size_t n) const
    {
        double sum = 0.0;
        for (auto i = blockPowers.size() - n; i < blockPowers.size(); ++i)
            sum += blockPowers[i];
        return sum;
    }

    void processBlock (double p)
    {
        blockPowers.push_back (p);
        if (blockPowers.size() > 40)
            blockPowers.erase (blockPowers.begin());

        if (blockPowers.size() >= 4)
        {
            const double m = sumOfLast (4) * 0.25;

            if (loudnessFromPower (m) > -70.0)
            {
                gatedPowers.push_back (m);
                gatedLoudness.push_back (loudnessFromPower (m));
                gatedSum += m;
            }

            if (! gatedPowers.empty())
            {
                const double threshold = loudnessFromPower (gatedSum / (double) gatedPowers.size()) - 10.0;
                double sum = 0.0;
                size_t count = 0;

                for (size_t i = 0; i < gatedPowers.size(); ++i)
                {
                    if (gatedLoudness[i] > threshold)
                    {
                        sum += gatedPowers[i];
                        ++count;
                    }
                }

                integrated = count > 0 ? (float) loudnessFromPower (sum / (double) count) : -100.0f;
            }
        }

        if (blockPowers.size() < 30)
            return;

        const double s = loudnessFromPower (sumOfLast (30) / 30.0);

        if (s > -70.0)
        {
            shortTermForLra.push_back ((float) s);
            shortTermPowers.push_back (std::pow (10.0, ((double) shortTermForLra.back() + 0.691) / 10.0));
            shortTermSum += shortTermPowers.back();
        }

        if (++lraCounter % 10 == 0 && shortTermForLra.size() > 20)
        {
            const double threshold = loudnessFromPower (shortTermSum / (double) shortTermForLra.size()) - 20.0;
            aboveGate.clear();

            for (auto v : shortTermForLra)
                if (v > threshold)
                    aboveGate.push_back (v);

            if (aboveGate.size() > 10)
            {
                loudnessRange = rangeOfValuesAboveGate();
            }
        }
    }

    /** The range over the values above the gate, as the whole list gives it. */
    float rangeOfValuesAboveGate()
    {
        std::vector<float> list = aboveGate;

        // The two entries that a full ascending sort would put at these indices.
        const auto n = list.size();
        const auto high = (size_t) std::floor (0.95 * (double) n) - 1;
        const auto low = (size_t) std::floor (0.1 * (double) n);
        std::nth_element (list.begin(), list.begin() + (long) high, list.end());
        const float upper = list[high];
        std::nth_element (list.begin(), list.begin() + (long) low, list.end());
        return upper - list[low];
    }
};

/** A long random programme, block by block: passages of random level and length with some
    spread, steady passages of identical blocks, pauses of digital silence, quiet passages
    under the gate and the occasional very loud one.
*/
struct RandomProgramme
{
    std::mt19937 random;
    double level = -20.0, spread = 2.0;
    int blocksLeft = 0;

    explicit RandomProgramme (unsigned seed) : random (seed) {}

    double next()
    {
        if (blocksLeft-- <= 0)
        {
            blocksLeft = std::uniform_int_distribution<int> (5, 1200) (random);
            level = std::uniform_real_distribution<double> (-50.0, -5.0) (random);
            spread = std::uniform_real_distribution<double> (0.5, 6.0) (random);

            switch (std::uniform_int_distribution<int> (0, 9) (random))
            {
                case 0: level = -1000.0; break;                 // digital silence
                case 1: level = -75.0; spread = 3.0; break;     // under the absolute gate, mostly
                case 2: spread = 0.0; break;                    // a steady tone: identical blocks
                case 3: level = std::uniform_real_distribution<double> (-2.0, 8.0) (random); break;
                default: break;
            }
        }

        if (level < -900.0)
            return 0.0;

        const double jitter = spread > 0.0 ? std::normal_distribution<double> (0.0, spread) (random) : 0.0;
        return std::pow (10.0, (level + jitter + 0.691) / 10.0);
    }
};
} // namespace

TEST (Analyser, BoundedGatingMatchesTheWholeListOverHours)
{
    // Three hours of 100 ms blocks with a reset after the first hour and a half. Integrated
    // and loudness range must read within 0.01 LU of the whole list on every block.
    constexpr int blocks = 3 * 36000;
    auto analyser = std::make_unique<Analyser>();
    WholeListLoudness reference;
    RandomProgramme programme (2024);
    double worstIntegrated = 0.0, worstRange = 0.0;
    int rangeComputations = 0;
    float previousRange = 0.0f;

    for (int b = 0; b < blocks; ++b)
    {
        if (b == blocks / 2)
        {
            analyser->reset();
            reference.reset();
        }

        const double p = programme.next();
        analyser->processLoudnessBlock (p);
        reference.processBlock (p);

        const double integratedError = std::abs ((double) analyser->integrated - reference.integrated);
        ASSERT_LE (integratedError, 0.01) << "block " << b << ": " << analyser->integrated << " vs " << reference.integrated;
        ASSERT_EQ (analyser->integrated == -100.0f, reference.integrated == -100.0f) << "block " << b;
        worstIntegrated = std::max (worstIntegrated, integratedError);

        const double range = analyser->loudnessRange;
        const double rangeError = std::abs (range - reference.loudnessRange);
        worstRange = std::max (worstRange, rangeError);

        ASSERT_LE (rangeError, 0.01) << "block " << b << ": " << range << " vs " << reference.loudnessRange;

        if (reference.loudnessRange != previousRange)
            ++rangeComputations;
        previousRange = reference.loudnessRange;
    }

    EXPECT_EQ (analyser->lraCounter, reference.lraCounter);
    EXPECT_GT (rangeComputations, 1000);   // the range kept moving: the comparison meant something
    std::cout << "over " << blocks << " blocks: integrated within " << worstIntegrated << " LU; loudness range within "
              << worstRange << " LU\n";
}

TEST (Analyser, GatesCompareStrictly)
{
    // Block powers chosen so that the 400 ms and 3 s values sit exactly on the gates.
    const double atGate = std::pow (10.0, (-70.0 + 0.691) / 10.0);
    ASSERT_EQ (loudnessFromPower (atGate), -70.0);

    auto a = std::make_unique<Analyser>();

    for (int i = 0; i < 100; ++i)
        a->processLoudnessBlock (atGate);

    EXPECT_TRUE (a->gatedPowers.isEmpty());
    EXPECT_TRUE (a->shortTermForLra.isEmpty());
    EXPECT_EQ (a->integrated, -100.0f);

    // Identical values on the relative gate: a steady programme at L and another exactly
    // 10 LU below the mean, which must not count.
    LoudnessRangeHistogram h;
    const double loud = -20.0, quiet = -35.0;
    h.add (loud, 1.0);
    h.add (loud, 1.0);
    h.add (quiet, 0.5);
    h.add (quiet, 0.5);
    EXPECT_EQ (h.countAbove (quiet), 2);
    EXPECT_EQ (h.countAbove (quiet - 1.0e-9), 4);
    EXPECT_EQ (h.sumAbove (loud).count, 0.0);
    EXPECT_EQ (h.sumAbove (quiet).power, 2.0);
    EXPECT_EQ (h.valueAtRank (0), quiet);
    EXPECT_EQ (h.valueAtRank (3), loud);
}

TEST (Analyser, LoudnessRangeCadenceAndItsMinimumCounts)
{
    // From construction, steady programme: the counter first reaches 10 at block 39 and 20 at
    // block 49 (20 values: nothing yet) and 30 at block 59, where the first range is computed.
    auto a = std::make_unique<Analyser>();
    const double p1 = std::pow (10.0, (-20.0 + 0.691) / 10.0);
    const double p2 = std::pow (10.0, (-30.0 + 0.691) / 10.0);

    for (int b = 1; b <= 58; ++b)
    {
        a->processLoudnessBlock (b <= 44 ? p1 : p2);
        ASSERT_EQ (a->loudnessRange, 0.0f) << "block " << b;
    }

    a->processLoudnessBlock (p2);
    EXPECT_GT (a->loudnessRange, 0.5f);
    EXPECT_EQ (a->lraCounter, 30);

    // A reset leaves the counter. After it, one loud block and then quiet ones: only the first
    // 3 s value holds the loud block, so when the counter next reaches a multiple of ten (60)
    // 30 values are listed but only one passes the relative gate, and the range stays as it was.
    a->reset();
    EXPECT_EQ (a->lraCounter, 30);
    a->processLoudnessBlock (std::pow (10.0, (10.0 + 0.691) / 10.0));

    for (int b = 2; b <= 59; ++b)
        a->processLoudnessBlock (std::pow (10.0, (-60.0 + 0.691) / 10.0));

    EXPECT_EQ (a->lraCounter, 60);
    EXPECT_EQ (a->shortTermForLra.size(), 30);
    EXPECT_EQ (a->shortTermForLra.countAbove (loudnessFromPower (a->shortTermForLra.getTotalPower() / 30.0) - 20.0), 1);
    EXPECT_EQ (a->loudnessRange, 0.0f);
}

TEST (Analyser, AgreesWithLibebur128OnIntegratedLoudnessAndTruePeak)
{
    // The same generated programmes through the analyser (tick by tick, as the view drives it)
    // and through libebur128, at both common rates.
    struct Programme
    {
        const char* name;
        double seconds;
        std::function<void (double rate, long long n, std::mt19937& random, double* memory, float& l, float& r)> generate;
    };

    const auto sine = [] (double frequency, double rate, long long n, double phase = 0.0)
    {
        return std::sin (2.0 * 3.14159265358979323846 * frequency * (double) n / rate + phase);
    };

    const Programme programmes[] = {
        { "reference tone", 10.0, [&] (double rate, long long n, std::mt19937&, double*, float& l, float& r)
          {
              l = r = (float) (decibelsToGain (-23.0) * sine (1000.0, rate, n));
          } },
        { "quiet-loud-quiet", 30.0, [&] (double rate, long long n, std::mt19937&, double*, float& l, float& r)
          {
              const double t = (double) n / rate;
              const double gain = (t < 5.0 || t >= 25.0) ? decibelsToGain (-36.0) : decibelsToGain (-23.0);
              l = r = (float) (gain * sine (1000.0, rate, n));
          } },
        { "noise and tones with pauses", 35.0, [&] (double rate, long long n, std::mt19937& random, double* memory, float& l, float& r)
          {
              // Noise low-passed (two one-pole stages) so that its true peak is a matter of
              // the signal rather than of how each interpolator treats the top octave.
              double& smooth1 = memory[0];
              double& smooth2 = memory[1];
              const double t = (double) n / rate;
              const int passage = (int) (t / 5.0);
              const double gain = passage % 4 == 3 ? 0.0 : decibelsToGain (-12.0 - 6.0 * (passage % 3));
              std::uniform_real_distribution<double> noise (-1.0, 1.0);
              smooth1 += 0.3 * (noise (random) - smooth1);
              smooth2 += 0.3 * (smooth1 - smooth2);
              l = (float) (gain * (2.0 * smooth2 + 0.4 * sine (220.0 * (1 + passage % 5), rate, n)));
              r = (float) (gain * (-1.5 * smooth2 + 0.6 * sine (3520.0, rate, n, 0.3)));
          } },
        { "inter-sample peaks", 5.0, [&] (double rate, long long n, std::mt19937&, double*, float& l, float& r)
          {
              // A quarter-rate tone 45 degrees off its peaks: the samples stay 3 dB under it.
              l = (float) (0.8 * sine (rate / 4.0, rate, n, 0.25 * 3.14159265358979323846));
              r = (float) (0.3 * sine (997.0, rate, n));
          } },
    };

    for (const double rate : { 44100.0, 48000.0 })
    {
        for (const auto& programme : programmes)
        {
            auto analyser = std::make_unique<Analyser>();
            AnalyserFeed feed (*analyser, rate);
            ebur128_state* reference = ebur128_init (2, (unsigned long) rate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
            ASSERT_NE (reference, nullptr);

            std::mt19937 random (5);
            double memory[2] = {};
            std::vector<float> interleaved;

            feed.seconds (programme.seconds, [&] (long long n, float& l, float& r)
            {
                programme.generate (rate, n, random, memory, l, r);
                interleaved.push_back (l);
                interleaved.push_back (r);

                if (interleaved.size() >= 4096)
                {
                    ebur128_add_frames_float (reference, interleaved.data(), interleaved.size() / 2);
                    interleaved.clear();
                }
            });

            ebur128_add_frames_float (reference, interleaved.data(), interleaved.size() / 2);

            double integrated = 0.0, peakLeft = 0.0, peakRight = 0.0;
            ebur128_loudness_global (reference, &integrated);
            ebur128_true_peak (reference, 0, &peakLeft);
            ebur128_true_peak (reference, 1, &peakRight);
            ebur128_destroy (&reference);

            const double truePeak = 20.0 * std::log10 (std::max (peakLeft, peakRight));
            // Same filters and gates: the integrated values agree closely. The two true-peak
            // interpolators differ most near a quarter of the rate, where one reads about
            // 0.1 dB under the peak and the other about 0.1 dB over it.
            EXPECT_NEAR (analyser->integrated, integrated, 0.01) << programme.name << " at " << rate;
            EXPECT_NEAR (analyser->truePeakMax, truePeak, 0.25) << programme.name << " at " << rate;
        }
    }
}
