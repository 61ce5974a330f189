/*
 * Prepares marker positions as cue-point metadata for the WAV writer. It also neutralises a
 * sampler chunk in a finished WAV by renaming it JUNK and zeroing its body in place. The chunk
 * keeps its size, so every later chunk and the audio stay at the same offsets.
 */
#include "recording/WavCuePoints.h"

#include <cstring>

juce::StringPairArray makeCuePointMetadata (const std::vector<double>& markerSeconds, double sampleRate)
{
    juce::StringPairArray metadata;

    if (markerSeconds.empty())
        return metadata;

    metadata.set ("NumCuePoints", juce::String ((int) markerSeconds.size()));

    for (size_t i = 0; i < markerSeconds.size(); ++i)
    {
        const juce::String prefix = "Cue" + juce::String ((int) i);
        // Offsets are in frames and truncated: 1.5 s at 48000 Hz gives 72000.
        const juce::String offset ((juce::int64) (sampleRate * markerSeconds[i]));

        metadata.set (prefix + "Identifier", juce::String ((int) i + 1));
        metadata.set (prefix + "Offset", offset);
        // The writer's name for the cue point's position field; it would count 0, 1, 2...
        metadata.set (prefix + "Order", offset);
    }

    return metadata;
}

bool blankSamplerChunk (const juce::File& wavFile)
{
    juce::int64 chunkStart = -1;
    juce::uint32 chunkSize = 0;

    {
        juce::FileInputStream in (wavFile);

        if (in.failedToOpen())
            return false;

        char header[12] = {};

        if (in.read (header, 12) != 12
            || (std::memcmp (header, "RIFF", 4) != 0 && std::memcmp (header, "RF64", 4) != 0)
            || std::memcmp (header + 8, "WAVE", 4) != 0)
            return false;

        // The writer puts all of its metadata chunks before the audio.
        for (;;)
        {
            char id[4] = {};

            // Reading stops at the audio chunk or at the end of the file; in either case no
            // sampler chunk was found.
            if (in.read (id, 4) != 4 || std::memcmp (id, "data", 4) == 0)
                break;

            const auto size = (juce::uint32) in.readInt();

            if (std::memcmp (id, "smpl", 4) == 0)
            {
                // The id and size just read take 8 bytes, so this points back at the chunk's id.
                chunkStart = in.getPosition() - 8;
                chunkSize = size;
                break;
            }

            // Chunks are padded to an even length, so a size of 5 skips 6 bytes.
            if (! in.setPosition (in.getPosition() + size + (size & 1)))
                break;
        }
    }

    // A file without a sampler chunk needs no change and counts as success.
    if (chunkStart < 0)
        return true;

    juce::FileOutputStream out (wavFile);   // opens the existing file without truncating it

    if (out.failedToOpen() || ! out.setPosition (chunkStart))
        return false;

    const juce::MemoryBlock zeros (chunkSize, true);
    const bool written = out.write ("JUNK", 4)
                      && out.writeInt ((int) chunkSize)
                      && out.write (zeros.getData(), zeros.getSize());
    out.flush();
    return written && out.getStatus().wasOk();
}
