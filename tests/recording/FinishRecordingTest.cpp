/*
 * Drives finishRecording end to end on float WAV recordings written into a scratch folder, then
 * reads back what it leaves behind. The tests cover the gain chosen against the loudness target
 * and its bounds, the 24-bit WAV with its frames unshifted, the cue points and the markers text
 * file. They also cover the MP3 frame layout and Info tag, the true-peak ceiling under independent
 * meters, the names given to outputs and kept originals, the refusal of short or unreadable input,
 * and the progress reports. Each test makes its raw recording with makeRaw, calls finishRecording
 * with options from makeOptions, and follows the paths in the returned result. The MP3 length
 * check runs the lame command-line tool, and a failed start reads as length -1.
 */
#include "recording/AudioFiles.h"
#include "recording/FinishRecording.h"
#include "recording/TruePeakLimiter.h"
#include "support/SincTruePeak.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testaudio;

namespace
{
// Fixes the target at -14 and the true-peak ceiling at -1 dB with onlyUp off, so a test states
// only the outputs it wants and whether to normalize. Tests that need another target or onlyUp
// overwrite the field afterwards.
FinishOptions makeOptions (bool normalize, bool wav, bool mp3, bool keepOriginal = false)
{
    FinishOptions options;
    options.normalize = normalize;
    options.onlyUp = false;
    options.target = -14.0;
    options.truePeakCeilingDb = -1.0;
    options.wav = wav;
    options.mp3 = mp3;
    options.keepOriginal = keepOriginal;
    return options;
}

// Turns a peak in dB into linear amplitude, e.g. -20 dB gives 10^(-1) = 0.1. It returns a 1 kHz
// sine of that peak, the same on every channel since the channel argument is ignored.
Generator sineAt (double peakDb, double rate = 48000.0)
{
    const double peak = std::pow (10.0, peakDb / 20.0);
    return [=] (juce::int64 i, int) { return sine (i, 1000.0, rate, peak); };
}

/** The frames of an MPEG-1 layer III file, as far as their headers can be followed. */
struct Mp3Frame
{
    int bitrateKbps = 0, sampleRate = 0, mode = 0;
    size_t offset = 0, size = 0;
};

// Steps from header to header by each frame's computed size, starting at byte 0. It stops at the
// first bytes that are no MPEG-1 layer III header, at a zero table entry, or when fewer than four
// bytes remain. Anything in front of the first frame, such as a tag, therefore yields no frames at
// all.
std::vector<Mp3Frame> readMp3Frames (const juce::MemoryBlock& data)
{
    static const int bitrates[] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 };
    static const int rates[] = { 44100, 48000, 32000, 0 };

    std::vector<Mp3Frame> frames;
    const auto* bytes = static_cast<const uint8_t*> (data.getData());
    size_t pos = 0;

    while (pos + 4 <= data.getSize())
    {
        // Sync word, MPEG-1, layer III.
        if (bytes[pos] != 0xff || (bytes[pos + 1] & 0xfe) != 0xfa)
            break;

        Mp3Frame f;
        f.offset = pos;
        // The upper four bits of the third header byte index the bitrate table, whose first and
        // last entries are 0 and end the walk below.
        f.bitrateKbps = bitrates[bytes[pos + 2] >> 4];
        f.sampleRate = rates[(bytes[pos + 2] >> 2) & 3];
        f.mode = bytes[pos + 3] >> 6;

        if (f.bitrateKbps == 0 || f.sampleRate == 0)
            break;

        // Bytes per frame from bitrate, rate and the padding bit. At 320 kbps and 48 kHz this is
        // 144000 * 320 / 48000 = 960. At 44.1 kHz integer division gives 1044, plus 0 or 1 padding
        // byte.
        f.size = (size_t) (144000 * f.bitrateKbps / f.sampleRate + ((bytes[pos + 2] >> 1) & 1));
        frames.push_back (f);
        // A last frame cut short is still pushed; the test sums the sizes against the file size,
        // so an overrun shows there.
        pos += f.size;
    }

    return frames;
}

/** Decodes with LAME's own decoder, which honours the delay and padding in the Info tag. */
juce::int64 decodedLength (const juce::File& mp3, const juce::File& wav)
{
    juce::ChildProcess lame;

    // Returns -1 when lame cannot be started or its output cannot be opened. The wait is capped at
    // 60 seconds and its result is not checked.
    if (! lame.start (juce::StringArray { "lame", "--silent", "--decode", mp3.getFullPathName(), wav.getFullPathName() }))
        return -1;

    lame.waitForProcessToFinish (60000);
    auto reader = openReader (wav);
    return reader != nullptr ? reader->lengthInSamples : -1;
}
} // namespace

// makeRaw writes a two-channel float WAV into the scratch folder. The shorter overload uses a
// fixed name ending in _original.wav, which later tests rely on when they predict output names and
// the Originales folder.
class FinishRecording : public TempHomeTest
{
protected:
    juce::File makeRaw (const juce::String& name, double rate, juce::int64 frames, const Generator& generator)
    {
        auto file = scratch().getChildFile (name);
        writeFloatWav (file, rate, 2, frames, generator);
        return file;
    }

    juce::File makeRaw (double rate, juce::int64 frames, const Generator& generator)
    {
        return makeRaw ("NUVARO_2025-03-01_14-05-09_original.wav", rate, frames, generator);
    }
};

TEST_F (FinishRecording, GainTowardsTheTargetWithinItsBounds)
{
    struct Case
    {
        double sineDb;
        bool normalize, onlyUp;
        double expectedGain;   // within the 0.1 dB by which the sine's loudness may differ from its peak
        bool exact;
    };

    // With the target at -14 the free gain is -14 minus the measured loudness, so a -20 dB sine
    // gets about +6. A -1 dB sine would need -13 but is held at -12, or at 0 with onlyUp. A -50 dB
    // sine would need +36 but is held at +30.
    const Case cases[] = {
        { -20.0, true,  false,   6.0, false },
        { -20.0, false, false,   0.0, true },    // automatic volume off: no gain whatever the level
        {  -1.0, true,  false, -12.0, true },    // lower bound
        {  -1.0, true,  true,    0.0, true },    // only up
        { -50.0, true,  false,  30.0, true },    // cap
    };

    for (const auto& c : cases)
    {
        const auto raw = makeRaw (48000.0, 48000, sineAt (c.sineDb));
        auto options = makeOptions (c.normalize, true, false);
        options.onlyUp = c.onlyUp;

        const auto result = finishRecording (raw, {}, options, {});
        ASSERT_TRUE (result.ok) << result.message;
        EXPECT_NEAR (result.loudnessIn, c.sineDb, 0.1);

        // Bounded cases must hit their bound exactly. The free case is checked against the formula
        // instead, since the measured loudness is only within 0.1 dB of the sine's peak.
        if (c.exact)
            EXPECT_EQ (result.gainDb, c.expectedGain) << c.sineDb;
        else
            EXPECT_DOUBLE_EQ (result.gainDb, -14.0 - result.loudnessIn);

        EXPECT_NEAR (result.gainDb, c.expectedGain, 0.1);

        // Gain changes the level only by gainDb (the limiter has nothing to do under the ceiling),
        // so the final WAV lands where the gain says, and on the target when it is free to.
        if (c.sineDb + result.gainDb < -2.0)
            EXPECT_NEAR (result.loudnessOut, result.loudnessIn + result.gainDb, 0.05);

        // Deleting the WAV frees its name, so the next case gets the plain output name rather than
        // a numbered one.
        juce::File (result.wavFile).deleteFile();
    }
}

TEST_F (FinishRecording, SilentForTheMeterGetsNoGainButStillTheLimiter)
{
    // A slow rise to a DC level: the K-weighting removes it, so the recording measures
    // -100 LUFS, yet its samples stand above the ceiling.
    const double rate = 48000.0;
    const juce::int64 rise = (juce::int64) rate * 10;
    const auto raw = makeRaw (rate, rise + 24000, [=] (juce::int64 i, int) {
        const double t = std::min (1.0, (double) i / (double) rise);
        // A smoothstep from 0 up to 0.95 over ten seconds, then held at 0.95 for the last 24000
        // frames. 0.95 is about -0.45 dBFS, above the -1 dB ceiling.
        return (float) (0.95 * t * t * (3.0 - 2.0 * t));
    });

    const auto result = finishRecording (raw, {}, makeOptions (true, true, false), {});
    ASSERT_TRUE (result.ok) << result.message;
    EXPECT_LE (result.loudnessIn, -70.0);
    // With the gain exactly zero, any change to the samples below can only come from the limiter.
    EXPECT_EQ (result.gainDb, 0.0);

    const auto final = readWav (juce::File (result.wavFile));
    EXPECT_EQ (final.samples.getNumSamples(), (int) (rise + 24000));
    // Held at the ceiling, within the thousandth by which the limiter's detector reads a steady
    // level high.
    const float ceiling = std::pow (10.0f, -1.1f / 20.0f);
    EXPECT_NEAR (final.samples.getMagnitude (0, final.samples.getNumSamples()), ceiling, ceiling * 1.0e-3f);
}

TEST_F (FinishRecording, FinalWavHasTheRawFramesInPlace)
{
    // Lengths that are not a multiple of the chunk, and a rate whose limiter window is odd.
    struct Case
    {
        double rate;
        juce::int64 frames;
        bool normalize;
    };

    // 2 * 32768 + 1234 = 66770 and 32768 + 7 = 32775 frames each leave a partial last chunk. The
    // third case repeats the first with normalize off, where the gain is 0 dB.
    const Case cases[] = { { 48000.0, 2 * 32768 + 1234, true }, { 44100.0, 32768 + 7, true }, { 48000.0, 2 * 32768 + 1234, false } };

    for (const auto& c : cases)
    {
        // Quiet noise: peaks stay under the ceiling after the gain, so only the gain touches it,
        // and any shift of even one frame would show.
        const auto raw = makeRaw (c.rate, c.frames, [] (juce::int64 i, int ch) { return 0.01f * noise (i, ch); });
        const auto rawAudio = readWav (raw);

        // keepOriginal moves the raw file aside instead of deleting it. It is removed through
        // movedOriginal at the end so the next case starts from the same folder.
        const auto result = finishRecording (raw, {}, makeOptions (c.normalize, true, false, true), {});
        ASSERT_TRUE (result.ok) << result.message;

        const auto final = readWav (juce::File (result.wavFile));
        ASSERT_EQ (final.samples.getNumSamples(), (int) c.frames);
        EXPECT_EQ (final.bitsPerSample, 24);
        EXPECT_EQ (final.sampleRate, c.rate);
        // Noise at 0.01 measures far below -14 LUFS, so normalizing raises it by more than 1 dB,
        // while without normalize the gain stays at 0.
        EXPECT_EQ (c.normalize, result.gainDb > 1.0);

        // Every output sample must equal the raw sample at the same index times the linear gain. A
        // shift of the audio by any number of frames would give a large error here.
        const float g = std::pow (10.0f, (float) result.gainDb / 20.0f);
        float worst = 0.0f;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < final.samples.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (final.samples.getSample (ch, i) - rawAudio.samples.getSample (ch, i) * g));

        EXPECT_LT (worst, 1.5e-7f) << c.rate;   // one step of 24 bits
        juce::File (result.movedOriginal).deleteFile();
        juce::File (result.wavFile).deleteFile();
    }
}

TEST_F (FinishRecording, MarkersBecomeCuePointsAndATextFile)
{
    const auto raw = makeRaw (48000.0, 48000 * 3, sineAt (-20.0));
    const std::vector<double> markers { 0.5, 1.25, 2.99999 };

    const auto result = finishRecording (raw, markers, makeOptions (true, true, false), {});
    ASSERT_TRUE (result.ok) << result.message;

    const auto final = readWav (juce::File (result.wavFile));
    EXPECT_EQ (final.metadata["NumCuePoints"], "3");

    // At 48 kHz, 0.5 s lands on 24000 and 1.25 s on 60000. 2.99999 s is 143999.52 and must land on
    // 143999, the last frame of the 144000-frame file, not on 144000.
    const juce::String offsets[] = { "24000", "60000", "143999" };

    for (int i = 0; i < 3; ++i)
    {
        // Identifiers count from 1 in marker order.
        EXPECT_EQ (final.metadata["Cue" + juce::String (i) + "Identifier"], juce::String (i + 1));
        EXPECT_EQ (final.metadata["Cue" + juce::String (i) + "Offset"], offsets[i]);
    }

    const auto text = scratch().getChildFile ("NUVARO_2025-03-01_14-05-09_marcas.txt");
    // Each line is Marca n, two spaces and mm:ss with the seconds truncated (1.25 s gives 00:01,
    // 2.99999 s gives 00:02), ending in CRLF. The file is named from the raw file with _original
    // replaced by _marcas.txt.
    EXPECT_EQ (text.loadFileAsString(), "Marca 1  00:00\r\nMarca 2  00:01\r\nMarca 3  00:02\r\n");
}

TEST_F (FinishRecording, MarkersTextCountsMinutesPastNinetyNine)
{
    const auto raw = makeRaw (48000.0, 24000, sineAt (-20.0));
    // Markers keep the order given and are not sorted. 67.9 s reads 01:07, 6000 s reads 100:00,
    // 5999.99 s truncates to 99:59, and 0 reads 00:00. All of them lie past the end of the 0.5 s
    // recording and are still listed.
    const std::vector<double> markers { 67.9, 6000.0, 5999.99, 0.0 };

    const auto result = finishRecording (raw, markers, makeOptions (false, true, false), {});
    ASSERT_TRUE (result.ok) << result.message;

    const auto text = scratch().getChildFile ("NUVARO_2025-03-01_14-05-09_marcas.txt");
    juce::MemoryBlock bytes;
    text.loadFileAsData (bytes);
    EXPECT_EQ (bytes.toString(), "Marca 1  01:07\r\nMarca 2  100:00\r\nMarca 3  99:59\r\nMarca 4  00:00\r\n");
}

TEST_F (FinishRecording, WithoutMarkersNoCuesAndNoTextFile)
{
    const auto raw = makeRaw (48000.0, 24000, sineAt (-20.0));
    const auto earlier = scratch().getChildFile ("NUVARO_2025-03-01_14-05-09_marcas.txt");
    // A markers file left from before must survive a finish with no markers, so an empty marker
    // list writes no text file at all.
    earlier.replaceWithText ("from before");

    const auto result = finishRecording (raw, {}, makeOptions (false, true, false), {});
    ASSERT_TRUE (result.ok) << result.message;

    EXPECT_FALSE (readWav (juce::File (result.wavFile)).metadata.containsKey ("NumCuePoints"));
    EXPECT_EQ (earlier.loadFileAsString(), "from before");
}

TEST_F (FinishRecording, Mp3IsConstant320JointStereoWithItsInfoTag)
{
    struct Case
    {
        double rate;
        int outRate;
    };

    // Rates above 48 kHz come out at half: 96000 as 48000 and 88200 as 44100.
    const Case cases[] = { { 48000.0, 48000 }, { 44100.0, 44100 }, { 96000.0, 48000 }, { 88200.0, 44100 } };

    for (const auto& c : cases)
    {
        // One and a half seconds plus 77 frames, a length that is no whole number of 1152-sample
        // MP3 frames.
        const auto frames = (juce::int64) (c.rate * 1.5) + 77;
        const auto raw = makeRaw (c.rate, frames, [] (juce::int64 i, int ch) { return 0.2f * noise (i, ch); });

        const auto result = finishRecording (raw, {}, makeOptions (true, false, true), {});
        ASSERT_TRUE (result.ok) << result.message;
        EXPECT_TRUE (result.wavFile.isEmpty());
        EXPECT_EQ (result.loudnessOut, -100.0);

        const juce::File mp3 (result.mp3File);
        // Named from the raw file with _original dropped and no (n) suffix, since the folder holds
        // no MP3 of that name.
        EXPECT_EQ (mp3.getFileName(), "NUVARO_2025-03-01_14-05-09.mp3");

        juce::MemoryBlock data;
        ASSERT_TRUE (mp3.loadFileAsData (data));
        const auto mp3Frames = readMp3Frames (data);
        // More than ten frames shows the walk went past the first header instead of stopping at a
        // tag.
        ASSERT_GT (mp3Frames.size(), 10u);

        size_t covered = 0;

        for (const auto& f : mp3Frames)
        {
            EXPECT_EQ (f.bitrateKbps, 320);
            EXPECT_EQ (f.sampleRate, c.outRate);
            EXPECT_EQ (f.mode, 1);   // joint stereo
            covered += f.size;
        }

        EXPECT_EQ (covered, data.getSize()) << "every byte belongs to a frame: no ID3 tag";

        // The first frame holds the encoder's tag (after 4 header and 32 side-info bytes).
        const auto* bytes = static_cast<const char*> (data.getData());
        const std::string firstFrame (bytes, mp3Frames[0].size);
        EXPECT_EQ (firstFrame.substr (36, 4), "Info");
        EXPECT_NE (firstFrame.find ("LAME"), std::string::npos);

        // The expected length is the raw length scaled by the output rate, e.g. 144077 * 48000 /
        // 96000 = 72038.5 for 96 kHz. It must come within one MP3 frame, which lame's decoder
        // reaches only by trimming the delay and padding from the Info tag.
        const auto expectedLength = (double) frames * c.outRate / c.rate;
        EXPECT_NEAR ((double) decodedLength (mp3, scratch().getChildFile ("decoded.wav")), expectedLength, 1152.0) << c.rate;
        mp3.deleteFile();
    }
}

TEST_F (FinishRecording, FinishedWavHoldsTheCeilingByIndependentMeters)
{
    // Programmes pushed hard towards their target, a ceiling of -1 dBTP, and the written file
    // read back by libebur128 and by a far finer reference than either our own or its detector.
    // Where the limiter has little to do, the loudness still lands on the target: it takes what
    // the peaks need and no more.
    const double rate = 48000.0;
    const juce::int64 frames = (juce::int64) rate * 6;

    // One period of a band-limited sawtooth (harmonics up to 20 kHz) of the given length.
    const auto sawtooth = [=] (int period)
    {
        auto table = std::make_shared<std::vector<float>> ((size_t) period);

        for (int k = 1; k * rate / period < 20000.0; ++k)
            for (int i = 0; i < period; ++i)
                (*table)[(size_t) i] += (float) (std::sin (2.0 * juce::MathConstants<double>::pi * k * i / period) / k);

        return table;
    };

    const auto low = sawtooth (480), lower = sawtooth (640), lowest = sawtooth (800);

    struct Case
    {
        const char* name;
        Generator generator;
        double target;
        bool quiet;   // reaches the target with little or no limiting
    };

    // Targets of -9 and -6 LUFS push most programmes over the ceiling, so the limiter must act.
    // Only the cases marked quiet must also land within 0.3 dB of their target.
    const Case cases[] = {
        { "white-noise bursts", [] (juce::int64 i, int c) { return (i % 24000) < 2400 ? 0.5f * noise (i, c) : 0.01f * noise (i, c); }, -9.0, false },
        { "hi-hats", [] (juce::int64 i, int c) {
              // Second differences of white noise: most of the energy in the top octaves.
              const float hiss = 0.25f * (noise (i, c) - 2.0f * noise (i - 1, c) + noise (i - 2, c));
              // Each burst decays with a time constant of 1500 frames and restarts every 6000
              // frames, eight times a second.
              return hiss * (float) std::exp (-(double) (i % 6000) / 1500.0); }, -9.0, false },
        { "bright low tones", [=] (juce::int64 i, int c) {
              // Offsets of 97 and 300 frames on channel 1 give the two channels different phases.
              return 0.1f * ((*low)[(size_t) ((i + 97 * c) % 480)] + (*lower)[(size_t) (i % 640)] + (*lowest)[(size_t) ((i + 300 * c) % 800)]); }, -9.0, false },
        { "18-19 kHz tones and clicks", [=] (juce::int64 i, int c) {
              // Tones at 18 and 18.9 kHz of 0.2 each, plus a 96-frame noise click at 0.5 every
              // 14400 frames (0.3 s).
              return sine (i, 18000.0, rate, 0.2) + sine (i + 7 * c, 18900.0, rate, 0.2) + ((i % 14400) < 96 ? 0.5f * noise (i, c) : 0.0f); }, -9.0, true },
        { "plain sine", [=] (juce::int64 i, int) { return sine (i, 997.0, rate, 0.1); }, -9.0, true },
        { "clipped noise", [] (juce::int64 i, int c) { return juce::jlimit (-1.0f, 1.0f, 3.0f * noise (i, c)); }, -6.0, false },
        { "square wave", [] (juce::int64 i, int) { return (i / 60) % 2 == 0 ? 0.9f : -0.9f; }, -6.0, false },
        { "intersample peaks", [] (juce::int64 i, int) { return 0.9f * (float) std::sin (juce::MathConstants<double>::halfPi * (double) i + 0.25 * juce::MathConstants<double>::pi); }, -6.0, false },
    };

    for (const auto& c : cases)
    {
        const auto raw = makeRaw (rate, frames, c.generator);
        auto options = makeOptions (true, true, false);
        options.target = c.target;

        const auto result = finishRecording (raw, {}, options, {});
        ASSERT_TRUE (result.ok) << result.message;

        const auto final = readWav (juce::File (result.wavFile));
        // The first meter must read at or under the -1 dB ceiling exactly, the second is allowed
        // 0.1 dB more.
        EXPECT_LE (referenceTruePeakDb (final.samples, rate), -1.0) << c.name;
        EXPECT_LE (sincTruePeakDb (final.samples), -0.9) << c.name;

        // Cases with heavy limiting only have to hold the ceiling, not reach the target.
        if (c.quiet)
            EXPECT_NEAR (result.loudnessOut, c.target, 0.3) << c.name;

        juce::File (result.wavFile).deleteFile();
    }
}

TEST_F (FinishRecording, NamesComeFromTheRawRecording)
{
    struct Case
    {
        const char* raw;
        std::vector<const char*> taken;
        const char* wav;
        const char* mp3;
        const char* markers;
    };

    // A taken name gets (2) before the extension. Every _original in the raw name is removed, and
    // an (n) after it carries into all output names, the markers file included. The markers file
    // keeps its plain name even when taken.
    const Case cases[] = {
        { "NUVARO_2025-03-01_14-05-09_original.wav", {}, "NUVARO_2025-03-01_14-05-09.wav", "NUVARO_2025-03-01_14-05-09.mp3", "NUVARO_2025-03-01_14-05-09_marcas.txt" },
        { "NUVARO_2025-03-01_14-05-09_original.wav", { "NUVARO_2025-03-01_14-05-09.wav", "NUVARO_2025-03-01_14-05-09.mp3", "NUVARO_2025-03-01_14-05-09_marcas.txt" },
          "NUVARO_2025-03-01_14-05-09(2).wav", "NUVARO_2025-03-01_14-05-09(2).mp3", "NUVARO_2025-03-01_14-05-09_marcas.txt" },
        { "NUVARO_2025-03-01_14-05-09_original(2).wav", {}, "NUVARO_2025-03-01_14-05-09(2).wav", "NUVARO_2025-03-01_14-05-09(2).mp3", "NUVARO_2025-03-01_14-05-09(2)_marcas.txt" },
        { "A_original_B_original.wav", {}, "A_B.wav", "A_B.mp3", "A_B_marcas.txt" },
    };

    for (const auto& c : cases)
    {
        // Emptying the folder per case keeps the names taken in one case out of the next.
        scratch().deleteRecursively();
        scratch().createDirectory();

        for (auto* name : c.taken)
            scratch().getChildFile (name).replaceWithText ("taken");

        const auto raw = makeRaw (c.raw, 48000.0, 9600, sineAt (-20.0));
        // One marker at 0.1 s makes the markers file appear. keepOriginal is off, so the raw file
        // must be gone afterwards.
        const auto result = finishRecording (raw, { 0.1 }, makeOptions (false, true, true), {});
        ASSERT_TRUE (result.ok) << result.message;

        EXPECT_EQ (result.wavFile, scratch().getChildFile (c.wav).getFullPathName());
        EXPECT_EQ (result.mp3File, scratch().getChildFile (c.mp3).getFullPathName());
        EXPECT_TRUE (juce::File (result.wavFile).existsAsFile());
        EXPECT_TRUE (juce::File (result.mp3File).existsAsFile());
        // The markers file is not made unique: one from before is replaced.
        EXPECT_EQ (scratch().getChildFile (c.markers).loadFileAsString(), "Marca 1  00:00\r\n") << c.raw;
        EXPECT_FALSE (raw.exists());
    }
}

TEST_F (FinishRecording, KeptRecordingGoesToOriginales)
{
    // Kept raw files go to the Originales subfolder under their own name. The second round writes
    // the same raw name again, so its kept copy gets (2).
    const auto originals = scratch().getChildFile ("Originales");

    for (int round = 1; round <= 2; ++round)
    {
        const auto raw = makeRaw (48000.0, 9600, sineAt (-20.0));
        const auto result = finishRecording (raw, {}, makeOptions (false, true, false, true), {});
        ASSERT_TRUE (result.ok) << result.message;

        // The second recording of the same name finds the first one there.
        const auto expected = originals.getChildFile (round == 1 ? "NUVARO_2025-03-01_14-05-09_original.wav"
                                                                 : "NUVARO_2025-03-01_14-05-09_original(2).wav");
        EXPECT_EQ (result.movedOriginal, expected.getFullPathName());
        EXPECT_TRUE (expected.existsAsFile());
        EXPECT_FALSE (raw.exists());
    }
}

TEST_F (FinishRecording, ShortOrUnreadableRecordingsTouchNothing)
{
    struct Case
    {
        juce::int64 frames;
        const char* message;
    };

    // 9600 frames (0.2 s at 48 kHz) is accepted and one frame fewer is refused; an empty message
    // stands for success.
    const Case cases[] = { { 9600, "" }, { 9599, "La grabacion es muy corta" } };

    for (const auto& c : cases)
    {
        scratch().deleteRecursively();
        scratch().createDirectory();

        const auto raw = makeRaw (48000.0, c.frames, sineAt (-20.0));
        const auto result = finishRecording (raw, { 0.1 }, makeOptions (true, true, true, true), {});

        EXPECT_EQ (result.ok, juce::String (c.message).isEmpty());
        EXPECT_EQ (result.message, c.message);
        // durationSeconds is filled in even for a refused recording.
        EXPECT_DOUBLE_EQ (result.durationSeconds, (double) c.frames / 48000.0);

        // Although keepOriginal is on, a refused recording stays in place: movedOriginal names its
        // own path and the folder holds nothing else.
        if (! result.ok)
        {
            EXPECT_TRUE (raw.existsAsFile());
            EXPECT_EQ (result.movedOriginal, raw.getFullPathName());
            EXPECT_EQ (scratch().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
        }
    }

    const auto notAudio = scratch().getChildFile ("X_original.wav");
    notAudio.replaceWithText ("not a wave file");
    // A file that is not audio gets the read error and is left where it was.
    const auto result = finishRecording (notAudio, {}, makeOptions (true, true, true), {});
    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.message, "No se pudo leer la grabacion");
    EXPECT_TRUE (notAudio.existsAsFile());
}

TEST_F (FinishRecording, ProgressRunsFromZeroToOne)
{
    const auto raw = makeRaw (48000.0, 3 * 32768, sineAt (-20.0));
    std::vector<float> reports;
    const auto result = finishRecording (raw, {}, makeOptions (true, true, false), [&] (float v) { reports.push_back (v); });
    ASSERT_TRUE (result.ok);

    // For three 32768-frame chunks: 0, 0.1 and 0.2 match the measuring reports mapped onto 0 to
    // 0.3, as in the IntegratedLoudness progress test, followed by 0.3. Then comes 0.3 + 0.7 *
    // frames done / 98304 after the first two chunks, about 0.533 and 0.767, and exactly 1 at the
    // end. The list is compared exactly, values and count.
    EXPECT_EQ (reports, (std::vector<float> { 0.0f, 0.1f, 0.2f, 0.3f,
                                              (32768.0f * 0.7f) / 98304.0f + 0.3f,
                                              (65536.0f * 0.7f) / 98304.0f + 0.3f, 1.0f }));
}
