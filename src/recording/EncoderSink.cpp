/*
 * Writes each stereo float block to a WAV writer and, through LAME, to an MP3 stream. With a LAME
 * handle, write() cuts input into chunks of at most maxBlockFrames, copies them into a fixed ring
 * of slots and leaves encoding to a background thread, which takes slots in order; without the
 * thread, encoding happens inline. Any failure latches, making every later write() return false.
 * finishMp3 drains the queue, flushes the encoder and writes the LAME tag at the start of the
 * file, while destruction drops blocks still queued.
 */
#include "recording/EncoderSink.h"

#include <algorithm>
#include <cstring>
#include <system_error>

EncoderSink::EncoderSink (juce::AudioFormatWriter* writer, lame_global_flags* lameHandle, juce::FileOutputStream* stream)
    : wavWriter (writer),
      lame (lameHandle),
      mp3Stream (stream)
{
    if (lame == nullptr)
        return;

    // Every buffer is sized once here, so no block ever allocates.
    mp3Buffer.resize ((size_t) mp3BufferSize);

    for (auto& slot : slots)
    {
        slot.left.resize ((size_t) maxBlockFrames);
        slot.right.resize ((size_t) maxBlockFrames);
    }

    try
    {
        encoder = std::thread ([this] { encoderLoop(); });
        // Set only after the thread exists; if creation throws, write() encodes inline.
        encoderRunning = true;
    }
    catch (const std::system_error&)
    {
        // Without a thread the encoder simply runs inside write().
    }
}

EncoderSink::~EncoderSink()
{
    stopEncoder (true);
}

bool EncoderSink::write (const float* left, const float* right, int numFrames)
{
    // Failure latches: once either output failed, nothing more is written.
    if (wavFailed || mp3Failed)
        return false;

    if (lame != nullptr)
    {
        for (int done = 0; done < numFrames;)
        {
            const int n = std::min (maxBlockFrames, numFrames - done);

            if (! encoderRunning)
            {
                encode (left + done, right + done, n);
            }
            else
            {
                std::unique_lock<std::mutex> guard (lock);
                // Blocks the producer until a slot is free, so at most numSlots chunks are ever
                // waiting.
                changed.wait (guard, [this] { return queued < numSlots || mp3Failed; });

                if (mp3Failed)
                    return false;

                // The slot is the producer's until it is counted in queued.
                auto& slot = slots[(size_t) writeSlot];
                // Copying happens unlocked; the encoder never reads writeSlot's slot, since it is
                // not yet counted in queued.
                guard.unlock();

                std::memcpy (slot.left.data(), left + done, (size_t) n * sizeof (float));
                std::memcpy (slot.right.data(), right + done, (size_t) n * sizeof (float));
                slot.numFrames = n;

                guard.lock();
                writeSlot = (writeSlot + 1) % numSlots;
                ++queued;
                changed.notify_all();
            }

            done += n;
        }
    }

    if (wavWriter != nullptr)
    {
        // The whole block goes to the WAV writer at once, after every MP3 chunk was queued or
        // encoded.
        const float* channels[] = { left, right };

        if (! wavWriter->writeFromFloatArrays (channels, 2, numFrames))
            wavFailed = true;
    }

    return ! (wavFailed || mp3Failed);
}

void EncoderSink::encoderLoop()
{
    for (;;)
    {
        std::unique_lock<std::mutex> guard (lock);
        changed.wait (guard, [this] { return queued > 0 || stopping; });

        // Ends only with the queue empty: while chunks remain they are still taken even after
        // stopping is set.
        if (queued == 0)
            return;

        auto& slot = slots[(size_t) readSlot];
        // Abandoned or failed chunks are still dequeued, so a producer waiting for a slot and the
        // stop can both proceed.
        const bool skip = abandoned || mp3Failed;
        guard.unlock();

        if (! skip)
            encode (slot.left.data(), slot.right.data(), slot.numFrames);

        guard.lock();
        readSlot = (readSlot + 1) % numSlots;
        --queued;
        changed.notify_all();
    }
}

void EncoderSink::encode (const float* left, const float* right, int numFrames)
{
    if (mp3Failed)
        return;

    const int bytes = lame_encode_buffer_ieee_float (lame, left, right, numFrames,
                                                     mp3Buffer.data(), mp3BufferSize);

    // A negative count is an encoder error; zero bytes only means LAME kept the samples for a
    // later frame.
    if (bytes < 0 || (bytes > 0 && ! mp3Stream->write (mp3Buffer.data(), (size_t) bytes)))
    {
        mp3Failed = true;
        // Wakes a producer waiting for a slot so that it sees the failure.
        changed.notify_all();
    }
}

void EncoderSink::stopEncoder (bool abandon)
{
    if (! encoderRunning)
        return;

    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
        // Once abandoned, a later stop without abandon cannot bring the dropped chunks back.
        abandoned = abandoned || abandon;
        changed.notify_all();
    }

    encoder.join();
    encoderRunning = false;
}

bool EncoderSink::finishMp3()
{
    if (lame == nullptr)
        return true;

    // The thread encodes every block still queued before it ends.
    stopEncoder (false);

    if (mp3Failed)
        return false;

    const int bytes = lame_encode_flush (lame, mp3Buffer.data(), mp3BufferSize);

    if (bytes < 0 || (bytes > 0 && ! mp3Stream->write (mp3Buffer.data(), (size_t) bytes)))
        return false;

    // Taken before the tag rewrite moves the stream's position to 0.
    mp3EndPosition = mp3Stream->getPosition();
    mp3Stream->flush();

    if (mp3Stream->getStatus().failed())
        return false;

    // The encoder reserved the first frame for this tag; it goes there once the stream ends.
    std::vector<unsigned char> tag (8192, 0);
    const auto tagSize = lame_get_lametag_frame (lame, tag.data(), tag.size());

    // A size above the buffer's means the tag did not fit in it.
    if (tagSize > tag.size())
        return false;

    if (tagSize > 0)
    {
        if (! mp3Stream->setPosition (0) || ! mp3Stream->write (tag.data(), tagSize))
            return false;

        mp3Stream->flush();
    }

    return mp3Stream->getStatus().wasOk();
}
