#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include "recording/RecordingLosses.h"

#include <atomic>
#include <memory>
#include <vector>

/** Writes the incoming stereo audio, unchanged, into the raw recording: a 32-bit float WAV.

    A plain record held by value in the main view. Starting, stopping and the markers belong to
    the message thread; the audio side only calls push(), which never waits: it try-locks the
    writer and hands the block to the threaded writer's FIFO, which "NUVARO rec" drains to disk.

    `thread` is the first member, so it is built first and destroyed last, after the writer.
*/
struct Recorder
{
    static constexpr int fifoFrames = 131072;
    static constexpr int streamBufferBytes = 32768;

    /** Starts the writer thread; it runs as long as the recorder, also between recordings. */
    Recorder();

    /** Stops a recording in progress (its raw file is completed, not finished), then the thread. */
    ~Recorder();

    /** Begins a recording into folder at rate: creates the folder when missing and a new raw file
        named after the local time, made unique. On failure returns false with a Spanish message
        in error and stays idle. Message thread.
    */
    bool start (const juce::File& folder, double rate, juce::String& error);

    /** Offers one stereo block to the recording. The block is written whole or not at all: it is
        dropped when no recording runs, when the writer is busy or when its FIFO lacks room, and
        only frames written are counted. Never waits, never allocates. Audio side.
    */
    void push (const float* left, const float* right, int numFrames) noexcept;

    /** Ends the recording in progress and returns its raw file, complete on disk once this returns;
        an empty file when no recording ran. Waits for the disk writes. Message thread.
    */
    juce::File stop();

    /** The raw recording's name for a start at the given local time. */
    static juce::String makeFileName (juce::Time startTime);

    //==============================================================================
    juce::TimeSliceThread thread { "NUVARO rec" };
    std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter> writer;
    juce::CriticalSection writerLock;
    juce::CriticalSection markersLock;
    std::atomic<bool> recording { false };
    std::atomic<juce::int64> samplesWritten { 0 };
    double sampleRate = 48000.0;
    juce::File file;
    std::vector<double> markerSeconds;

    /** What the current (or last) recording lost; cleared by start(). Message thread. */
    RecordingLosses losses;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Recorder)
};
