#include "audio/Analyser.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

/** 20 log10 of a linear level in single precision, floored at -100. */
float decibelsFloored (float level) noexcept
{
    return std::max (-100.0f, 20.0f * std::log10 (level));
}

/** One channel's sample peak, hold and VU for the tick; clears the channel's accumulators. */
void updateChannelMeters (float& maxAbs, double& sumSq, int sampleCount, float& peak, float& hold,
                          double& holdTimer, float& vu, double dt) noexcept
{
    const float p = maxAbs > 1.0e-6f ? decibelsFloored (maxAbs) : -100.0f;
    const auto fall = (float) (20.0 * dt);

    // Not max (p, peak - fall): a falling peak that passes the current level stands one tick
    // below it and takes the level again on the next tick.
    if (p > peak)
        peak = p;
    else
        peak -= fall;

    if (p > hold)
    {
        hold = p;
        holdTimer = 0.0;
    }
    else
    {
        // The timer keeps counting while the hold falls.
        holdTimer += dt;

        if (holdTimer > 1.5)
            hold -= fall;
    }

    maxAbs = 0.0f;

    double r = (sumSq > 0.0 && sampleCount > 0) ? 10.0 * std::log10 (sumSq / sampleCount + 1.0e-12) : -100.0;
    r = r + 18.0 + 3.01;
    r = std::clamp (r, -30.0, 6.0);
    vu += (float) ((r - vu) * (1.0 - std::exp (-dt / 0.3)));
    sumSq = 0.0;
}

double sumOfLast (const std::vector<double>& values, size_t count) noexcept
{
    double sum = 0.0;

    for (auto i = values.size() - count; i < values.size(); ++i)
        sum += values[i];

    return sum;
}

double powerOfLoudness (float loudness) noexcept
{
    return std::pow (10.0, ((double) loudness + 0.691) / 10.0);
}
} // namespace

//==============================================================================
Analyser::Analyser()
    : spectrum ((size_t) numBands, -100.0f),
      spectrumPeak ((size_t) numBands, -100.0f),
      scopeL ((size_t) scopeSize, 0.0f),
      scopeR ((size_t) scopeSize, 0.0f),
      waveformPeak ((size_t) numColumns, 0.0f),
      waveformTone ((size_t) numColumns, 0.5f),
      fifo (std::make_unique<juce::AbstractFifo> (fifoCapacity)),
      fifoL ((size_t) fifoCapacity, 0.0f),
      fifoR ((size_t) fifoCapacity, 0.0f),
      fft (std::make_unique<RealFftMagnitudes> (fftOrder)),
      hann ((size_t) fftSize),
      fftBuffer ((size_t) fftSize * 2, 0.0f),
      monoRing ((size_t) fftSize, 0.0f)
{
    for (int i = 0; i < fftSize; ++i)
        hann[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * pi * i / (fftSize - 1)));

    // Reserved once, so that the tick's appends and slides never go to the allocator.
    shortTermHistory.reserve ((size_t) maxHistoryLength + 1);
    integratedHistory.reserve ((size_t) maxHistoryLength + 1);
    blockPowers.reserve ((size_t) maxBlockPowers + 1);

    prepare (48000.0);
}

Analyser::~Analyser() = default;

void Analyser::prepare (double newSampleRate)
{
    const juce::ScopedLock sl (lock);

    sampleRate = newSampleRate;

    shelfL = shelfR = makeKWeightingShelf (newSampleRate);
    highPassL = highPassR = makeKWeightingHighPass (newSampleRate);

    truePeakL.clearHistory();
    truePeakR.clearHistory();

    blockSize = loudnessBlockLength (newSampleRate);
    samplesPerColumn = std::max (64, (int) std::round (newSampleRate * historySeconds / numColumns));

    reset();
}

void Analyser::reset()
{
    blockPowers.clear();
    gatedPowers.clear();
    shortTermForLra.clear();
    shortTermHistory.clear();
    integratedHistory.clear();

    integrated = -100.0f;
    truePeakMax = -100.0f;
    loudnessRange = 0.0f;
    blockSum = 0.0;
    blockCount = 0;
}

void Analyser::pushSamples (const float* left, const float* right, int numFrames) noexcept
{
    if (numFrames <= 0)
        return;

    int start1, size1, start2, size2;
    fifo->prepareToWrite (numFrames, start1, size1, start2, size2);

    if (size1 > 0)
    {
        std::copy (left, left + size1, fifoL.data() + start1);
        std::copy (right, right + size1, fifoR.data() + start1);
    }

    if (size2 > 0)
    {
        std::copy (left + size1, left + size1 + size2, fifoL.data() + start2);
        std::copy (right + size1, right + size1 + size2, fifoR.data() + start2);
    }

    fifo->finishedWrite (size1 + size2);
}

void Analyser::update (double dt)
{
    const juce::ScopedLock sl (lock);

    {
        int start1, size1, start2, size2;
        fifo->prepareToRead (fifo->getNumReady(), start1, size1, start2, size2);

        if (size1 > 0)
            processSamples (start1, size1);

        if (size2 > 0)
            processSamples (start2, size2);

        fifo->finishedRead (size1 + size2);
    }

    updateChannelMeters (maxAbsL, sumSqL, sampleCount, peakL, peakHoldL, holdTimerL, vuL, dt);
    updateChannelMeters (maxAbsR, sumSqR, sampleCount, peakR, peakHoldR, holdTimerR, vuR, dt);
    sampleCount = 0;

    const auto numBlocks = blockPowers.size();

    if (numBlocks < 4)
    {
        momentary = -100.0f;
        shortTerm = -100.0f;
    }
    else
    {
        momentary = (float) loudnessFromPower (sumOfLast (blockPowers, 4) * 0.25);
        shortTerm = numBlocks >= 30 ? (float) loudnessFromPower (sumOfLast (blockPowers, 30) / 30.0)
                                    : (float) loudnessFromPower (sumOfLast (blockPowers, numBlocks) / (double) numBlocks);
    }

    historyTimer += dt;

    if (historyTimer >= 0.2)
    {
        // Set to 0, not reduced by 0.2: with steps of 1/60 this gives a value every 13th tick.
        historyTimer = 0.0;
        shortTermHistory.push_back (shortTerm);
        integratedHistory.push_back (integrated);

        if ((int) shortTermHistory.size() > maxHistoryLength)
        {
            shortTermHistory.erase (shortTermHistory.begin());
            integratedHistory.erase (integratedHistory.begin());
        }
    }

    correlation = (corrLL > 1.0e-9 && corrRR > 1.0e-9) ? (float) (corrLR / std::sqrt (corrLL * corrRR)) : 0.0f;
    corrLL *= 0.5;
    corrRR *= 0.5;
    corrLR *= 0.5;

    updateSpectrum (dt);
}

void Analyser::processSamples (int start, int count)
{
    processFrames (fifoL.data() + start, fifoR.data() + start, count);
}

void Analyser::processSilence (int numFrames)
{
    static constexpr int chunk = 1024;
    static const std::array<float, chunk> zeros {};

    const juce::ScopedLock sl (lock);

    for (int done = 0; done < numFrames; done += chunk)
        processFrames (zeros.data(), zeros.data(), std::min (chunk, numFrames - done));
}

void Analyser::processFrames (const float* inL, const float* inR, int count)
{
    // The per-sample state lives in locals for the loop, so that the compiler can keep it in
    // registers instead of re-reading the record after every store into the rings.

    float maxL = maxAbsL, maxR = maxAbsR;
    float maxTruePeak = 0.0f;
    double sqL = sumSqL, sqR = sumSqR;
    double cLL = corrLL, cRR = corrRR, cLR = corrLR;
    double bSum = blockSum;
    int bCount = blockCount;
    int mIndex = monoIndex, sIndex = scopeIndex;
    float previous = prevMono, cPeak = columnPeak;
    double cSumSq = columnSumSq, cSumDiffSq = columnSumDiffSq;
    int cCount = columnCount;

    float* mono = monoRing.data();
    float* sL = scopeL.data();
    float* sR = scopeR.data();

    for (int i = 0; i < count; ++i)
    {
        const float l = inL[i];
        const float r = inR[i];
        const float absL = std::abs (l);
        const float absR = std::abs (r);

        maxL = std::max (maxL, absL);
        maxR = std::max (maxR, absR);

        // The logarithm is monotonic, so the largest d of the frames is the d of the largest m:
        // one logarithm per call instead of one per frame, with the same result. The true peaks
        // join in after the loop.
        maxTruePeak = std::max (maxTruePeak, std::max (absL, absR));

        const double dl = l, dr = r;
        sqL += dl * dl;
        sqR += dr * dr;

        const double yL = highPassL.process (shelfL.process (dl));
        const double yR = highPassR.process (shelfR.process (dr));
        bSum += yR * yR + yL * yL;

        if (++bCount >= blockSize)
        {
            processLoudnessBlock (bSum / bCount);
            bSum = 0.0;
            bCount = 0;
        }

        cLL += dl * dl;
        cRR += dr * dr;
        cLR += dl * dr;

        const float m = (l + r) * 0.5f;
        mono[mIndex] = m;
        mIndex = (mIndex + 1) & (fftSize - 1);

        sL[sIndex] = l;
        sR[sIndex] = r;
        sIndex = (sIndex + 1) & (scopeSize - 1);

        // prevMono carries over, so a column's first difference spans the boundary.
        const float diff = m - previous;
        previous = m;
        ++cCount;
        cPeak = std::max (cPeak, std::abs (m));
        cSumDiffSq += (double) diff * (double) diff;
        cSumSq += (double) m * (double) m;

        if (cCount >= samplesPerColumn)
        {
            waveformPeak[(size_t) waveformColumn] = cPeak;
            const double ratio = cSumSq > 1.0e-12 ? cSumDiffSq / cSumSq : 0.0;
            waveformTone[(size_t) waveformColumn] = (float) std::clamp (std::sqrt (2.2 * ratio), 0.0, 1.0);
            waveformColumn = (waveformColumn + 1) % numColumns;
            cPeak = 0.0f;
            cSumSq = 0.0;
            cSumDiffSq = 0.0;
            cCount = 0;
        }
    }

    // The oversampled peaks of the whole run at once, each as the frame's own step finds it.
    maxTruePeak = std::max ({ maxTruePeak, truePeakL.processBlock (inL, count), truePeakR.processBlock (inR, count) });

    if (maxTruePeak > 1.0e-6f)
        truePeakMax = std::max (truePeakMax, decibelsFloored (maxTruePeak));

    maxAbsL = maxL;
    maxAbsR = maxR;
    sumSqL = sqL;
    sumSqR = sqR;
    sampleCount += count;
    corrLL = cLL;
    corrRR = cRR;
    corrLR = cLR;
    blockSum = bSum;
    blockCount = bCount;
    monoIndex = mIndex;
    scopeIndex = sIndex;
    prevMono = previous;
    columnPeak = cPeak;
    columnSumSq = cSumSq;
    columnSumDiffSq = cSumDiffSq;
    columnCount = cCount;
}

void Analyser::processLoudnessBlock (double power)
{
    blockPowers.push_back (power);

    if ((int) blockPowers.size() > maxBlockPowers)
        blockPowers.erase (blockPowers.begin());

    const auto numBlocks = blockPowers.size();

    if (numBlocks >= 4)
    {
        const double m = sumOfLast (blockPowers, 4) * 0.25;
        const double loudness = loudnessFromPower (m);

        if (loudness > -70.0)
            gatedPowers.add (loudness, m);

        if (! gatedPowers.isEmpty())
        {
            const double meanPower = gatedPowers.getTotalPower() / (double) gatedPowers.size();
            const auto above = gatedPowers.sumAbove (loudnessFromPower (meanPower) - 10.0);

            integrated = above.count > 0.0 ? (float) loudnessFromPower (above.power / above.count) : -100.0f;
        }
    }

    if (numBlocks < 30)
        return;

    // Gated as computed, then listed in single precision.
    const double s = loudnessFromPower (sumOfLast (blockPowers, 30) / 30.0);

    if (s > -70.0)
    {
        const auto listed = (float) s;
        shortTermForLra.add ((double) listed, powerOfLoudness (listed));
    }

    ++lraCounter;

    if (lraCounter % 10 == 0 && shortTermForLra.size() > 20)
    {
        const double meanPower = shortTermForLra.getTotalPower() / (double) shortTermForLra.size();
        const double threshold = loudnessFromPower (meanPower) - 20.0;
        const int64_t n = shortTermForLra.countAbove (threshold);

        if (n > 10)
        {
            // Zero-based indices into the values above the gate, sorted ascending: the upper
            // one is one below floor (0.95 n), the lower one floor (0.1 n) itself.
            const int64_t below = shortTermForLra.size() - n;
            const auto low = (int64_t) std::floor (0.1 * (double) n);
            const auto high = (int64_t) std::floor (0.95 * (double) n) - 1;

            loudnessRange = (float) shortTermForLra.valueAtRank (below + high)
                          - (float) shortTermForLra.valueAtRank (below + low);
        }
    }
}

const std::array<float, Analyser::numBands>& Analyser::getBandCentres()
{
    // Band j is centred on 20 * 1000^(j / 511) Hz, in single precision: 20 Hz to 20 kHz.
    static const auto centres = []
    {
        std::array<float, numBands> c {};

        for (int j = 0; j < numBands; ++j)
            c[(size_t) j] = 20.0f * std::pow (1000.0f, (float) j / 511.0f);

        return c;
    }();

    return centres;
}

void Analyser::updateSpectrum (double dt)
{
    // The ring from its oldest sample on, in two straight runs that the compiler can vectorise.
    const auto older = (size_t) (fftSize - monoIndex);

    for (size_t i = 0; i < older; ++i)
        fftBuffer[i] = monoRing[(size_t) monoIndex + i] * hann[i];

    for (size_t i = older; i < (size_t) fftSize; ++i)
        fftBuffer[i] = monoRing[i - older] * hann[i];

    // Only the bins below half the rate are read; their magnitudes replace the samples.
    fft->perform (fftBuffer.data(), fftBuffer.data());

    const float* magnitude = fftBuffer.data();
    const double binHz = sampleRate / fftSize;
    const auto fall = (float) (40.0 * dt);
    const auto peakFall = (float) (8.0 * dt);
    const double ratio = std::pow (1000.0, 1.0 / 1022.0);
    constexpr float fullScale = 2048.0f;   // a unit sine through the 8192-point Hann window

    const auto& bandCentres = getBandCentres();

    const auto decibels = [] (float v)
    {
        return std::max (-200.0f, 20.0f * std::log10 (std::max (v, 1.0e-9f)));
    };

    // The narrow bands share their bins: each bin's level is taken once per update, in the
    // order the bands ask for them (their bins only ever move up).
    float binLevels[fftSize / 2];
    int levelsKnown = 0;

    const auto levelOf = [&] (int k)
    {
        while (levelsKnown <= k)
        {
            binLevels[levelsKnown] = decibels (magnitude[levelsKnown]);
            ++levelsKnown;
        }

        return (double) binLevels[k];
    };

    for (int j = 0; j < numBands; ++j)
    {
        const float centre = bandCentres[(size_t) j];
        const double lo = centre / ratio;
        const double hi = centre * ratio;
        float mag = 0.0f;

        if (hi - lo < 2.0 * binHz)
        {
            // Narrow band: interpolate between the bins around the centre.
            const double x = centre / binHz;
            const int i = std::clamp ((int) std::floor (x), 1, 4093);
            const double t = std::clamp (x - i, 0.0, 1.0);

            const double p0 = levelOf (std::max (i - 1, 1));
            const double p1 = levelOf (i);
            const double p2 = levelOf (i + 1);
            const double p3 = levelOf (i + 2);

            double c = p1 + 0.5 * t * ((p2 - p0) + t * ((2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) + t * (3.0 * (p1 - p2) + p3 - p0)));
            // Catmull-Rom overshoots; the curve never stands above the two bins around it.
            c = std::min (c, std::max (p1, p2));

            mag = c > -200.0 ? (float) std::pow (10.0, c / 20.0) : 0.0f;
        }
        else
        {
            // Bins past 4095 would be the mirror image of those below half the rate (and are
            // not computed), so a band above half the rate reads the last bin.
            const int k0 = std::clamp ((int) std::floor (lo / binHz), 1, 4095);
            const int k1 = std::max (k0, std::min (4095, (int) std::ceil (hi / binHz)));

            for (int k = k0; k <= k1; ++k)
                mag = std::max (mag, magnitude[k]);
        }

        const float level = mag > 0.0f ? decibelsFloored (mag / fullScale) : -100.0f;

        float& display = spectrum[(size_t) j];
        display = level > display ? level : std::max (display - fall, level);

        // Not max (display, hold - peakFall): the hold may stand one tick below the display.
        float& hold = spectrumPeak[(size_t) j];

        if (display > hold)
            hold = display;
        else
            hold -= peakFall;
    }

    const int kLo = std::max (2, (int) (30.0 / binHz));
    const int kHi = std::min (4094, (int) (5000.0 / binHz));

    dominantFreq = 0.0f;
    dominantLevel = -100.0f;

    if (kLo > kHi)
        return;

    float best = 0.0f;
    int bestIndex = -1;

    for (int k = kLo; k <= kHi; ++k)
    {
        if (magnitude[k] > best)   // strictly: the first of equal maxima wins
        {
            best = magnitude[k];
            bestIndex = k;
        }
    }

    if (bestIndex < 0 || best / fullScale <= 1.0e-4f)
        return;

    const double la = std::log ((double) magnitude[bestIndex - 1] + 1.0e-12);
    const double lb = std::log ((double) magnitude[bestIndex] + 1.0e-12);
    const double lc = std::log ((double) magnitude[bestIndex + 1] + 1.0e-12);
    const double d = la - 2.0 * lb + lc;
    const double offset = std::abs (d) > 1.0e-12 ? std::clamp (0.5 * (la - lc) / d, -0.5, 0.5) : 0.0;

    dominantFreq = (float) ((bestIndex + offset) * binHz);
    dominantLevel = decibelsFloored (best / fullScale);
}

//==============================================================================
juce::String noteNameForFrequency (double frequency)
{
    if (frequency <= 0.0)
        return {};

    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    const double midi = 12.0 * std::log2 (frequency / 440.0) + 69.0;
    const auto note = (int) std::round (midi);
    const auto cents = (int) std::round ((midi - note) * 100.0);
    const int octave = note / 12 - 1;   // truncates toward zero for the rare negative note

    return juce::String (names[((note % 12) + 12) % 12]) + juce::String (octave) + " "
         + (cents >= 0 ? "+" : "") + juce::String (cents) + " cents";
}
