#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <lame/lame.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

/** Sends the finished audio to the final WAV and the MP3 encoder; either may be absent.

    The WAV is written on the caller's thread. The MP3 encoder, by far the slowest part of the
    finishing job, runs on a thread of its own fed through a queue of block slots, so that reading,
    gain, limiting, the WAV and its measurement all happen while LAME works; write() waits only
    when every slot is taken. Every write is checked: once an output has failed, write() returns false.

    The writer, the LAME handle and the MP3 stream stay the caller's and must outlive the sink.
*/
class EncoderSink final
{
public:
    static constexpr int maxBlockFrames = 32768;
    static constexpr int mp3BufferSize = 96320;

    EncoderSink (juce::AudioFormatWriter* wavWriter, lame_global_flags* lame, juce::FileOutputStream* mp3Stream);

    /** Abandons whatever the encoder has not taken yet and waits for its thread. */
    ~EncoderSink();

    /** Sends one stereo block to both outputs. Returns false once either output has failed. */
    bool write (const float* left, const float* right, int numFrames);

    /** Waits until the encoder has taken every block, then flushes LAME, writes its last bytes
        and writes the tag frame over the frame reserved at the start of the MP3. Returns false
        when any of that, or any earlier MP3 write, failed. Call once, after the last write().
    */
    bool finishMp3();

    /** Where the MP3 stream ended before the tag frame was written at its start. */
    juce::int64 getMp3EndPosition() const noexcept    { return mp3EndPosition; }

    bool hasWavFailed() const noexcept    { return wavFailed; }
    bool hasMp3Failed() const noexcept    { return mp3Failed.load(); }

private:
    struct Slot
    {
        std::vector<float> left, right;
        int numFrames = 0;
    };

    // Deep enough (8 MB) that the WAV is closed and measured while the encoder still has
    // about half a second of work queued, so that none of that adds to the job's time.
    static constexpr int numSlots = 32;

    void encoderLoop();
    void encode (const float* left, const float* right, int numFrames);
    void stopEncoder (bool abandon);

    juce::AudioFormatWriter* const wavWriter;
    lame_global_flags* const lame;
    juce::FileOutputStream* const mp3Stream;

    std::vector<unsigned char> mp3Buffer;
    bool wavFailed = false;
    juce::int64 mp3EndPosition = 0;
    std::atomic<bool> mp3Failed { false };

    std::array<Slot, numSlots> slots;
    int writeSlot = 0, readSlot = 0, queued = 0;
    bool stopping = false, abandoned = false;
    std::mutex lock;
    std::condition_variable changed;
    std::thread encoder;
    bool encoderRunning = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EncoderSink)
};
