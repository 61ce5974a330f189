/*
 * Implements the recording tests' audio helpers. Generated signals are written as 32-bit float WAV
 * files through JUCE, and files are read back through JUCE's basic formats. libebur128 serves as
 * the reference for loudness and true peak, and a hash gives repeatable noise. Both meters go
 * through feed(), which builds an ebur128 state in the requested mode and passes it every frame at
 * once, interleaved. The state is freed by its unique_ptr deleter when the measuring function
 * returns.
 */
#include "recording/AudioFiles.h"

#include <ebur128.h>

#include <cmath>

namespace testaudio
{
void writeFloatWav (const juce::File& file, double sampleRate, int numChannels, juce::int64 numFrames,
                    const Generator& generator)
{
    // Deleted first so the WAV is written into an empty file.
    file.deleteFile();
    auto stream = file.createOutputStream();
    jassert (stream != nullptr);

    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, 32, {}, 0));
    jassert (writer != nullptr);
    // On success the writer owns the stream and deletes it, so the unique_ptr lets go to avoid a
    // second delete.
    stream.release();

    constexpr int block = 8192;
    juce::AudioBuffer<float> buffer (numChannels, block);

    for (juce::int64 start = 0; start < numFrames; start += block)
    {
        // The last block may be partial; for 100000 frames that is 12 blocks of 8192 and then
        // 1696.
        const int n = (int) std::min ((juce::int64) block, numFrames - start);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, generator (start + i, c));

        writer->writeFromAudioSampleBuffer (buffer, 0, n);
    }
}

std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}

Audio readWav (const juce::File& file)
{
    Audio audio;
    auto reader = openReader (file);

    if (reader == nullptr)
        return audio;

    audio.sampleRate = reader->sampleRate;
    audio.metadata = reader->metadataValues;
    audio.bitsPerSample = (int) reader->bitsPerSample;
    audio.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    // Every frame from 0 goes into the buffer sized just above.
    reader->read (&audio.samples, 0, (int) reader->lengthInSamples, 0, true, true);
    return audio;
}

namespace
{
using State = std::unique_ptr<ebur128_state, void (*) (ebur128_state*)>;

State feed (const juce::AudioBuffer<float>& audio, double sampleRate, int mode)
{
    const int channels = audio.getNumChannels();
    State state (ebur128_init ((unsigned int) channels, (unsigned long) sampleRate, mode),
                 [] (ebur128_state* s) { ebur128_destroy (&s); });

    // libebur128 takes interleaved frames, with channel c of frame i at index i * channels + c;
    // for stereo, frame 3's second channel is at index 7.
    std::vector<float> interleaved ((size_t) audio.getNumSamples() * (size_t) channels);

    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int c = 0; c < channels; ++c)
            interleaved[(size_t) (i * channels + c)] = audio.getSample (c, i);

    ebur128_add_frames_float (state.get(), interleaved.data(), (size_t) audio.getNumSamples());
    return state;
}
} // namespace

double referenceLoudness (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    auto state = feed (audio, sampleRate, EBUR128_MODE_I);
    double loudness = 0.0;
    ebur128_loudness_global (state.get(), &loudness);
    return loudness;
}

double referenceTruePeakDb (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    auto state = feed (audio, sampleRate, EBUR128_MODE_TRUE_PEAK);
    double highest = 0.0;

    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        double peak = 0.0;
        ebur128_true_peak (state.get(), (unsigned int) c, &peak);
        // The loudest channel's linear true peak is kept.
        highest = std::max (highest, peak);
    }

    // Floored at 1e-10, so silence gives -200 dB instead of the log of zero.
    return 20.0 * std::log10 (std::max (highest, 1.0e-10));
}

float noise (juce::int64 frame, int channel, uint32_t seed)
{
    // A hash of (frame, channel, seed): the same sample whatever order the frames are asked in.
    uint32_t x = (uint32_t) frame * 2654435761u ^ ((uint32_t) channel + 1u) * 40503u ^ seed * 2246822519u;
    // Shift-xor and multiply rounds spread every input bit, so neighbouring frames give unrelated
    // values.
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    // Maps 0 .. 4294967295 onto -1 .. 1, so 0 gives -1 and the largest value gives 1.
    return (float) ((double) x / 4294967295.0 * 2.0 - 1.0);
}
} // namespace testaudio
