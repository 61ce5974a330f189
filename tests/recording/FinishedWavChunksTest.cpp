#include "recording/AudioFiles.h"
#include "recording/FinishRecording.h"
#include "recording/WavCuePoints.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstring>

using namespace testaudio;

namespace
{
/** One chunk of a RIFF file as it lies on disk. */
struct Chunk
{
    std::string id;
    juce::uint32 size = 0;
    size_t bodyOffset = 0;
};

juce::uint32 le32 (const juce::MemoryBlock& data, size_t offset)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (data.getData()) + offset);
}

/** Walks the chunks after "RIFF" size "WAVE"; every chunk must lie wholly inside the file. */
std::vector<Chunk> readChunks (const juce::MemoryBlock& data)
{
    std::vector<Chunk> chunks;
    size_t pos = 12;

    while (pos + 8 <= data.getSize())
    {
        Chunk c;
        c.id = std::string (static_cast<const char*> (data.getData()) + pos, 4);
        c.size = le32 (data, pos + 4);
        c.bodyOffset = pos + 8;
        EXPECT_LE (c.bodyOffset + c.size, data.getSize()) << "chunk " << c.id << " runs past the end";
        chunks.push_back (c);
        pos = c.bodyOffset + c.size + (c.size & 1);
    }

    EXPECT_EQ (pos, data.getSize()) << "bytes after the last chunk";
    return chunks;
}

const Chunk* findChunk (const std::vector<Chunk>& chunks, const char* id)
{
    for (const auto& c : chunks)
        if (c.id == id)
            return &c;

    return nullptr;
}
} // namespace

using FinishedWavChunks = TempHomeTest;

// Readers differ in which field of a cue point they place the marker by (the position or the
// sample offset); both must say the same. And no chunk may be malformed, or readers complain.
TEST_F (FinishedWavChunks, CuePointsSitAtTheirMarkersForEveryReader)
{
    const double rate = 44100.0;
    const juce::int64 frames = 44100 * 3;
    const auto raw = scratch().getChildFile ("NUVARO_2025-03-01_14-05-09_original.wav");
    writeFloatWav (raw, rate, 2, frames, [=] (juce::int64 i, int) { return sine (i, 440.0, rate, 0.3); });

    const std::vector<double> markers { 0.5, 1.25, 2.99999 };
    const juce::uint32 expected[] = { 22050, 55125, 132299 };

    FinishOptions options;
    options.normalize = true;
    options.wav = true;
    options.mp3 = false;
    const auto result = finishRecording (raw, markers, options, {});
    ASSERT_TRUE (result.ok) << result.message;
    const juce::File wav (result.wavFile);

    // The chunks as they lie in the file.
    juce::MemoryBlock data;
    ASSERT_TRUE (wav.loadFileAsData (data));
    ASSERT_GE (data.getSize(), 12u);
    ASSERT_EQ (std::memcmp (data.getData(), "RIFF", 4), 0);
    EXPECT_EQ (le32 (data, 4), data.getSize() - 8);
    ASSERT_EQ (std::memcmp (static_cast<const char*> (data.getData()) + 8, "WAVE", 4), 0);

    const auto chunks = readChunks (data);
    const auto* fmt = findChunk (chunks, "fmt ");
    const auto* audio = findChunk (chunks, "data");
    const auto* cue = findChunk (chunks, "cue ");
    ASSERT_NE (fmt, nullptr);
    ASSERT_NE (audio, nullptr);
    ASSERT_NE (cue, nullptr);
    EXPECT_EQ (audio->size, (juce::uint32) frames * 6u);

    ASSERT_EQ (cue->size, 4u + 24u * 3u);
    EXPECT_EQ (le32 (data, cue->bodyOffset), 3u);

    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE ("cue point " + std::to_string (i));
        const auto at = cue->bodyOffset + 4 + 24 * i;
        EXPECT_EQ (le32 (data, at), (juce::uint32) i + 1);                            // identifier
        EXPECT_EQ (le32 (data, at + 4), expected[i]);                                 // position
        EXPECT_EQ (std::memcmp (static_cast<const char*> (data.getData()) + at + 8, "data", 4), 0);
        EXPECT_EQ (le32 (data, at + 12), 0u);                                         // chunk start
        EXPECT_EQ (le32 (data, at + 16), 0u);                                         // block start
        EXPECT_EQ (le32 (data, at + 20), expected[i]);                                // sample offset
    }

    // A sampler chunk is allowed only when its size matches its loop count (36 + 24 per loop).
    if (const auto* smpl = findChunk (chunks, "smpl"))
    {
        ASSERT_GE (smpl->size, 36u);
        EXPECT_EQ (smpl->size, 36u + 24u * le32 (data, smpl->bodyOffset + 28));
    }

    // libsndfile reads the same cue points back, and finds nothing to complain about.
    SF_INFO info {};
    SNDFILE* file = sf_open (wav.getFullPathName().toRawUTF8(), SFM_READ, &info);
    ASSERT_NE (file, nullptr) << sf_strerror (nullptr);
    EXPECT_EQ (info.frames, frames);
    EXPECT_EQ (info.samplerate, 44100);
    EXPECT_EQ (info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);

    uint32_t count = 0;
    EXPECT_EQ (sf_command (file, SFC_GET_CUE_COUNT, &count, sizeof (count)), SF_TRUE);
    EXPECT_EQ (count, 3u);

    SF_CUES cues {};
    ASSERT_EQ (sf_command (file, SFC_GET_CUE, &cues, sizeof (cues)), SF_TRUE);
    ASSERT_EQ (cues.cue_count, 3u);

    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (cues.cue_points[i].indx, (int32_t) i + 1);
        EXPECT_EQ (cues.cue_points[i].position, expected[i]);
        EXPECT_EQ (cues.cue_points[i].sample_offset, expected[i]);
    }

    char log[8192] = {};
    sf_command (file, SFC_GET_LOG_INFO, log, sizeof (log));
    EXPECT_FALSE (juce::String (log).containsIgnoreCase ("should")) << log;
    sf_close (file);
}

// The helper's own limits: a file that is no WAV is left alone and said so; a WAV without the
// sampler chunk is fine as it is.
TEST_F (FinishedWavChunks, BlankingTheSamplerChunkNeedsAWav)
{
    const auto notWav = scratch().getChildFile ("texto.wav");
    ASSERT_TRUE (notWav.replaceWithText ("no es un WAV"));
    EXPECT_FALSE (blankSamplerChunk (notWav));
    EXPECT_EQ (notWav.loadFileAsString(), "no es un WAV");
    EXPECT_FALSE (blankSamplerChunk (scratch().getChildFile ("falta.wav")));

    const auto plain = scratch().getChildFile ("plain.wav");
    writeFloatWav (plain, 48000.0, 2, 480, [] (juce::int64, int) { return 0.0f; });
    juce::MemoryBlock before, after;
    ASSERT_TRUE (plain.loadFileAsData (before));
    EXPECT_TRUE (blankSamplerChunk (plain));
    ASSERT_TRUE (plain.loadFileAsData (after));
    EXPECT_EQ (before, after);
}
