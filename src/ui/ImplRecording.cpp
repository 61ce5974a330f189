#include "ui/FinishThread.h"

#include "recording/FinishRecording.h"

namespace nuv
{

namespace
{

double positionSeconds (const Recorder& recorder)
{
    return recorder.sampleRate > 0.0 ? (double) recorder.samplesWritten.load() / recorder.sampleRate : 0.0;
}

std::vector<double> copyMarkers (Recorder& recorder)
{
    const juce::ScopedLock sl (recorder.markersLock);
    return recorder.markerSeconds;
}

} // namespace

//==============================================================================
void Impl::toggleRecording()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // One job at a time.
    if (finishing)
        return;

    if (! recorder.recording.load())
    {
        juce::String error;

        if (recorder.start (settings.getRecordingsFolder(), analyserRate, error))
        {
            // The programme measurements start again with the recording.
            analyser.reset();
            showStatus ({}, false, 4000);
        }
        else
        {
            showStatus (error, true, 4000);
        }

        return;
    }

    const auto rawFile = recorder.stop();
    auto markers = copyMarkers (recorder);

    finishing = true;
    finishProgress = 0.0f;

    const juce::WeakReference<Impl> weak (this);

    // The previous job has delivered its result (finishing was clear), so replacing its thread
    // object waits for its last steps at most.
    finishThread = std::make_unique<FinishThread> (rawFile,
                                                   std::move (markers),
                                                   makeFinishOptions(),
                                                   [weak] (float progress) { onFinishProgress (weak, progress); },
                                                   [weak] (FinishResult result) { onFinishDone (weak, std::move (result)); });
    finishThread->startThread();
}

void Impl::endRecording (const juce::String& reason)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! recorder.recording.load())
        return;

    recorder.losses.cut = true;
    recorder.losses.cutReason = reason;

    // The same road as REC: the raw file is completed and its finishing job starts.
    toggleRecording();
    showStatus (reason, true, 8000);
}

void Impl::addMarker()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! recorder.recording.load())
        return;

    size_t number = 0;

    {
        const juce::ScopedLock sl (recorder.markersLock);
        recorder.markerSeconds.push_back (positionSeconds (recorder));
        number = recorder.markerSeconds.size();
    }

    markerFlashExpiry = juce::Time::getMillisecondCounter() + 900;

    showStatus ("Marca " + juce::String ((juce::int64) number) + " en " + formatMinutesSeconds (positionSeconds (recorder)),
                false, 2000);
}

FinishOptions Impl::makeFinishOptions() const
{
    FinishOptions options;
    options.normalize = settings.normalize;
    options.onlyUp = settings.onlyUp;
    options.target = settings.target;
    options.truePeakCeilingDb = -1.0;
    options.wav = settings.wav || ! settings.mp3;
    options.mp3 = settings.mp3;
    options.keepOriginal = settings.keepOriginal;
    return options;
}

//==============================================================================
void Impl::onFinishProgress (juce::WeakReference<Impl> view, float progress)
{
    juce::MessageManager::callAsync ([view, progress]
                                     {
                                         if (auto* v = view.get())
                                             v->applyFinishProgress (progress);
                                     });
}

void Impl::onFinishDone (juce::WeakReference<Impl> view, FinishResult result)
{
    juce::MessageManager::callAsync ([view, result = std::move (result)]
                                     {
                                         if (auto* v = view.get())
                                             v->applyFinishResult (result);
                                     });
}

void Impl::applyFinishProgress (float progress)
{
    finishProgress = progress;
}

void Impl::applyFinishResult (const FinishResult& result)
{
    finishing = false;
    lastResult = result;

    if (! result.ok)
    {
        showStatus (result.message, true, 8000);
        return;
    }

    const auto& path = result.mp3File.isNotEmpty() && juce::File (result.mp3File).existsAsFile() ? result.mp3File
                                                                                                   : result.wavFile;
    auto text = juce::String (juce::CharPointer_UTF8 ("Guardado \xe2\x9c\x93 "))
              + path.substring (path.lastIndexOfChar (juce::File::getSeparatorChar()) + 1);

    // Automatic volume as it is set now, not as the job ran.
    if (settings.normalize && result.loudnessIn > -70.0)
        text << juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  volumen "))
             << (result.gainDb >= 0.0 ? "+" : "") << juce::String (result.gainDb, 1) << " dB";

    showStatus (text, false, 8000);
}

//==============================================================================
void Impl::setRecording (bool on)
{
    if (on != recorder.recording.load())
        toggleRecording();
}

void Impl::finishBeforeQuit()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (finishing && finishThread != nullptr)
    {
        // Its result still reaches the view through the message loop.
        finishThread->waitForThreadToExit (-1);
        return;
    }

    if (recorder.recording.load())
    {
        const auto rawFile = recorder.stop();
        const auto markers = copyMarkers (recorder);

        // Quitting: nobody is left to read a status message.
        finishRecording (rawFile, markers, makeFinishOptions(), nullptr);
    }
}

} // namespace nuv
