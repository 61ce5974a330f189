#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include "recording/RecordingLosses.h"
#include "recording/RecordingStream.h"

#include <atomic>
#include <memory>
#include <vector>

/** Writes the incoming stereo audio, unchanged, into the raw recording: a 32-bit float WAV.

    A plain record held by value in the main view. Starting, stopping and the markers belong to
    the message thread; the audio side only calls push(), which never waits: it try-locks the
    writer and hands the block to the threaded writer's FIFO, which "NUVARO rec" drains to disk.

    The disk's answers come back through diskWrites: the message thread watches for a failed
    write and ends the recording there. The header is brought up to date about once a second, so
    a program killed while recording leaves a file that reads as all but its last moment.

    `thread` is the first member, so it is built first and destroyed last, after the writer.
*/
struct Recorder
{
    static constexpr int fifoFrames = 131072;

    /** Starts the writer thread; it runs as long as the recorder, also between recordings. */
    Recorder();

    /** Stops a recording in progress (its raw file is completed, not finished), then the thread. */
    ~Recorder();

    /** Begins a recording into folder at rate: creates the folder when missing and a new raw file
        named after the local time, made unique. On failure (including a disk that takes not even
        the header) returns false with a Spanish message in error, leaves no file and stays idle.
        Message thread.
    */
    bool start (const juce::File& folder, double rate, juce::String& error);

    /** Offers one stereo block to the recording. The block is written whole or not at all: it is
        dropped when no recording runs, when the writer is busy or when its FIFO lacks room, and
        only frames written are counted; a block lost while recording is added to droppedFrames.
        After a failed disk write nothing more is taken. Never waits, never allocates. Audio side.
    */
    void push (const float* left, const float* right, int numFrames) noexcept;

    /** Frames the source lost before they could be pushed: missing from the file as surely as a
        dropped block, and counted with those while recording. Never waits. Audio side.
    */
    void addLostFrames (juce::int64 numFrames) noexcept;

    /** Ends the recording in progress and returns its raw file, complete on disk once this returns;
        an empty file when no recording ran. Waits for the disk writes. Afterwards samplesWritten
        is the number of frames in the file, no marker lies past its end, and losses holds the
        dropped frames. Message thread.
    */
    juce::File stop();

    /** A write of the raw recording failed; the file holds what came before. Any thread. */
    bool hasWriteFailed() const noexcept     { return diskWrites.failed.load(); }

    /** The cause of the failed write, in words for the user. Once hasWriteFailed() is true. */
    juce::String getWriteFailure() const     { return diskWrites.failure; }

    /** The raw recording's file lost its name while recording (its folder or the file itself was
        deleted); what it held was written back under its name, where the rest goes. Any thread.
    */
    bool hasLostItsName() const noexcept    { return diskWrites.nameLost.load(); }

    /** What took the name, in words for the user. Once hasLostItsName() is true. */
    juce::String getNameLoss() const;

    /** Frames of the current or last recording that reached the file. Any thread. */
    juce::int64 getFramesOnDisk() const noexcept;

    /** The raw recording's name for a start at the given local time. */
    static juce::String makeFileName (juce::Time startTime);

    //==============================================================================
    juce::TimeSliceThread thread { "NUVARO rec" };
    std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter> writer;
    juce::CriticalSection writerLock;
    juce::CriticalSection markersLock;
    std::atomic<bool> recording { false };
    std::atomic<juce::int64> samplesWritten { 0 };
    std::atomic<juce::int64> droppedFrames { 0 };
    DiskWrites diskWrites;
    double sampleRate = 48000.0;
    juce::File file;
    std::vector<double> markerSeconds;

    /** What the current (or last) recording lost; cleared by start(). Message thread. */
    RecordingLosses losses;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Recorder)
};
