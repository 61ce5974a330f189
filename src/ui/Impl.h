#pragma once

#include "app/Settings.h"
#include "audio/Analyser.h"
#include "audio/LoopbackCapture.h"
#include "recording/FinishOptions.h"
#include "recording/FinishResult.h"
#include "recording/Recorder.h"
#include "ui/DecorCache.h"
#include "ui/KeyRepeatFilter.h"
#include "ui/Layout.h"
#include "ui/Theme.h"
#include "ui/View.h"
#include "ui/WindowControl.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

namespace nuv
{

/** The time as MM:SS, the seconds truncated towards zero; minutes are not limited (100:00). */
juce::String formatMinutesSeconds (double seconds);

/** The main view: the one component in the main window and the owner of every audio object.

    A 16 ms timer drives it on the message thread: each tick adopts a new device rate, updates the
    analyser, advances the theme cross-fade and repaints. The audio side reaches it only through
    the analyser's FIFO and the pending rate.

    The fields are public and in a fixed order: the view's own member functions are spread over
    several files (intake, recording, input, menus, painting), and construction and destruction
    depend on that order.
*/
class Impl final : public View,
                   public juce::Timer,
                   public juce::AudioIODeviceCallback
{
public:
    Impl();

    /** A view whose PC-output capture goes through the given system, which must outlive it. */
    explicit Impl (platform::AudioSystem& audioSystem);

    ~Impl() override;

    //==============================================================================
    void paint (juce::Graphics& g) override;

    //==============================================================================
    void setWindowControl (WindowControl* control) override;
    bool isBusy() const override;
    bool finishBeforeQuit() override;
    juce::Colour getBackgroundColour() const override;
    void pushAudioAtRate (const float* left, const float* right, int frames, double sampleRate) override;
    void tick (double seconds) override;
    void setTheme (int index) override;
    void setRecording (bool on) override;

    //==============================================================================
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    //============================================================================== intake (ImplIntake.cpp)
    /** The loopback capture's block callback, on the capture thread; user is the view. */
    static void captureCallback (void* user, const float* left, const float* right, int frames);

    /** Hands one stereo block to the analyser's FIFO (and, while recording, the recorder), on
        whichever thread delivers audio. Never waits.
    */
    void pushAudio (const float* left, const float* right, int frames) noexcept;

    /** The same, for a producer that tells the rate of its block. A block at another rate than
        the one the view has adopted never reaches the recorder: the raw recording holds frames
        of its header's rate only, and the tick ends it once it sees the new rate. lostBefore:
        frames of the source that never arrived, just before this block; a recording at the
        block's rate counts them with the frames it dropped.
    */
    void pushAudio (const float* left, const float* right, int frames, double blockRate,
                    juce::int64 lostBefore = 0) noexcept;

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override;

    /** Stops whatever source runs and starts the one the settings choose; when the PC's output
        cannot be captured, the default audio input is opened instead. Message thread.

        Returns at once: the work that waits on the sound server runs on the source thread, and
        its outcome (sourceName, sourceError, the rate) arrives through the message loop, until
        when sourceStarting is set.
    */
    void startSource();

    /** What a source start found: the running source's rate (0 when none runs), its device's
        name, and why the chosen source does not run.
    */
    struct SourceOutcome
    {
        int generation = 0;
        double rate = 0.0;
        juce::String name, error;
    };

    /** The source start's steps, on the source thread. */
    SourceOutcome runSourceStart (int source);

    /** On the source thread: the input that stood in for the PC's output stops and closes, and
        the capture, which has begun capturing since, delivers in its place.
    */
    SourceOutcome runCaptureTakeover();

    /** Runs a source job on the source thread; its outcome is applied on the message thread
        unless a later job was asked for meanwhile.
    */
    void runSourceJob (std::function<SourceOutcome()> job);

    void applySourceOutcome (const SourceOutcome& outcome);

    /** Makes rate the analyser's and the intake's rate. A recording at another rate ends first,
        with a status message saying why. Message thread.
    */
    void adoptRate (double rate);

    /** The tick's part of the intake: adopts a new device rate and a session the capture began
        on its own (rate and name), hands the source to a capture that began after the input
        stood in for it, and notes in a running recording the gaps between sessions.
    */
    void followSource();

    /** The tick's watch over the audio's arrival: once none has come for audioMissingMs, the
        view shows what it shows without audio (the meters fall as they would in silence, the
        REC panel says "sin audio") until some arrives again.
    */
    void followAudioArrival (double seconds);

    static constexpr juce::uint32 audioMissingMs = 1000;

    /** Why a recording ended when the source went over to another rate. */
    static juce::String describeRateChange (double rate);

    /** Shows a status message until the millisecond counter passes now + milliseconds. An empty
        text hides the current one at once.
    */
    void showStatus (const juce::String& text, bool isError, int milliseconds);

    /** True while a millisecond-counter expiry lies ahead of now. The counter wraps every 49.7
        days, so the two are compared by their signed difference: an expiry up to 24 days ahead
        counts as ahead, across the wrap too.
    */
    static bool isBeforeExpiry (juce::uint32 expiry, juce::uint32 now) noexcept;
    static bool isBeforeExpiry (juce::uint32 expiry) noexcept;

    bool isStatusShowing() const noexcept;

    //============================================================================== recording (ImplRecording.cpp)
    struct FinishThread;

    /** Starts a recording, or stops it and starts its finishing job; ignored while a finishing
        job runs.
    */
    void toggleRecording();

    /** Ends a running recording before the user did, as the REC toggle would (its file
        completed and finished), for the given reason: a sentence, shown as an error status
        message at once and added to the result's text, which says the recording was cut.
        Nothing when no recording runs.
    */
    void endRecording (const juce::String& reason);

    /** Ends the recording at a failed disk write, or when its file lost its name, once the tick
        sees it.
    */
    void checkRecording();

    /** Stops the recorder and starts the finishing job; false when the recording cannot be
        finished because nothing of it reached the disk (the user is told).
    */
    bool stopAndFinish();

    /** Stops the recorder and returns the raw file with its markers, written beside it; an empty
        file when nothing of the recording reached the disk (a failed disk, or no audio), whose
        file is then removed.
    */
    juce::File stopRecorder (std::vector<double>& markers);

    /** Why a stopped recording left nothing: a failed disk, or no audio at all. */
    juce::String describeEmptyRecording() const;

    /** The message box's text when the finishing at a quit failed: the failure, then where the
        raw recording is when it is still there.
    */
    static juce::String describeFailedQuit (const juce::String& failure, const juce::File& rawFile);

    /** Notes the current recording position as a marker and writes the markers file beside the
        raw recording; nothing when no recording runs.
    */
    void addMarker();

    /** What the finishing job is told, from the settings as they are now: at least one format. */
    FinishOptions makeFinishOptions() const;

    /** The finishing job's reports, on its thread: each posts its apply call to the message
        thread, where it runs only if the view still exists.
    */
    static void onFinishProgress (juce::WeakReference<Impl> view, float progress);
    static void onFinishDone (juce::WeakReference<Impl> view, FinishResult result);

    void applyFinishProgress (float progress);
    void applyFinishResult (const FinishResult& result);

    //============================================================================== context menu (ImplMenu.cpp)
    /** The context menu as the current state makes it: source line, ticks and enabled states. */
    juce::PopupMenu createMainMenu() const;

    /** Builds the context menu afresh and shows it at the mouse without waiting for it. */
    void showMainMenu();

    /** Acts on a context-menu choice; 0 (dismissed) and unknown ids do nothing. */
    void handleMainMenuResult (int id);

    /** The folder chooser's answer: an existing folder becomes the recordings folder. */
    void onFolderChosen (const juce::FileChooser& chooser);

    /** The chosen folder, when it is an existing one, becomes the recordings folder and is saved. */
    void applyChosenFolder (const juce::File& chosen);

    /** The menu's and the folder chooser's answers may come after the view has gone (a menu or
        chooser still open at shutdown); then they do nothing.
    */
    static void onMainMenuResult (juce::WeakReference<Impl> view, int id);
    static void onFolderChooserResult (juce::WeakReference<Impl> view, const juce::FileChooser& chooser);

    void showAudioInputDialog();
    void launchFolderChooser();
    void showAboutBox();

    /** The About box's text, lines joined by line feeds. */
    static juce::String getAboutText();

    /** The file name of the MP3 encoder's library as this build loads it. */
    static juce::String getMp3LibraryName();

    //============================================================================== input (ImplInput.cpp)
    /** The panels for the view's current size; never cached. */
    Layout computeLayout() const noexcept;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    void parentHierarchyChanged() override;

    /** Acts on one of the command keys (R, M, T, F, upper-cased) for one physical press: the
        repeats of a held key are used but do nothing. False for other keys, and for F without
        a window control.
    */
    bool handleCommandKey (juce::juce_wchar key);

    /** Lets go of the held command keys that are up. The view hears of every key event while it
        has the focus; the tick catches a release that went elsewhere.
    */
    void releaseKeysUp();

    /** The framework's key state of a command key (R, M, T, F): it follows the key events of all
        our windows, and the keyboard's state whenever one of them gets the focus.
    */
    static bool isCommandKeyDown (juce::juce_wchar key);

    /** Shows the last saved file in the file manager while its success message lasts; false
        when there is none to show.
    */
    bool revealSavedFile();

    //============================================================================== themes (ImplThemes.cpp)
    /** The colours of this frame: the current theme, or the cross-fade towards it. */
    Theme getThemeColours() const;

    /** Starts a cross-fade from the current theme to the given one and stores the choice. */
    void switchTheme (int index);

    /** The menu of theme swatches: a header, then one swatch per theme with the current one marked. */
    juce::PopupMenu createThemeMenu() const;

    /** The menu of theme swatches, at the mouse position; answers asynchronously. */
    void showThemeMenu();
    void handleThemeMenuResult (int result);

    //============================================================================== painting (ImplPaint*.cpp)
    // Each frame is drawn in two layers: the decor, which changes only with the size, the colours,
    // the history target and the hovered small button, and is kept in decorCache between frames;
    // then what follows the meters and the view's state, over it. Nothing of the second layer lies
    // under anything of the first.
    void paintDecor (juce::Graphics& g, const Theme& t, const Layout& layout) const;
    void paintLive (juce::Graphics& g, const Theme& t, const Layout& layout) const;

    void paintLevelStripDecor (juce::Graphics& g, const Theme& t, juce::Rectangle<float> area) const;
    void paintLevelStrip (juce::Graphics& g, const Theme& t, juce::Rectangle<float> area) const;
    void paintSpectrumDecor (juce::Graphics& g, const Theme& t, juce::Rectangle<float> area) const;
    void paintSpectrum (juce::Graphics& g, const Theme& t, juce::Rectangle<float> area) const;
    void paintRecPanel (juce::Graphics& g, const Theme& t, juce::Rectangle<float> area) const;
    void paintSmallButtons (juce::Graphics& g, const Theme& t, juce::Rectangle<float> area) const;

    /** The small buttons are decor unless the REC panel's rows reach under them. */
    bool areSmallButtonsDecor (juce::Rectangle<float> area) const;

    /** What the REC panel's two rows tell; the first state that holds decides. While finishing
        a progress bar takes the rows' place and the texts are empty.
    */
    struct RecPanelRows
    {
        enum class State { finishing, recording, success, idle };

        State state = State::idle;
        juce::String row1, row2;

        bool operator== (const RecPanelRows& other) const noexcept
        {
            return state == other.state && row1 == other.row1 && row2 == other.row2;
        }

        bool operator!= (const RecPanelRows& other) const noexcept   { return ! operator== (other); }
    };

    RecPanelRows getRecPanelRows() const;

    /** A reading written as one line of text in a box of its own: its pixels change only when
        its text or its colour does.
    */
    struct LiveText
    {
        juce::String text;
        juce::Colour colour;
        juce::Rectangle<float> box;
        float fontHeight = 0.0f;
        bool bold = false;
        juce::Justification justification = juce::Justification::centredLeft;

        bool looksTheSame (const LiveText& other) const noexcept   { return text == other.text && colour == other.colour; }
    };

    enum LiveTextItem
    {
        textShortTerm, textMomentary, textIntegrated, textTruePeak, textLoudnessRange, textCorrelation,
        numLiveTexts
    };

    /** The readings this look writes as text; an empty box for one it does not show. */
    using LiveTexts = std::array<LiveText, numLiveTexts>;

    LiveTexts getLiveTexts (const Theme& t, const Layout& layout) const;

    /** The level strip's readings: short-term in its box, the four lines beside the bars. */
    void setLevelStripTexts (LiveTexts& texts, const Theme& t, juce::Rectangle<float> area) const;

    /** Draws a reading, unless the frame's clip leaves it out. */
    static void drawLiveText (juce::Graphics& g, const LiveText& text);

    //============================================================================== frames (ImplPaint*.cpp, Impl.cpp)
    // A frame repaints the whole view only when something beyond the meters changed; otherwise
    // only where the meters' drawings lie now or lay in the frame before, so that the unchanging
    // rest of the view is neither cleared, nor filled, nor copied again.

    /** The live drawings whose place or pixels change from frame to frame by themselves. */
    enum LiveItem
    {
        liveRecPanel, liveScopeCloud, liveScopeBar, liveLevelBars, liveHistory,
        liveSpectrum, liveSpectrumReadout, liveNeedle, liveWaveform, liveMarkerFlash, liveStatus,
        // Then one per reading written as text, in the order of LiveTextItem: its box, only in a
        // frame that changes its text or colour.
        liveFirstText,
        numLiveItems = liveFirstText + numLiveTexts
    };

    /** Where each live item draws this frame; empty where it draws nothing. */
    using LiveAreas = std::array<juce::Rectangle<float>, numLiveItems>;

    LiveAreas getLiveAreas (const Layout& layout) const;

    /** The same, from this frame's readings and REC panel rows when the caller has them. */
    LiveAreas getLiveAreas (const Layout& layout, const LiveTexts& texts, const RecPanelRows& rows) const;

    /** The spectrum's changing part: from the highest to the lowest point of its curve, peak-hold
        line and dominant-frequency dot, across the panel; below them the area's fill is unchanged.
    */
    juce::Rectangle<float> getSpectrumCurveArea (juce::Rectangle<float> area) const;

    /** The dominant frequency's readout box; empty while none is shown. */
    juce::Rectangle<float> getSpectrumReadoutBox (juce::Rectangle<float> area) const;

    /** The level strip's bars and hold marks, from the highest to the lowest of their tops,
        across the three; above and below them the strip is unchanged.
    */
    juce::Rectangle<float> getLevelBarsArea (juce::Rectangle<float> area) const;

    /** The status message's box, whether or not a message is showing. */
    juce::Rectangle<float> getStatusBox (const Layout& layout) const;

    /** Everything else a frame is drawn from. While it stays the same from one tick to the next,
        the pixels outside the live areas stay the same too.
    */
    struct FrameKey
    {
        int width = 0, height = 0;
        int previousTheme = 0, currentTheme = 0;
        float themeFade = 0.0f;
        bool recHover = false;
        int hoveredButton = -1;
        double meterTarget = 0.0;
        int source = 0;
        bool recording = false, finishing = false, resultOk = false, audioArrived = false;
        juce::String toastText;
        bool toastIsError = false;
        juce::uint32 toastExpiry = 0, markerFlashExpiry = 0;
        juce::String sourceName, sourceError;

        bool operator== (const FrameKey& other) const noexcept;
        bool operator!= (const FrameKey& other) const noexcept  { return ! operator== (other); }
    };

    FrameKey getFrameKey() const;

    /** The tick's repaint: the whole view when the frame key changed, else the union of this
        frame's and the last frame's live areas; the readings' boxes, which never move, only
        where they change.
    */
    void repaintFrame();

    /** More rectangles than this are repainted as their bounds. */
    static constexpr int maxFrameRectangles = 12;

    static constexpr double tickSeconds = 1.0 / 60.0;
    static constexpr int timerIntervalMs = 16;
    static constexpr juce::uint32 defaultBackground = 0xff0d0b1a;

    //==============================================================================
    Settings settings;
    Analyser analyser;
    Recorder recorder;
    // After a fallback to the audio input the capture thread goes on retrying; while muted its
    // blocks are dropped, so the analyser's FIFO and the recorder keep a single producer.
    std::atomic<bool> captureMuted { false };
    std::atomic<int> captureInPush { 0 };
    LoopbackCapture loopback;
    juce::AudioDeviceManager deviceManager;
    bool deviceManagerInitialised = false;
    WindowControl* windowControl = nullptr;
    double analyserRate = 48000.0;
    // analyserRate for the audio side: blocks at another rate are not recorded.
    std::atomic<double> intakeRate { 48000.0 };
    std::atomic<double> pendingRate { 0.0 };
    // The running input device's rate, stored before it delivers: the rate of its blocks.
    std::atomic<double> deviceRate { 0.0 };
    juce::String sourceName;
    juce::String sourceError;
    // A source job's outcome has not arrived yet; generation numbers the latest job asked for.
    bool sourceStarting = false;
    int sourceGeneration = 0;
    // "Elegir la entrada…" opens the input dialog once the input's start is done: the dialog
    // and the source thread must not both work the device manager.
    bool inputDialogAfterStart = false;
    // Blocks handed to the analyser, counted by the producer; the count the tick last saw, when
    // it last saw it grow (millisecond counter), and whether audio has been missing for longer
    // than audioMissingMs since.
    std::atomic<juce::uint32> blocksArrived { 0 };
    juce::uint32 blocksSeen = 0;
    juce::uint32 lastAudioMs = 0;
    bool audioMissing = false;
    int previousTheme = 1;
    int currentTheme = 1;
    float themeFade = 1.0f;
    bool recHover = false;
    int hoveredButton = -1;
    bool audioArrived = false;
    bool finishing = false;
    float finishProgress = 0.0f;
    FinishResult lastResult;
    RecordingLosses finishingLosses;
    std::unique_ptr<FinishThread> finishThread;
    juce::String toastText;
    bool toastIsError = false;
    juce::uint32 toastExpiry = 0;
    juce::uint32 markerFlashExpiry = 0;
    KeyRepeatFilter keyRepeats;
    // Whether a command key is down, for tests that play key events to the view; when empty, the
    // framework's key state answers once the view is on screen.
    std::function<bool (juce::juce_wchar)> isKeyDown;
    juce::ComponentDragger dragger;
    bool dragging = false;
    std::unique_ptr<juce::FileChooser> folderChooser;
    juce::ScopedMessageBox quitNotice;
    // The source thread: starting and stopping the capture and opening and closing the input
    // device wait on the sound server, which may be slow, absent or hung. One job at a time.
    juce::ThreadPool sourceThread { juce::ThreadPoolOptions().withThreadName ("NUVARO fuente").withNumberOfThreads (1) };
    DecorCache decorCache;
    // Off only to measure and test the decor cache against drawing everything afresh.
    bool paintCaching = true;
    // What the last tick repainted: its key, the live areas it drew, the loudness histories, the
    // readings and the REC panel's rows it showed, and (for tests and the benchmark) the
    // rectangles it asked for, or the whole view.
    bool frameKeyValid = false;
    FrameKey frameKey;
    LiveAreas frameAreas {};
    std::vector<float> shownShortTermHistory, shownIntegratedHistory;
    LiveTexts shownTexts;
    RecPanelRows shownRecRows;
    juce::RectangleList<int> frameRepaint;
    bool frameRepaintWhole = true;

    void timerCallback() override;

private:

    JUCE_DECLARE_WEAK_REFERENCEABLE (Impl)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Impl)
};

} // namespace nuv
