#pragma once

#include "app/Settings.h"
#include "audio/Analyser.h"
#include "audio/LoopbackCapture.h"
#include "recording/FinishOptions.h"
#include "recording/FinishResult.h"
#include "recording/Recorder.h"
#include "ui/DecorCache.h"
#include "ui/Layout.h"
#include "ui/Theme.h"
#include "ui/View.h"
#include "ui/WindowControl.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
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
    ~Impl() override;

    //==============================================================================
    void paint (juce::Graphics& g) override;

    //==============================================================================
    void setWindowControl (WindowControl* control) override;
    bool isBusy() const override;
    void finishBeforeQuit() override;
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

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override;

    /** Stops whatever source runs and starts the one the settings choose; when the PC's output
        cannot be captured, the default audio input is opened instead. Message thread.
    */
    void startSource();

    /** Shows a status message until the millisecond counter passes now + milliseconds. An empty
        text hides the current one at once.
    */
    void showStatus (const juce::String& text, bool isError, int milliseconds);

    /** True while a millisecond-counter expiry lies ahead (unsigned comparison, as the counter
        runs).
    */
    static bool isBeforeExpiry (juce::uint32 expiry) noexcept;

    bool isStatusShowing() const noexcept;

    //============================================================================== recording (ImplRecording.cpp)
    struct FinishThread;

    /** Starts a recording, or stops it and starts its finishing job; ignored while a finishing
        job runs.
    */
    void toggleRecording();

    /** Notes the current recording position as a marker; nothing when no recording runs. */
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

        State state;
        juce::String row1, row2;
    };

    RecPanelRows getRecPanelRows() const;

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
    std::atomic<double> pendingRate { 0.0 };
    juce::String sourceName;
    juce::String sourceError;
    int previousTheme = 1;
    int currentTheme = 1;
    float themeFade = 1.0f;
    bool recHover = false;
    int hoveredButton = -1;
    bool audioArrived = false;
    bool finishing = false;
    float finishProgress = 0.0f;
    FinishResult lastResult;
    std::unique_ptr<FinishThread> finishThread;
    juce::String toastText;
    bool toastIsError = false;
    juce::uint32 toastExpiry = 0;
    juce::uint32 markerFlashExpiry = 0;
    juce::ComponentDragger dragger;
    bool dragging = false;
    std::unique_ptr<juce::FileChooser> folderChooser;
    DecorCache decorCache;
    // Off only to measure and test the decor cache against drawing everything afresh.
    bool paintCaching = true;

    void timerCallback() override;

private:

    JUCE_DECLARE_WEAK_REFERENCEABLE (Impl)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Impl)
};

} // namespace nuv
