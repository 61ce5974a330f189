#include "recording/Recorder.h"

Recorder::Recorder()
{
    thread.startThread();
}

Recorder::~Recorder()
{
    stop();

    // With the writer gone the thread has no client left and ends at once.
    thread.stopThread (4000);
}

juce::String Recorder::makeFileName (juce::Time startTime)
{
    return "NUVARO_" + startTime.formatted ("%Y-%m-%d_%H-%M-%S") + "_original.wav";
}

bool Recorder::start (const juce::File& folder, double rate, juce::String& error)
{
    stop();

    if (! folder.isDirectory() && folder.createDirectory().failed())
    {
        error = "No se pudo crear la carpeta de grabaciones";
        return false;
    }

    sampleRate = rate;

    // Two starts within one second would otherwise share a name.
    file = folder.getChildFile (makeFileName (juce::Time::getCurrentTime())).getNonexistentSibling();

    diskWrites.reset();
    auto stream = std::make_unique<RecordingStream> (file, diskWrites);

    if (! stream->openedOk())
    {
        error = "No se pudo escribir en " + folder.getFullPathName();
        return false;
    }

    // 32 bits from the WAV writer are IEEE float samples.
    std::unique_ptr<juce::AudioFormatWriter> wavWriter (
        juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate, 2, 32, juce::StringPairArray(), 0));

    if (wavWriter == nullptr)
    {
        error = "No se pudo crear el WAV";
        return false;
    }

    auto* wavStream = stream.release();   // the WAV writer owns it now

    // A disk that takes not even the header would take no audio either: say so now rather than
    // leave an empty file behind.
    if (diskWrites.failed.load())
    {
        error = "No se pudo escribir la grabacion: " + diskWrites.failure;
        wavWriter.reset();
        file.deleteFile();
        return false;
    }

    wavStream->markDataStart();

    {
        auto threaded = std::make_unique<juce::AudioFormatWriter::ThreadedWriter> (wavWriter.release(), thread, fifoFrames);

        // The header follows the audio about once a second.
        threaded->setFlushInterval (juce::jmax (1, (int) sampleRate));
        const juce::ScopedLock sl (writerLock);
        writer = std::move (threaded);
    }

    {
        const juce::ScopedLock sl (markersLock);
        markerSeconds.clear();
    }

    losses = {};
    losses.sampleRate = sampleRate;

    // A push that sees the flag finds zeroed counts and the new writer.
    samplesWritten.store (0);
    droppedFrames.store (0);
    recording.store (true);
    return true;
}

void Recorder::push (const float* left, const float* right, int numFrames) noexcept
{
    if (! recording.load())
        return;

    const juce::ScopedTryLock sl (writerLock);

    if (! sl.isLocked())
    {
        // Only a second producer or a stop holds the lock; a stop has cleared the flag first.
        if (recording.load())
            droppedFrames.fetch_add (numFrames);

        return;
    }

    // After a failed write the recording ends at what reached the disk.
    if (writer == nullptr || diskWrites.failed.load())
        return;

    const float* channels[] = { left, right };

    // The threaded writer takes the whole block or nothing, so the count follows the file.
    if (writer->write (channels, numFrames))
        samplesWritten.fetch_add (numFrames);
    else
        droppedFrames.fetch_add (numFrames);
}

void Recorder::addLostFrames (juce::int64 numFrames) noexcept
{
    if (numFrames > 0 && recording.load())
        droppedFrames.fetch_add (numFrames);
}

juce::String Recorder::getNameLoss() const
{
    return diskWrites.folderDeleted ? "Se borro la carpeta de grabaciones" : "Se borro el archivo de la grabacion";
}

juce::int64 Recorder::getFramesOnDisk() const noexcept
{
    // Two channels of 32-bit float.
    return diskWrites.dataBytes.load() / 8;
}

juce::File Recorder::stop()
{
    if (! recording.exchange (false))
        return {};

    {
        // Deleting the threaded writer writes what is left in its FIFO and completes the header;
        // a push in flight either finished its block before this or finds the writer gone.
        const juce::ScopedLock sl (writerLock);
        writer.reset();
    }

    // A file that lost its name went on, and ended, where it was written back.
    if (diskWrites.nameLost.load() && diskWrites.restored != juce::File())
        file = diskWrites.restored;

    // With the writer gone every frame that could reach the file has; after a failed write the
    // rest never will, and the time line shrinks to what is there.
    const auto inFile = getFramesOnDisk();
    samplesWritten.store (inFile);
    losses.droppedFrames = droppedFrames.load();

    {
        const juce::ScopedLock sl (markersLock);

        for (auto& marker : markerSeconds)
            marker = juce::jmin (marker, (double) inFile / sampleRate);
    }

    return file;
}
