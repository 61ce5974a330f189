#pragma once

#include "platform/HeldFile.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

/** What the raw recording's stream tells the recorder about the disk, across the writer thread. */
struct DiskWrites
{
    /** Bytes of audio that reached the file, after the header. The writer thread stores it at
        every write: a cache line of its own keeps that away from the audio side's counters.
    */
    alignas (64) std::atomic<juce::int64> dataBytes { 0 };

    /** A write failed; failure names the cause. failure is written once, before the flag. */
    alignas (64) std::atomic<bool> failed { false };
    juce::String failure;

    /** The file lost its name while being written: its folder, or the file itself, was deleted.
        What it held was written back to restored (empty when that failed), in the folder made
        again, and the rest goes there. Both are written once, before the flag.
    */
    alignas (64) std::atomic<bool> nameLost { false };
    bool folderDeleted = false;
    juce::File restored;

    void reset() noexcept;
};

/** The raw recording's file stream.

    The framework's threaded writer drops the WAV writer's answer, and a buffered file stream
    answers "written" for bytes that only reached its buffer; so every write here goes straight
    to the system and its outcome is reported to the recorder. After the first failed write the
    file is cut back to the end of the last complete one, and only rewrites inside the file (the
    header) are let through, so the header the WAV writer completes matches the audio on disk.

    A deleted file lives on while open, so a recording whose folder is deleted would go on into a
    file that vanishes at the stop. Each header update (about once a second) and the last one look
    whether the file still has its name; when not, the file is written back and goes on there.
*/
class RecordingStream final : public juce::OutputStream
{
public:
    RecordingStream (const juce::File& file, DiskWrites& report);
    ~RecordingStream() override;

    bool openedOk() const noexcept    { return out->openedOk(); }

    /** From here on the bytes written at the end of the file are audio. */
    void markDataStart();

    void flush() override;
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override;
    bool write (const void* data, size_t numBytes) override;

private:
    void fail();
    void keepName();

    juce::File file;
    std::unique_ptr<juce::FileOutputStream> out;
    std::unique_ptr<HeldFile> held;
    DiskWrites& report;
    juce::int64 dataStart = -1;
    juce::int64 end = 0;
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecordingStream)
};
