#pragma once

#include "audio/KWeighting.h"
#include "audio/LoudnessHistogram.h"
#include "audio/RealFftMagnitudes.h"
#include "audio/TruePeakDetector.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <vector>

/** The live measurement record.

    The audio side writes every stereo block into the lock-free FIFO with pushSamples();
    once per interface frame the view's tick calls update(), which drains the FIFO, runs
    every sample through the meters and refreshes the public result fields that the
    painting reads (under `lock`).

    Levels are in dB relative to full scale, loudness in LUFS, times in seconds.
*/
struct Analyser
{
    static constexpr int fifoCapacity = 262144;
    static constexpr int fftOrder = 13;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numBands = 512;
    static constexpr int scopeSize = 2048;
    static constexpr int numColumns = 1200;
    static constexpr int maxHistoryLength = 900;
    static constexpr int maxBlockPowers = 40;

    Analyser();
    ~Analyser();

    /** Sets the rate of a new stream, clears the filters' state and resets the loudness.
        Takes `lock`. Message thread only.
    */
    void prepare (double newSampleRate);

    /** Starts the programme measurements afresh: loudness lists, histories, integrated,
        loudness range and true-peak maximum. Takes no lock of its own.
    */
    void reset();

    /** Drains the FIFO and refreshes every result; dt is the tick's step (1/60 s).
        Takes `lock`. Message thread only.
    */
    void update (double dt);

    /** The producer side of the FIFO: queues as many of the block's first frames as fit and
        drops the rest. Never locks, never allocates, never waits. One producer at a time.
    */
    void pushSamples (const float* left, const float* right, int numFrames) noexcept;

    /** Runs `count` frames of the FIFO storage, from index `start`, through the meters. */
    void processSamples (int start, int count);

    /** Runs `count` frames of the given channels through the meters. */
    void processFrames (const float* left, const float* right, int count);

    /** Runs numFrames of silence through the meters, beside the FIFO: for the time a source
        delivers nothing at all. Takes `lock`. Message thread only.
    */
    void processSilence (int numFrames);

    /** Takes the mean power of one finished 100 ms block into the loudness measurements. */
    void processLoudnessBlock (double power);

    /** Refreshes the spectrum, its peak hold and the dominant frequency from the mono ring. */
    void updateSpectrum (double dt);

    /** The centre frequency of each spectrum band, in Hz. */
    static const std::array<float, numBands>& getBandCentres();

    //==============================================================================
    juce::CriticalSection lock;

    double sampleRate = 48000.0;

    float momentary = -100.0f;
    float shortTerm = -100.0f;
    float integrated = -100.0f;
    float loudnessRange = 0.0f;
    float truePeakMax = -100.0f;
    float peakL = -100.0f, peakR = -100.0f;
    float peakHoldL = -100.0f, peakHoldR = -100.0f;
    float vuL = -30.0f, vuR = -30.0f;
    float correlation = 0.0f;

    std::vector<float> spectrum;
    std::vector<float> spectrumPeak;
    float dominantFreq = 0.0f;
    float dominantLevel = -100.0f;

    std::vector<float> scopeL, scopeR;
    int scopeIndex = 0;

    std::vector<float> waveformPeak;
    std::vector<float> waveformTone;
    int waveformColumn = 0;

    std::vector<float> shortTermHistory;
    std::vector<float> integratedHistory;

    double historySeconds = 8.0;

    std::unique_ptr<juce::AbstractFifo> fifo;
    std::vector<float> fifoL, fifoR;

    std::unique_ptr<RealFftMagnitudes> fft;
    std::vector<float> hann;
    std::vector<float> fftBuffer;

    std::vector<float> monoRing;
    int monoIndex = 0;

    Biquad shelfL, shelfR, highPassL, highPassR;
    TruePeakDetector truePeakL, truePeakR;

    int blockSize = 4800;
    int blockCount = 0;
    int lraCounter = 0;
    double blockSum = 0.0;
    std::vector<double> blockPowers;

    // Every 400 ms power above the absolute gate and every 3 s loudness above it, since the
    // last reset. Held as fine histograms rather than lists, so that a meter left open all
    // day costs the same per block, and the same memory, as one opened a minute ago.
    GatedPowerHistogram gatedPowers;
    LoudnessRangeHistogram shortTermForLra;

    float maxAbsL = 0.0f, maxAbsR = 0.0f;
    double sumSqL = 0.0, sumSqR = 0.0;
    int sampleCount = 0;
    double holdTimerL = 0.0, holdTimerR = 0.0;
    double corrLL = 0.0, corrRR = 0.0, corrLR = 0.0;
    double historyTimer = 0.0;
    float prevMono = 0.0f;
    float columnPeak = 0.0f;
    double columnSumSq = 0.0;
    double columnSumDiffSq = 0.0;
    int columnCount = 0;
    int samplesPerColumn = 320;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Analyser)
};

/** The note nearest to a frequency, with its octave and the offset in cents,
    e.g. "A4 +0 cents" for 440 Hz; empty for frequencies at or below 0.
*/
juce::String noteNameForFrequency (double frequency);
