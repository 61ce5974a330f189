/*
 * Times the file-finishing code on a ten-minute stereo recording, each against a reference run in
 * the same loop. A lazily built fixture writes the raw WAV once per run into a fresh temporary
 * folder, and both benchmarks read it from there. The loudness benchmark reopens the file every
 * round and compares with libebur128 fed straight from the WAV data chunk. The finishing benchmark
 * runs finishRecording, then restores the original and deletes its outputs so every round starts
 * from the same folder. It then times LAME encoding the same audio, preloaded into memory.
 */
#include "recording/FinishRecording.h"
#include "recording/IntegratedLoudness.h"

#include <benchmark/benchmark.h>
#include <ebur128.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <lame/lame.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

// The finishing job against its physical floors, each measured in the same run: libebur128 for
// the file loudness, LAME alone for the whole job.
namespace
{
constexpr double rate = 48000.0;
// 48000 × 600 = 28,800,000 frames per channel, small enough for the int casts in
// FinishRecording_vsLameAlone.
constexpr juce::int64 tenMinutes = (juce::int64) rate * 600;

using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

/** Something like programme material: a few tones over noise, with the level moving about. */
float programme (juce::int64 i, int channel, uint32_t& seed)
{
    // A 32-bit linear congruential step that wraps through unsigned overflow. One seed serves both
    // channels and every frame, so the noise depends on the calling order: channel 0, then channel
    // 1, frame by frame.
    seed = seed * 1664525u + 1013904223u;
    const double t = (double) i / rate;
    const double noise = ((double) seed / 4294967296.0 * 2.0 - 1.0);
    // Channel 0 carries 220 Hz and channel 1 carries 330 Hz, both over a shared 1870 Hz tone at
    // half amplitude.
    const double tones = std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 110.0 * channel) * t)
                       + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 1870.0 * t);
    // The level swings between 0.05 and 0.25 over a 20 s period. At most 0.25 × (0.6 × 1.5 + 0.4)
    // = 0.325, so the signal never clips.
    const double level = 0.15 + 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 0.05 * t);
    return (float) (level * (0.6 * tones + 0.4 * noise));
}

/** A folder in the temporary area with the ten-minute raw recording, made once per run. */
struct Fixture
{
    Fixture()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("nuvaro-bench-", "", false);
        folder.createDirectory();
        // FinishRecording_vsLameAlone deletes a sibling text file with this same stem, so the two
        // names must stay in step.
        raw = folder.getChildFile ("NUVARO_2025-03-01_14-05-09_original.wav");

        // The writer takes ownership of the released stream, and destroying it at the end of the
        // constructor finalises the header before anything reads the file. 32 bits per sample must
        // match libebur128Loudness, which reads the data chunk as raw floats.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (raw.createOutputStream().release(), rate, 2, 32, {}, 0));

        juce::AudioBuffer<float> block (2, 32768);
        uint32_t seed = 1;

        for (juce::int64 p = 0; p < tenMinutes; p += block.getNumSamples())
        {
            // For example, 28,800,000 frames make 878 full blocks of 32768 and a last block of
            // 29,696 frames.
            const int n = (int) std::min ((juce::int64) block.getNumSamples(), tenMinutes - p);

            for (int i = 0; i < n; ++i)
                for (int c = 0; c < 2; ++c)
                    block.setSample (c, i, programme (p + i, c, seed));

            writer->writeFromAudioSampleBuffer (block, 0, n);
        }
    }

    ~Fixture()    { folder.deleteRecursively(); }

    juce::File folder, raw;
};

Fixture& fixture()
{
    // The file is built on the first call, so callers invoke this before their timed loop.
    static Fixture f;
    return f;
}

std::unique_ptr<juce::AudioFormatReader> openRaw()
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // A fresh format manager and reader on each call, so opening costs fall inside whatever times
    // the caller.
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (fixture().raw));
}

/** libebur128 in integrated mode, fed the file's interleaved float frames as they lie on disk. */
double libebur128Loudness (const juce::File& file)
{
    juce::FileInputStream in (file);
    juce::MemoryBlock header;
    in.readIntoMemoryBlock (header, 4096);
    const auto headerText = std::string (static_cast<const char*> (header.getData()), header.getSize());
    const auto dataChunk = headerText.find ("data");
    // The data chunk must start within the first 4096 bytes. The +8 skips its four-byte ID and
    // four-byte size.
    in.setPosition ((juce::int64) dataChunk + 8);

    auto* state = ebur128_init (2, (unsigned long) rate, EBUR128_MODE_I);
    std::vector<float> frames (2 * 32768);

    for (;;)
    {
        const auto bytes = in.read (frames.data(), (int) (frames.size() * sizeof (float)));

        if (bytes <= 0)
            break;

        // A byte count divided by 8 gives whole stereo frames.
        ebur128_add_frames_float (state, frames.data(), (size_t) bytes / (2 * sizeof (float)));
    }

    double loudness = 0.0;
    // The integrated loudness over the whole file, in LUFS.
    ebur128_loudness_global (state, &loudness);
    ebur128_destroy (&state);
    return loudness;
}

/** LAME alone: the same audio, already in memory, through the same settings into an MP3 file. */
void encodeWithLameAlone (const juce::AudioBuffer<float>& audio, const juce::File& target)
{
    auto* lame = lame_init();
    lame_set_in_samplerate (lame, (int) rate);
    lame_set_num_channels (lame, 2);
    lame_set_brate (lame, 320);
    lame_set_mode (lame, JOINT_STEREO);
    lame_set_quality (lame, 2);
    lame_set_VBR (lame, vbr_off);
    lame_set_bWriteVbrTag (lame, 1);
    lame_set_write_id3tag_automatic (lame, 0);
    // Constant 320 kbps joint stereo with the LAME info tag and without automatic ID3 tags.
    lame_init_params (lame);

    auto out = target.createOutputStream (32768);
    std::vector<unsigned char> bytes (96320);

    for (int p = 0; p < audio.getNumSamples(); p += 32768)
    {
        const int n = std::min (32768, audio.getNumSamples() - p);
        const int written = lame_encode_buffer_ieee_float (lame, audio.getReadPointer (0, p), audio.getReadPointer (1, p),
                                                           n, bytes.data(), (int) bytes.size());
        out->write (bytes.data(), (size_t) written);
    }

    // Writes the frames still buffered inside the encoder.
    out->write (bytes.data(), (size_t) lame_encode_flush (lame, bytes.data(), (int) bytes.size()));
    out->flush();

    std::vector<unsigned char> tag (8192, 0);
    // The tag frame can only be taken once all the audio is flushed, and before lame_close frees
    // the encoder.
    const auto tagSize = lame_get_lametag_frame (lame, tag.data(), tag.size());
    lame_close (lame);

    // The tag overwrites the placeholder frame at the very start of the file, so this needs a
    // seekable stream.
    if (tagSize > 0 && out->setPosition (0))
    {
        out->write (tag.data(), tagSize);
        out->flush();
    }
}
} // namespace

static void MeasureIntegratedLoudness_vsLibebur128 (benchmark::State& state)
{
    // The raw file is built here, outside any timed region.
    fixture();
    double ours = 0.0, reference = 0.0;

    for (auto _ : state)
    {
        auto start = Clock::now();
        auto reader = openRaw();
        benchmark::DoNotOptimize (measureIntegratedLoudness (*reader, {}, 0.0f, 0.0f));
        // Releasing the reader inside the timed span includes closing the file, matching the
        // reference, which opens and closes its own stream.
        reader.reset();
        const double ourTime = secondsSince (start);

        start = Clock::now();
        benchmark::DoNotOptimize (libebur128Loudness (fixture().raw));
        const double referenceTime = secondsSince (start);

        ours += ourTime;
        reference += referenceTime;
        // Only our time drives the reported figure; the reference appears only in the counters.
        state.SetIterationTime (ourTime);
    }

    state.counters["ours_s"] = ours / (double) state.iterations();
    state.counters["libebur128_s"] = reference / (double) state.iterations();
    // For example, 3 s for libebur128 against 2 s for ours gives 1.5.
    state.counters["speedup_vs_libebur128"] = reference / ours;   // target: at least 1.5
}
// A fixed five rounds, since each round reads ten minutes of audio twice.
BENCHMARK (MeasureIntegratedLoudness_vsLibebur128)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);

static void FinishRecording_vsLameAlone (benchmark::State& state)
{
    const auto raw = fixture().raw;
    const auto folder = fixture().folder;

    // About 230 MB of floats, read before the loop so that the LAME reference times encoding
    // alone.
    juce::AudioBuffer<float> audio (2, (int) tenMinutes);
    openRaw()->read (&audio, 0, (int) tenMinutes, 0, true, true);

    FinishOptions options;
    options.normalize = true;
    options.onlyUp = false;
    options.target = -14.0;
    options.truePeakCeilingDb = -1.0;
    options.wav = true;
    options.mp3 = true;
    options.keepOriginal = true;

    double ours = 0.0, reference = 0.0;

    for (auto _ : state)
    {
        auto start = Clock::now();
        const auto result = finishRecording (raw, { 12.0, 300.0 }, options, {});
        const double ourTime = secondsSince (start);

        // Cleanup still runs after an error, so a failed round leaves the folder as it found it.
        if (! result.ok)
            state.SkipWithError (result.message.toRawUTF8());

        // Back to where the recorder left it, and the outputs away, for the next round.
        juce::File (result.movedOriginal).moveFileTo (raw);
        juce::File (result.wavFile).deleteFile();
        juce::File (result.mp3File).deleteFile();
        folder.getChildFile ("NUVARO_2025-03-01_14-05-09_marcas.txt").deleteFile();

        const auto lameTarget = folder.getChildFile ("lame-alone.mp3");
        start = Clock::now();
        encodeWithLameAlone (audio, lameTarget);
        const double referenceTime = secondsSince (start);
        lameTarget.deleteFile();

        ours += ourTime;
        reference += referenceTime;
        state.SetIterationTime (ourTime);
    }

    state.counters["ours_s"] = ours / (double) state.iterations();
    state.counters["lame_alone_s"] = reference / (double) state.iterations();
    // For example, 1.10 means the whole job takes 10% longer than LAME encoding by itself.
    state.counters["ratio_vs_lame_alone"] = ours / reference;   // target: at most 1.15
}
BENCHMARK (FinishRecording_vsLameAlone)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
