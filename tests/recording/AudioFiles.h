#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <vector>

/** Small helpers for the recording tests: generated signals written as files, files read back,
    and libebur128 as the independent reference meter.
*/
namespace testaudio
{
/** sample (frame, channel) for every frame of every channel. */
using Generator = std::function<float (juce::int64 frame, int channel)>;

/** Writes a 32-bit float WAV like the recorder's raw recording. */
void writeFloatWav (const juce::File& file, double sampleRate, int numChannels, juce::int64 numFrames,
                    const Generator& generator);

/** The whole file as float samples, with its rate and metadata. */
struct Audio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    juce::StringPairArray metadata;
    int bitsPerSample = 0;
};

Audio readWav (const juce::File& file);

/** A reader for the file; empty when it cannot be opened. */
std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file);

/** libebur128's integrated loudness and its (4-times oversampled) true peak in dBTP. */
double referenceLoudness (const juce::AudioBuffer<float>& audio, double sampleRate);
double referenceTruePeakDb (const juce::AudioBuffer<float>& audio, double sampleRate);

/** Deterministic white noise in -1 .. 1. */
float noise (juce::int64 frame, int channel, uint32_t seed = 1);

/** A sine of the given peak and frequency. */
inline float sine (juce::int64 frame, double frequency, double sampleRate, double peak)
{
    return (float) (peak * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (double) frame / sampleRate));
}
} // namespace testaudio
