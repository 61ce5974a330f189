#include "recording/FinishRecording.h"

#include "recording/EncoderSink.h"
#include "recording/IntegratedLoudness.h"
#include "recording/MarkersFile.h"
#include "recording/TruePeakLimiter.h"
#include "recording/WavCuePoints.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
constexpr int chunkFrames = 32768;
constexpr size_t streamBufferSize = 32768;

struct LameCloser
{
    void operator() (lame_global_flags* handle) const noexcept    { lame_close (handle); }
};

using LameHandle = std::unique_ptr<lame_global_flags, LameCloser>;

double chooseGainDb (const FinishOptions& options, double loudnessIn)
{
    if (! options.normalize || loudnessIn <= -70.0)
        return 0.0;

    const double lowerBound = options.onlyUp ? 0.0 : -12.0;
    return std::min (std::max (options.target - loudnessIn, lowerBound), 30.0);
}

/** A stream that reached its end position must have left at least that many bytes on disk;
    anything shorter was cut off by a failed write that the stream could not report.
*/
bool fileReaches (const juce::File& file, juce::int64 endPosition)
{
    return file.getSize() >= endPosition;
}
} // namespace

nuv::FinishResult finishRecording (const juce::File& rawFile,
                                   const std::vector<double>& markers,
                                   const FinishOptions& options,
                                   std::function<void (float)> onProgress)
{
    nuv::FinishResult result;
    result.movedOriginal = rawFile.getFullPathName();

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (rawFile));

    if (reader == nullptr)
    {
        result.message = "No se pudo leer la grabacion";
        return result;
    }

    const juce::int64 length = reader->lengthInSamples;
    const double sampleRate = reader->sampleRate;
    result.durationSeconds = (double) length / sampleRate;

    if ((double) length < 0.2 * sampleRate)
    {
        reader.reset();
        result.message = "La grabacion es muy corta";
        return result;
    }

    result.loudnessIn = measureIntegratedLoudness (*reader, onProgress, 0.0f, 0.3f);
    result.gainDb = chooseGainDb (options, result.loudnessIn);
    const float g = std::pow (10.0f, (float) result.gainDb / 20.0f);

    // Every name is fixed before the first output file exists.
    const auto stem = rawFile.getFileNameWithoutExtension().replace ("_original", "");
    const auto folder = rawFile.getParentDirectory();
    const auto wavFile = folder.getChildFile (stem + ".wav").getNonexistentSibling();
    const auto mp3File = folder.getChildFile (stem + ".mp3").getNonexistentSibling();
    result.wavFile = wavFile.getFullPathName();
    result.mp3File = mp3File.getFullPathName();

    // Final WAV: 24-bit, the markers as cue points. The writer owns the stream; the stream
    // pointer stays ours to check what reached the disk.
    std::unique_ptr<juce::AudioFormatWriter> wavWriter;
    juce::FileOutputStream* wavStream = nullptr;

    if (options.wav)
    {
        auto stream = wavFile.createOutputStream (streamBufferSize);
        const auto metadata = makeCuePointMetadata (markers, sampleRate);

        if (stream != nullptr)
        {
            wavWriter.reset (juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate, 2, 24, metadata, 0));

            if (wavWriter != nullptr)
                wavStream = stream.release();
        }

        if (wavWriter == nullptr)
        {
            // An empty file under the final name would look like a finished recording.
            if (stream != nullptr)
            {
                stream.reset();
                wavFile.deleteFile();
            }

            reader.reset();
            result.message = "No se pudo crear el WAV final";
            return result;
        }
    }

    LameHandle lame;
    std::unique_ptr<juce::FileOutputStream> mp3Stream;

    if (options.mp3)
    {
        lame.reset (lame_init());

        if (lame != nullptr)
        {
            const auto rate = (int) sampleRate;
            lame_set_in_samplerate (lame.get(), rate);

            if (sampleRate > 48000.0)
                lame_set_out_samplerate (lame.get(), rate % 44100 == 0 ? 44100 : 48000);

            lame_set_num_channels (lame.get(), 2);
            lame_set_brate (lame.get(), 320);
            lame_set_mode (lame.get(), JOINT_STEREO);
            lame_set_quality (lame.get(), 2);
            lame_set_VBR (lame.get(), vbr_off);
            lame_set_bWriteVbrTag (lame.get(), 1);
            lame_set_write_id3tag_automatic (lame.get(), 0);

            if (lame_init_params (lame.get()) < 0)
                lame.reset();
        }

        if (lame != nullptr)
        {
            mp3Stream = mp3File.createOutputStream (streamBufferSize);

            if (mp3Stream == nullptr)
                lame.reset();
        }
    }

    // Without the WAV the MP3 is the only copy of the finished recording: going on without it
    // would end with no output at all, and perhaps with the raw recording deleted.
    if (wavWriter == nullptr && options.mp3 && lame == nullptr)
    {
        reader.reset();
        result.message = "No se pudo crear el MP3 final";
        return result;
    }

    TruePeakLimiter limiter;
    limiter.prepare (sampleRate, options.truePeakCeilingDb - 0.1);

    const bool hasMp3 = lame != nullptr;
    auto sink = std::make_unique<EncoderSink> (wavWriter.get(), lame.get(), mp3Stream.get());

    // Discards whatever could not be completed, so that no cut-off file keeps a final name. The
    // sink goes first: its encoder thread may still be using the LAME handle and the stream.
    auto abandonOutputs = [&] (bool removeWav, const char* message)
    {
        sink.reset();
        wavWriter.reset();
        mp3Stream.reset();
        lame.reset();
        reader.reset();

        if (removeWav && options.wav)
            wavFile.deleteFile();

        if (hasMp3)
            mp3File.deleteFile();

        result.message = message;
        return result;
    };

    juce::AudioBuffer<float> work (2, chunkFrames);
    float* left = work.getWritePointer (0);
    float* right = work.getWritePointer (1);
    bool written = true;

    for (juce::int64 p = 0; p < length; p += chunkFrames)
    {
        const int n = (int) std::min ((juce::int64) chunkFrames, length - p);
        reader->read (&work, 0, n, p, true, true);

        if (g != 1.0f)
        {
            juce::FloatVectorOperations::multiply (left, g, n);
            juce::FloatVectorOperations::multiply (right, g, n);
        }

        int skip = 0;

        if (options.normalize)
        {
            for (int i = 0; i < n; ++i)
                limiter.process (left[i], right[i]);

            // The limiter's delay is dropped from the start, so the output stays aligned.
            if (p == 0)
                skip = std::min (limiter.getLatency(), n);
        }

        written = sink->write (left + skip, right + skip, n - skip);

        if (! written)
            break;

        if (onProgress)
            onProgress (((float) p * 0.7f) / (float) length + 0.3f);
    }

    // The tail still held in the limiter's delay line.
    if (written && options.normalize)
    {
        const int tail = limiter.getLatency();

        for (int done = 0; done < tail && written; done += chunkFrames)
        {
            const int n = std::min (chunkFrames, tail - done);

            for (int i = 0; i < n; ++i)
            {
                left[i] = 0.0f;
                right[i] = 0.0f;
                limiter.process (left[i], right[i]);
            }

            written = sink->write (left, right, n);
        }
    }

    if (! written)
        return abandonOutputs (true, sink->hasWavFailed() ? "No se pudo escribir el WAV final"
                                                          : "No se pudo escribir el MP3 final");

    if (wavWriter != nullptr)
    {
        // The stream's flush reaches the disk, so that a failure the system reports late
        // still counts.
        bool wavOk = wavWriter->flush();
        const auto wavEnd = wavStream->getPosition();
        wavStream->flush();
        wavOk = wavOk && wavStream->getStatus().wasOk();
        wavWriter.reset();

        if (! (wavOk && fileReaches (wavFile, wavEnd) && blankSamplerChunk (wavFile)))
            return abandonOutputs (true, "No se pudo escribir el WAV final");

        // Measured while the encoder is still busy with its last blocks.
        if (std::unique_ptr<juce::AudioFormatReader> wavReader { formats.createReaderFor (wavFile) })
            result.loudnessOut = measureIntegratedLoudness (*wavReader, {}, 0.0f, 0.0f);
    }

    if (hasMp3)
    {
        const bool mp3Ok = sink->finishMp3();
        const auto mp3End = sink->getMp3EndPosition();
        sink.reset();
        mp3Stream.reset();
        lame.reset();

        // The WAV, when there is one, is complete and stays.
        if (! (mp3Ok && fileReaches (mp3File, mp3End)))
            return abandonOutputs (false, "No se pudo escribir el MP3 final");
    }

    sink.reset();

    if (! hasMp3)
        result.mp3File = {};

    if (! options.wav)
        result.wavFile = {};

    reader.reset();

    // The markers file comes before the raw recording is touched, so that a failure here still
    // leaves the raw recording in place.
    if (! markers.empty()
        && ! MarkersFile::write (folder.getChildFile (stem + "_marcas.txt"), markers))
    {
        result.message = "No se pudo escribir el archivo de marcas";
        return result;
    }

    if (options.keepOriginal)
    {
        const auto originals = folder.getChildFile ("Originales");
        originals.createDirectory();
        const auto target = originals.getChildFile (rawFile.getFileName()).getNonexistentSibling();

        if (rawFile.moveFileTo (target))
            result.movedOriginal = target.getFullPathName();
    }
    else
    {
        rawFile.deleteFile();
    }

    if (onProgress)
        onProgress (1.0f);

    result.ok = true;
    return result;
}
