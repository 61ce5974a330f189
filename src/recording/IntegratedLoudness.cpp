/*
 * Measures integrated loudness in two passes. The reader's frames go through per-channel
 * K-weighting filters, whose state carries across chunks. The squared outputs are summed into
 * sub-block powers. gatedLoudness then averages each run of four consecutive sub-blocks into
 * overlapping blocks and applies the absolute gate, then the relative gate.
 */
#include "recording/IntegratedLoudness.h"

#include "audio/KWeighting.h"

#include <vector>

namespace
{
constexpr int chunkFrames = 32768;

double gatedLoudness (const std::vector<double>& subBlockPowers)
{
    const auto numSubBlocks = subBlockPowers.size();

    // Four sub-blocks make the first block; 3 sub-blocks (a file under 400 ms) give no block at
    // all.
    if (numSubBlocks < 4)
        return -100.0;

    std::vector<double> blockPowers;
    blockPowers.reserve (numSubBlocks - 3);

    // Written as i + 3 < size so the unsigned index cannot wrap; 10 sub-blocks give 7 blocks.
    for (size_t i = 0; i + 3 < numSubBlocks; ++i)
        blockPowers.push_back ((subBlockPowers[i] + subBlockPowers[i + 1]
                                + subBlockPowers[i + 2] + subBlockPowers[i + 3]) / 4.0);

    double absoluteSum = 0.0;
    size_t absoluteCount = 0;

    for (auto power : blockPowers)
    {
        if (loudnessFromPower (power) > -70.0)
        {
            absoluteSum += power;
            ++absoluteCount;
        }
    }

    if (absoluteCount == 0)
        return -100.0;

    // The relative gate comes from the mean power of the blocks that passed the absolute gate,
    // converted to loudness, minus 10 LU.
    const double relativeThreshold = loudnessFromPower (absoluteSum / (double) absoluteCount) - 10.0;

    double gatedSum = 0.0;
    size_t gatedCount = 0;

    for (auto power : blockPowers)
    {
        const double loudness = loudnessFromPower (power);

        if (loudness > -70.0 && loudness > relativeThreshold)
        {
            gatedSum += power;
            ++gatedCount;
        }
    }

    return loudnessFromPower (gatedSum / (double) gatedCount);
}
} // namespace

double measureIntegratedLoudness (juce::AudioFormatReader& reader,
                                  std::function<void (float)> progress,
                                  float progressFrom,
                                  float progressTo)
{
    const auto length = reader.lengthInSamples;
    const double sampleRate = reader.sampleRate;
    const int subBlockLength = loudnessBlockLength (sampleRate);

    juce::AudioBuffer<float> buffer (2, chunkFrames);

    // Filter states carry over from chunk to chunk.
    auto shelfL = makeKWeightingShelf (sampleRate);
    auto shelfR = shelfL;
    auto highPassL = makeKWeightingHighPass (sampleRate);
    auto highPassR = highPassL;

    double sum = 0.0;
    int count = 0;
    std::vector<double> subBlockPowers;
    subBlockPowers.reserve ((size_t) (length / subBlockLength) + 1);

    for (juce::int64 p = 0; p < length; p += chunkFrames)
    {
        const int n = (int) juce::jmin ((juce::int64) chunkFrames, length - p);
        reader.read (&buffer, 0, n, p, true, true);

        const float* left = buffer.getReadPointer (0);
        const float* right = buffer.getReadPointer (1);

        for (int i = 0; i < n; ++i)
        {
            const double yL = highPassL.process (shelfL.process ((double) left[i]));
            const double yR = highPassR.process (shelfR.process ((double) right[i]));
            // Left and right powers are added with equal weight, not averaged, so the two channels
            // together form one sub-block power.
            sum += yL * yL + yR * yR;

            // count survives across chunks, so sub-blocks run over chunk boundaries and their
            // length does not depend on chunkFrames.
            if (++count == subBlockLength)
            {
                subBlockPowers.push_back (sum / (double) count);
                sum = 0.0;
                count = 0;
            }
        }

        if (progress)
            progress (progressFrom + (float) p * (progressTo - progressFrom) / (float) length);
    }

    // The open sub-block, shorter than 100 ms, is dropped.
    return gatedLoudness (subBlockPowers);
}
