#include "ui/Impl.h"

#include "ui/FinishThread.h"

#include <tuple>

namespace nuv
{

juce::String formatMinutesSeconds (double seconds)
{
    const auto n = static_cast<juce::int64> (seconds);
    return juce::String (n / 60).paddedLeft ('0', 2) + ":" + juce::String (n % 60).paddedLeft ('0', 2);
}

//==============================================================================
Impl::Impl() : Impl (platform::AudioSystem::getDefault())
{
}

Impl::Impl (platform::AudioSystem& audioSystem) : loopback (audioSystem)
{
    // The analyser is prepared for 48000 Hz by its own construction; the device manager stays
    // uninitialised until the audio input is first chosen.
    settings.load();
    previousTheme = settings.theme;
    currentTheme = settings.theme;

    setWantsKeyboardFocus (true);
    // Every frame covers the whole view, so the window need not paint its background under it.
    setOpaque (true);
    setSize (1600, 130);

    lastAudioMs = juce::Time::getMillisecondCounter();
    startSource();

    startTimer (timerIntervalMs);
}

Impl::~Impl()
{
    stopTimer();

    // A source job in hand uses the capture and the device manager; one only queued is dropped.
    sourceThread.removeAllJobs (false, -1);

    loopback.stop();

    if (deviceManagerInitialised)
        deviceManager.removeAudioCallback (this);

    // A recording still running keeps its raw file as written, without finishing; one that
    // received nothing leaves no file.
    if (recorder.recording.load())
    {
        std::vector<double> markers;
        stopRecorder (markers);
    }

    // A running finishing job is waited for until it ends: it never checks for a stop request,
    // and killing it mid-write would leave broken final files.
    if (finishThread != nullptr)
        finishThread->waitForThreadToExit (-1);

    folderChooser.reset();
}

//==============================================================================
void Impl::setWindowControl (WindowControl* control)
{
    windowControl = control;
}

bool Impl::isBusy() const
{
    return recorder.recording.load() || finishing;
}

juce::Colour Impl::getBackgroundColour() const
{
    return getThemeColours().c0;
}

void Impl::pushAudioAtRate (const float* left, const float* right, int frames, double sampleRate)
{
    // Message thread only: it prepares the analyser and touches the source texts.
    JUCE_ASSERT_MESSAGE_THREAD

    if (std::abs (sampleRate - analyserRate) > 1.0)
        adoptRate (sampleRate);

    audioArrived = true;
    sourceError.clear();

    pushAudio (left, right, frames, sampleRate);
}

void Impl::tick (double seconds)
{
    followSource();
    followAudioArrival (seconds);

    analyser.update (seconds);
    checkRecording();
    releaseKeysUp();

    if (themeFade < 1.0f)
    {
        themeFade = juce::jmin (1.0f, themeFade + 3.0f * (float) seconds);

        // The window paints its border in the blended background too.
        if (getParentComponent() != nullptr)
            if (auto* top = getTopLevelComponent(); top != this)
                top->repaint();
    }

    repaintFrame();
}

bool Impl::FrameKey::operator== (const FrameKey& o) const noexcept
{
    return std::tie (width, height, previousTheme, currentTheme, themeFade, recHover, hoveredButton, meterTarget, source,
                     recording, finishing, resultOk, audioArrived, toastText, toastIsError, toastExpiry, markerFlashExpiry,
                     sourceName, sourceError)
        == std::tie (o.width, o.height, o.previousTheme, o.currentTheme, o.themeFade, o.recHover, o.hoveredButton,
                     o.meterTarget, o.source, o.recording, o.finishing, o.resultOk, o.audioArrived, o.toastText,
                     o.toastIsError, o.toastExpiry, o.markerFlashExpiry, o.sourceName, o.sourceError);
}

Impl::FrameKey Impl::getFrameKey() const
{
    FrameKey key;
    key.width = getWidth();
    key.height = getHeight();
    key.previousTheme = previousTheme;
    key.currentTheme = currentTheme;
    key.themeFade = themeFade;
    key.recHover = recHover;
    key.hoveredButton = hoveredButton;
    key.meterTarget = settings.meterTarget;
    key.source = settings.source;
    key.recording = recorder.recording.load();
    key.finishing = finishing;
    key.resultOk = lastResult.ok;
    key.audioArrived = audioArrived;
    key.toastText = toastText;
    key.toastIsError = toastIsError;
    key.toastExpiry = toastExpiry;
    key.markerFlashExpiry = markerFlashExpiry;
    key.sourceName = sourceName;
    key.sourceError = sourceError;
    return key;
}

void Impl::repaintFrame()
{
    const auto key = getFrameKey();
    const auto layout = computeLayout();
    // What this frame shows, taken before the areas that compare it with the last frame's: the
    // REC panel's rows follow the recording thread, and a change after this is the next tick's.
    const auto texts = getLiveTexts (getThemeColours(), layout);
    const auto rows = getRecPanelRows();
    const auto areas = getLiveAreas (layout, texts, rows);

    frameRepaint.clear();
    frameRepaintWhole = ! frameKeyValid || key != frameKey;

    if (! frameRepaintWhole)
    {
        // Where a live item draws now, and where it drew in the last frame and must be wiped; a
        // reading's box stays in place, so the last frame's text is under the new one.
        for (size_t i = 0; i < areas.size(); ++i)
        {
            const auto area = i < liveFirstText ? areas[i].getUnion (frameAreas[i]) : areas[i];
            frameRepaint.add (area.getSmallestIntegerContainer().getIntersection (getLocalBounds()));
        }

        frameRepaint.consolidate();

        // The window clears and copies each rectangle with requests of its own: a list split
        // into many pieces by overlaps costs more than its bounds.
        if (frameRepaint.getNumRectangles() > maxFrameRectangles)
            frameRepaint = frameRepaint.getBounds();
    }

    if (frameRepaintWhole)
        repaint();
    else
        for (const auto r : frameRepaint)
            repaint (r);

    frameKeyValid = true;
    frameKey = key;
    frameAreas = areas;
    shownTexts = texts;
    shownRecRows = rows;

    const juce::ScopedLock sl (analyser.lock);
    shownShortTermHistory = analyser.shortTermHistory;
    shownIntegratedHistory = analyser.integratedHistory;
}

void Impl::setTheme (int index)
{
    const auto theme = juce::jlimit (0, Settings::lastThemeIndex, index);
    settings.theme = theme;
    previousTheme = theme;
    currentTheme = theme;
    themeFade = 1.0f;
    repaint();
}

//==============================================================================
void Impl::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // Audio thread side: only the atomics are touched; the tick does the rest. The device's
    // blocks carry its rate from the first one on.
    const auto rate = device->getCurrentSampleRate();
    deviceRate.store (rate);
    pendingRate.exchange (rate);
}

void Impl::audioDeviceStopped()
{
}

//==============================================================================
void Impl::showStatus (const juce::String& text, bool isError, int milliseconds)
{
    toastText = text;
    toastIsError = isError;
    toastExpiry = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
}

bool Impl::isBeforeExpiry (juce::uint32 expiry, juce::uint32 now) noexcept
{
    return (juce::int32) (expiry - now) > 0;
}

bool Impl::isBeforeExpiry (juce::uint32 expiry) noexcept
{
    return isBeforeExpiry (expiry, juce::Time::getMillisecondCounter());
}

bool Impl::isStatusShowing() const noexcept
{
    return toastText.isNotEmpty() && isBeforeExpiry (toastExpiry);
}

void Impl::timerCallback()
{
    tick (tickSeconds);

    // The window otherwise draws at its own refresh clock, which on a 60 Hz display has our
    // period: the two clocks fall into step, then take turns within one wake-up, so that every
    // other refresh finds no new frame and the meter moves at 30 frames a second. Drawing the
    // tick's frame at once keeps one frame per tick whatever the display's rate.
    if (auto* peer = getPeer())
        peer->performAnyPendingRepaintsNow();
}

} // namespace nuv
