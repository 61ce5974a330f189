#include "recording/Recorder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace
{
/** The audio side's push as it was before the recorder watched its disk and counted what it
    dropped: try-lock, hand the block to the threaded writer, count it. The reference the
    recorder's push is measured against; it writes through the same kind of stream, so that
    the writer thread behind it does the same work.
*/
struct UncheckedPush
{
    UncheckedPush (const juce::File& file, juce::TimeSliceThread& thread)
    {
        auto* stream = new RecordingStream (file, disk);
        writer = std::make_unique<juce::AudioFormatWriter::ThreadedWriter> (
            juce::WavAudioFormat().createWriterFor (stream, 48000.0, 2, 32, {}, 0), thread, Recorder::fifoFrames);
    }

    void push (const float* left, const float* right, int numFrames) noexcept
    {
        if (! recording.load())
            return;

        const juce::ScopedTryLock sl (lock);

        if (! sl.isLocked() || writer == nullptr)
            return;

        const float* channels[] = { left, right };

        if (writer->write (channels, numFrames))
            written.fetch_add (numFrames);
    }

    DiskWrites disk;
    std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter> writer;
    juce::CriticalSection lock;
    std::atomic<bool> recording { true };
    std::atomic<juce::int64> written { 0 };
};
} // namespace

// The recorder's push against the unchecked one, alternating in the same run, 480-frame blocks
// (10 ms at 48 kHz) in bursts the writer drains between, so that neither FIFO ever refuses.
static void RecorderPush (benchmark::State& state)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("nuvaro-bench", "");
    folder.createDirectory();

    Recorder recorder;
    juce::String error;

    if (! recorder.start (folder, 48000.0, error))
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }

    UncheckedPush reference (folder.getChildFile ("reference.wav"), recorder.thread);

    constexpr int blockFrames = 480, burst = 32;
    std::vector<float> left (blockFrames), right (blockFrames);

    for (int i = 0; i < blockFrames; ++i)
    {
        left[(size_t) i] = (float) (i % 97) / 97.0f;
        right[(size_t) i] = -left[(size_t) i];
    }

    using Clock = std::chrono::steady_clock;
    double recorderNs = 0.0, referenceNs = 0.0;
    juce::int64 blocks = 0, iteration = 0;

    for (auto _ : state)
    {
        double burstNs = 0.0;

        // Each side goes first in turn, so that warm caches favour neither.
        for (int side = 0; side < 2; ++side)
        {
            const bool recorderSide = (side == 0) == (iteration % 2 == 0);
            const auto start = Clock::now();

            for (int b = 0; b < burst; ++b)
            {
                if (recorderSide)
                    recorder.push (left.data(), right.data(), blockFrames);
                else
                    reference.push (left.data(), right.data(), blockFrames);
            }

            const auto ns = std::chrono::duration<double, std::nano> (Clock::now() - start).count();
            (recorderSide ? recorderNs : referenceNs) += ns;
            burstNs += ns;
        }

        blocks += burst;
        ++iteration;
        state.SetIterationTime (burstNs * 1e-9);

        // Let the writer catch up, untimed.
        while (recorder.getFramesOnDisk() < recorder.samplesWritten.load())
            juce::Thread::sleep (1);
    }

    const auto recorderFrames = recorder.samplesWritten.load();
    const auto referenceFrames = reference.written.load();
    recorder.stop();
    reference.writer.reset();
    folder.deleteRecursively();

    if (recorderFrames != blocks * blockFrames || referenceFrames != blocks * blockFrames)
        state.SkipWithError ("a FIFO refused blocks: the figures would compare different paths");

    state.counters["push_ns_per_block"] = recorderNs / (double) blocks;
    state.counters["reference_ns_per_block"] = referenceNs / (double) blocks;
    state.counters["ratio_vs_unchecked_push"] = recorderNs / referenceNs;
}
BENCHMARK (RecorderPush)->UseManualTime()->Iterations (3000);
