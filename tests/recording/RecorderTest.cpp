#include "recording/AudioFiles.h"
#include "recording/Recorder.h"
#include "support/FileSizeLimit.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

using namespace testaudio;

namespace
{
/** A stereo block whose every sample tells which block and frame it is. */
struct Block
{
    Block (int id, int numFrames)
        : left ((size_t) numFrames), right ((size_t) numFrames)
    {
        for (int i = 0; i < numFrames; ++i)
        {
            left[(size_t) i] = noise (i, 0, (uint32_t) id);
            right[(size_t) i] = noise (i, 1, (uint32_t) id);
        }
    }

    void pushInto (Recorder& recorder) const    { recorder.push (left.data(), right.data(), size()); }
    int size() const                             { return (int) left.size(); }

    std::vector<float> left, right;
};

/** Frames from..from + block.size() of the file's audio equal the block. */
void expectBlockAt (const Audio& audio, int from, const Block& block)
{
    ASSERT_LE (from + block.size(), audio.samples.getNumSamples());

    for (int i = 0; i < block.size(); ++i)
    {
        ASSERT_EQ (audio.samples.getSample (0, from + i), block.left[(size_t) i]) << "frame " << from + i;
        ASSERT_EQ (audio.samples.getSample (1, from + i), block.right[(size_t) i]) << "frame " << from + i;
    }
}

/** The size that a WAV file's data chunk declares, read straight from the bytes, and where its
    data begins; -1 when there is no data chunk.
*/
std::pair<juce::int64, juce::int64> dataChunk (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto* p = static_cast<const uint8_t*> (bytes.getData());
    const auto size = (juce::int64) bytes.getSize();

    for (juce::int64 at = 12; at + 8 <= size;)
    {
        const auto length = (juce::int64) juce::ByteOrder::littleEndianInt (p + at + 4);

        if (std::memcmp (p + at, "data", 4) == 0)
            return { length, at + 8 };

        at += 8 + length + (length & 1);
    }

    return { -1, -1 };
}

/** Waits until the condition holds, for up to five seconds. */
bool waitFor (const std::function<bool()>& condition)
{
    for (int i = 0; i < 500 && ! condition(); ++i)
        juce::Thread::sleep (10);

    return condition();
}

/** Keeps the writer thread from draining the FIFO until released, as a stalled disk would. */
class StalledDisk final : private juce::TimeSliceClient
{
public:
    explicit StalledDisk (juce::TimeSliceThread& thread)
    {
        thread.addTimeSliceClient (this);
        entered.wait (5000);
    }

    ~StalledDisk() override
    {
        release.signal();
        left.wait (5000);
    }

private:
    int useTimeSlice() override
    {
        entered.signal();
        release.wait();
        left.signal();
        return -1;   // removes itself from the thread
    }

    juce::WaitableEvent entered, release, left;
};
} // namespace

using RecorderTest = TempHomeTest;

TEST (RecorderName, TimestampOfTheStartInLocalTime)
{
    const juce::Time start (2025, 2, 1, 14, 5, 9, 700, true);
    EXPECT_EQ (Recorder::makeFileName (start), "NUVARO_2025-03-01_14-05-09_original.wav");
}

TEST_F (RecorderTest, WritesTheBlocksUnchangedAsAFloatStereoWav)
{
    Recorder recorder;
    const auto folder = scratch().getChildFile ("not/yet/there");
    juce::String error;

    const auto before = juce::Time::getCurrentTime();
    ASSERT_TRUE (recorder.start (folder, 44100.0, error)) << error;
    const auto after = juce::Time::getCurrentTime();

    EXPECT_TRUE (recorder.recording.load());
    EXPECT_EQ (recorder.sampleRate, 44100.0);
    EXPECT_EQ (recorder.file.getParentDirectory(), folder);
    EXPECT_TRUE (recorder.file.getFileName() == Recorder::makeFileName (before)
                 || recorder.file.getFileName() == Recorder::makeFileName (after))
        << recorder.file.getFileName();

    const Block blocks[] = { { 1, 512 }, { 2, 1000 }, { 3, 4096 }, { 4, 1 } };

    for (const auto& b : blocks)
        b.pushInto (recorder);

    EXPECT_EQ (recorder.samplesWritten.load(), 512 + 1000 + 4096 + 1);

    const auto file = recorder.stop();
    EXPECT_EQ (file, recorder.file);
    EXPECT_FALSE (recorder.recording.load());
    EXPECT_EQ (recorder.writer, nullptr);

    // The header is final as soon as the stop returns.
    auto reader = openReader (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_TRUE (reader->usesFloatingPointData);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->lengthInSamples, 512 + 1000 + 4096 + 1);
    reader.reset();

    const auto audio = readWav (file);
    int from = 0;

    for (const auto& b : blocks)
    {
        expectBlockAt (audio, from, b);
        from += b.size();
    }

    // The recording is still described until the next start; a second stop has nothing to end.
    EXPECT_EQ (recorder.samplesWritten.load(), from);
    EXPECT_EQ (recorder.stop(), juce::File());
    EXPECT_EQ (recorder.file, file);
}

TEST_F (RecorderTest, StartsWithinOneSecondNeverOverwrite)
{
    Recorder recorder;
    const auto folder = scratch();

    // Whatever second the start falls in, a file of that name is there already.
    const auto now = juce::Time::getCurrentTime();
    juce::Array<juce::File> taken;

    for (int s = 0; s < 5; ++s)
    {
        taken.add (folder.getChildFile (Recorder::makeFileName (now + juce::RelativeTime::seconds (s))));
        ASSERT_TRUE (taken.getLast().replaceWithText ("earlier"));
    }

    juce::String error;
    juce::Array<juce::File> made;

    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE (recorder.start (folder, 48000.0, error)) << error;
        made.add (recorder.stop());
    }

    EXPECT_NE (made[0], made[1]);

    for (const auto& f : made)
    {
        EXPECT_FALSE (taken.contains (f)) << f.getFullPathName();
        EXPECT_TRUE (f.getFileName().matchesWildcard ("NUVARO_*_original(?).wav", false)) << f.getFileName();
        EXPECT_TRUE (f.existsAsFile());
    }

    for (const auto& f : taken)
        EXPECT_EQ (f.loadFileAsString(), "earlier");
}

TEST_F (RecorderTest, AFailedStartSaysWhyAndStaysIdle)
{
    Recorder recorder;
    juce::String error;

    // A recording before, whose count and markers must survive the failed starts.
    ASSERT_TRUE (recorder.start (scratch(), 48000.0, error)) << error;
    const Block block (1, 480);
    block.pushInto (recorder);
    recorder.markerSeconds.push_back (0.01);
    recorder.stop();

    const auto aFile = scratch().getChildFile ("a file");
    ASSERT_TRUE (aFile.replaceWithText ("x"));

    const struct
    {
        const char* name;
        juce::File folder;
        juce::String error;
    } cases[] = {
        { "a folder below a file", aFile.getChildFile ("Grabaciones"), "No se pudo crear la carpeta de grabaciones" },
        { "a file where the folder should be", aFile, "No se pudo crear la carpeta de grabaciones" },
        { "a folder that takes no new files", juce::File ("/proc"), "No se pudo escribir en /proc" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        error.clear();

        EXPECT_FALSE (recorder.start (c.folder, 44100.0, error));
        EXPECT_EQ (error, c.error);
        EXPECT_FALSE (recorder.recording.load());
        EXPECT_EQ (recorder.writer, nullptr);
        EXPECT_EQ (recorder.samplesWritten.load(), 480);
        EXPECT_EQ (recorder.markerSeconds, std::vector<double> { 0.01 });

        // Pushing into a recorder that failed to start records nothing.
        block.pushInto (recorder);
        EXPECT_EQ (recorder.samplesWritten.load(), 480);
        EXPECT_EQ (recorder.stop(), juce::File());
    }

    EXPECT_EQ (aFile.loadFileAsString(), "x");
    EXPECT_EQ (scratch().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
}

TEST_F (RecorderTest, PushDropsWholeBlocksAndCountsOnlyWhatIsWritten)
{
    Recorder recorder;
    juce::String error;

    const Block notRecording (9, 100);
    notRecording.pushInto (recorder);
    EXPECT_EQ (recorder.samplesWritten.load(), 0);

    // The disk stalls from the start, so the FIFO (one frame less than its size) only fills.
    const int room = Recorder::fifoFrames - 1;
    const Block a (1, 1000), busy (2, 2000), c (3, 100000), tooBig (4, room - 101000 + 1),
        exactFit (5, room - 101000), oneMore (6, 1);
    std::vector<const Block*> written;

    {
        StalledDisk stalled (recorder.thread);
        ASSERT_TRUE (recorder.start (scratch(), 48000.0, error)) << error;

        const struct
        {
            const Block& block;
            bool lockBusy;
            bool accepted;
        } steps[] = {
            { a, false, true },
            { busy, true, false },       // a stop, or another producer, holds the writer
            { c, false, true },
            { tooBig, false, false },    // one frame more than is free: none of it goes in
            { exactFit, false, true },
            { oneMore, false, false },   // the FIFO is full
        };

        juce::int64 expected = 0, dropped = 0;

        for (const auto& s : steps)
        {
            SCOPED_TRACE (s.block.size());

            if (s.lockBusy)
            {
                // The lock is re-entrant, so the push comes from another thread, as the audio does.
                const juce::ScopedLock sl (recorder.writerLock);
                std::thread producer ([&] { s.block.pushInto (recorder); });
                producer.join();
            }
            else
            {
                s.block.pushInto (recorder);
            }

            if (s.accepted)
            {
                expected += s.block.size();
                written.push_back (&s.block);
            }
            else
            {
                dropped += s.block.size();
            }

            EXPECT_EQ (recorder.samplesWritten.load(), expected);
            EXPECT_EQ (recorder.droppedFrames.load(), dropped);
        }
    }

    const auto file = recorder.stop();
    EXPECT_EQ (recorder.losses.droppedFrames, 2000 + (room - 101000 + 1) + 1);
    const auto audio = readWav (file);
    ASSERT_EQ (audio.samples.getNumSamples(), recorder.samplesWritten.load());

    int from = 0;

    for (const auto* b : written)
    {
        expectBlockAt (audio, from, *b);
        from += b->size();
    }

    notRecording.pushInto (recorder);
    EXPECT_EQ (recorder.samplesWritten.load(), from);
}

TEST_F (RecorderTest, DestroyedWhileRecordingLeavesACompleteRawFile)
{
    juce::File file;
    const Block block (1, 48000);

    {
        Recorder recorder;
        juce::String error;
        ASSERT_TRUE (recorder.start (scratch(), 48000.0, error)) << error;
        file = recorder.file;
        block.pushInto (recorder);
    }

    const auto audio = readWav (file);
    ASSERT_EQ (audio.samples.getNumSamples(), block.size());
    expectBlockAt (audio, 0, block);
    EXPECT_EQ (scratch().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (RecorderTest, AFailedDiskWriteEndsTheRecordingWithAValidFileOfWhatReachedTheDisk)
{
    struct Case
    {
        const char* name;
        rlim_t limit;
        bool starts;
    };

    // 48000 frames of 8 bytes each: a limit of 100000 bytes cuts the first second short; a limit
    // of 40 bytes does not even take the header.
    const Case cases[] = {
        { "full after a while", 100000, true },
        { "full from the start", 40, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = scratch().getChildFile (c.name);
        Recorder recorder;
        juce::String error;
        juce::File file;
        std::vector<Block> blocks;

        {
            const FileSizeLimit limit (c.limit);

            ASSERT_EQ (recorder.start (folder, 48000.0, error), c.starts) << error;

            if (! c.starts)
            {
                // A start that could not write is a failed start, and leaves nothing behind.
                EXPECT_TRUE (error.startsWith ("No se pudo escribir la grabacion: ")) << error;
                EXPECT_FALSE (recorder.recording.load());
                EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 0);
                continue;
            }

            for (int i = 0; i < 100 && ! recorder.hasWriteFailed(); ++i)
            {
                blocks.emplace_back (i + 1, 480);
                blocks.back().pushInto (recorder);
                juce::Thread::sleep (2);
            }

            ASSERT_TRUE (waitFor ([&] { return recorder.hasWriteFailed(); }));
            EXPECT_TRUE (recorder.getWriteFailure().isNotEmpty());

            // Nothing more is taken once the disk has failed.
            const auto queued = recorder.samplesWritten.load();
            Block (999, 480).pushInto (recorder);
            EXPECT_EQ (recorder.samplesWritten.load(), queued);

            recorder.markerSeconds.push_back (5.0);
            file = recorder.stop();
        }

        // The header speaks for exactly the audio in the file, and the time line for both.
        const auto [declared, dataStart] = dataChunk (file);
        EXPECT_EQ (dataStart + declared, file.getSize());
        EXPECT_GT (declared, 0);
        EXPECT_LT (declared, 100000);
        EXPECT_EQ (declared / 8, recorder.samplesWritten.load());
        EXPECT_EQ (recorder.markerSeconds, std::vector<double> { (double) (declared / 8) / 48000.0 });

        const auto audio = readWav (file);
        ASSERT_EQ (audio.samples.getNumSamples(), declared / 8);

        for (int b = 0; (b + 1) * 480 <= audio.samples.getNumSamples(); ++b)
            expectBlockAt (audio, b * 480, blocks[(size_t) b]);
    }
}

TEST_F (RecorderTest, TheHeaderFollowsTheAudioWhileRecording)
{
    Recorder recorder;
    juce::String error;
    ASSERT_TRUE (recorder.start (scratch(), 48000.0, error)) << error;

    // Three seconds at about real pace; a program killed now leaves what its header says.
    for (int i = 0; i < 300; ++i)
    {
        Block (i, 480).pushInto (recorder);

        if (i % 10 == 9)
            juce::Thread::sleep (5);
    }

    ASSERT_TRUE (waitFor ([&] { return dataChunk (recorder.file).first >= 2 * 48000 * 8; }))
        << dataChunk (recorder.file).first;

    auto reader = openReader (recorder.file);
    ASSERT_NE (reader, nullptr);
    EXPECT_GE (reader->lengthInSamples, 2 * 48000);
    EXPECT_LE (reader->lengthInSamples * 8 + dataChunk (recorder.file).second, recorder.file.getSize());
}

TEST_F (RecorderTest, AFileThatLosesItsNameIsWrittenBackWithEveryFrame)
{
    // Deleted while it records (noticed at a header update) or just before the stop (noticed
    // at the last header).
    const struct
    {
        const char* name;
        bool wholeFolder, beforeTheStop;
    } cases[] = {
        { "folder deleted", true, false },
        { "file deleted", false, false },
        { "folder deleted just before the stop", true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = scratch().getChildFile (c.name);
        Recorder recorder;
        juce::String error;
        ASSERT_TRUE (recorder.start (folder, 48000.0, error)) << error;
        const auto file = recorder.file;
        std::vector<Block> blocks;

        const auto push = [&] (int count)
        {
            for (int i = 0; i < count; ++i)
            {
                blocks.emplace_back ((int) blocks.size() + 1, 480);
                blocks.back().pushInto (recorder);
                juce::Thread::sleep (1);
            }
        };

        push (150);
        ASSERT_TRUE (waitFor ([&] { return recorder.getFramesOnDisk() == recorder.samplesWritten.load(); }));
        ASSERT_TRUE (c.wholeFolder ? folder.deleteRecursively() : file.deleteFile());

        if (! c.beforeTheStop)
        {
            // Written on into the nameless file until a header update notices.
            while (! recorder.hasLostItsName() && blocks.size() < 2000)
                push (10);

            ASSERT_TRUE (recorder.hasLostItsName());
            EXPECT_EQ (recorder.getNameLoss(), c.wholeFolder ? "Se borro la carpeta de grabaciones"
                                                             : "Se borro el archivo de la grabacion");
            push (20);
        }

        EXPECT_EQ (recorder.stop(), file);
        EXPECT_TRUE (recorder.hasLostItsName());

        const auto audio = readWav (file);
        ASSERT_EQ (audio.samples.getNumSamples(), (int) blocks.size() * 480);
        EXPECT_EQ (recorder.samplesWritten.load(), audio.samples.getNumSamples());

        for (size_t b = 0; b < blocks.size(); ++b)
            expectBlockAt (audio, (int) b * 480, blocks[b]);
    }
}
