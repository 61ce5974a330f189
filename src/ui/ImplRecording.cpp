#include "ui/FinishThread.h"

#include "recording/FinishRecording.h"
#include "recording/MarkersFile.h"
#include "ui/DialogPlacement.h"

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

    stopAndFinish();
}

void Impl::endRecording (const juce::String& reason)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! recorder.recording.load())
        return;

    recorder.losses.cut = true;
    recorder.losses.cutReason = reason;

    // The same road as REC: the raw file is completed and its finishing job starts.
    if (stopAndFinish())
        showStatus (reason, true, 8000);
}

void Impl::checkRecording()
{
    if (recorder.recording.load() && recorder.hasWriteFailed())
        endRecording ("No se pudo escribir en el disco (" + recorder.getWriteFailure() + ")");
    else if (recorder.recording.load() && recorder.hasLostItsName())
        endRecording (recorder.getNameLoss());
}

juce::File Impl::stopRecorder (std::vector<double>& markers)
{
    const auto rawFile = recorder.stop();
    markers = copyMarkers (recorder);

    // A disk that failed before the first frame, or a source that delivered nothing, leaves
    // nothing to finish: no file either, so that nothing later complains that it cannot be read.
    if (recorder.getFramesOnDisk() == 0)
    {
        rawFile.deleteFile();
        MarkersFile::forRawRecording (rawFile).deleteFile();
        return {};
    }

    // Markers clipped to the end of a cut file are written again as they now stand.
    if (! markers.empty())
        MarkersFile::write (MarkersFile::forRawRecording (rawFile), markers);

    return rawFile;
}

juce::String Impl::describeEmptyRecording() const
{
    if (! recorder.hasWriteFailed())
        return "La grabacion no recibio audio";

    return "No se pudo escribir la grabacion: " + recorder.getWriteFailure();
}

bool Impl::stopAndFinish()
{
    std::vector<double> markers;
    const auto rawFile = stopRecorder (markers);

    if (rawFile == juce::File())
    {
        showStatus (describeEmptyRecording(), true, 8000);
        return false;
    }

    finishingLosses = recorder.losses;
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
    return true;
}

void Impl::addMarker()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! recorder.recording.load())
        return;

    const auto markers = [this]
    {
        const juce::ScopedLock sl (recorder.markersLock);
        recorder.markerSeconds.push_back (positionSeconds (recorder));
        return recorder.markerSeconds;
    }();

    const auto number = markers.size();

    // On disk at once, so that the markers outlive a failed job or a killed program; the
    // finishing job writes the file again as the last of its outputs.
    MarkersFile::write (MarkersFile::forRawRecording (recorder.file), markers);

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

    const auto losses = describeLosses (finishingLosses);
    const auto separator = juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  "));

    if (! result.ok)
    {
        showStatus (result.message + (losses.isNotEmpty() ? separator + losses : juce::String()), true, 8000);
        return;
    }

    const auto path = getSavedFile (result);
    auto text = juce::String (juce::CharPointer_UTF8 ("Guardado \xe2\x9c\x93 "))
              + path.substring (path.lastIndexOfChar (juce::File::getSeparatorChar()) + 1);

    // Automatic volume as it is set now, not as the job ran.
    if (settings.normalize && result.loudnessIn > -70.0)
        text << separator << "volumen "
             << (result.gainDb >= 0.0 ? "+" : "") << juce::String (result.gainDb, 1) << " dB";

    // A recording that lost something is saved, but the user must not take it for whole.
    if (losses.isNotEmpty())
        text << separator << losses;

    showStatus (text, losses.isNotEmpty(), 8000);
}

//==============================================================================
void Impl::setRecording (bool on)
{
    if (on != recorder.recording.load())
        toggleRecording();
}

juce::String Impl::describeFailedQuit (const juce::String& failure, const juce::File& rawFile)
{
    auto text = failure;

    if (rawFile.existsAsFile())
        text << "\n\nLa grabacion original sigue en:\n" << rawFile.getFullPathName();

    return text;
}

bool Impl::finishBeforeQuit()
{
    JUCE_ASSERT_MESSAGE_THREAD

    FinishResult result;
    juce::File rawFile;

    if (finishing && finishThread != nullptr)
    {
        // Its result still reaches the view through the message loop, but the loop may end
        // before it gets there.
        finishThread->waitForThreadToExit (-1);
        result = finishThread->result;
        rawFile = finishThread->rawFile;
    }
    else if (recorder.recording.load())
    {
        std::vector<double> markers;
        rawFile = stopRecorder (markers);

        // Quitting: nobody is left to read a status message, so only a failure is told.
        if (rawFile == juce::File())
            result.message = describeEmptyRecording();
        else
            result = finishRecording (rawFile, markers, makeFinishOptions(), nullptr);
    }
    else
    {
        return true;
    }

    if (result.ok)
        return true;

    // The user was promised a saved recording: before the program ends they learn that it was
    // not, and where the raw recording waits.
    finishing = false;

    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::WarningIcon)
                             .withTitle ("No se pudo guardar la grabacion")
                             .withMessage (describeFailedQuit (result.message, rawFile))
                             .withButton ("Salir")
                             .withAssociatedComponent (this);

    quitNotice = juce::AlertWindow::showScopedAsync (options, [weak = juce::WeakReference<Impl> (this)] (int)
    {
        if (auto* v = weak.get(); v != nullptr && v->windowControl != nullptr)
            v->windowControl->requestClose();
        else if (juce::JUCEApplicationBase::getInstance() != nullptr)
            juce::JUCEApplicationBase::quit();
    });

    DialogPlacement::keepNewAlertOnScreen();
    return false;
}

} // namespace nuv
