#pragma once

#include "app/NuvaroApp.h"
#include "app/WindowState.h"
#include "ui/View.h"
#include "ui/WindowControl.h"

#include <optional>

/** The program's only top-level window: a frameless strip (free or docked to the top of the main
    display) or the big view with the platform's title bar. It owns the main view and shows it as
    content that it does not delete itself, so that the view goes exactly when the window says.
*/
class NuvaroApp::Window final : public juce::DocumentWindow,
                                public nuv::WindowControl,
                                private juce::Timer,
                                private juce::AsyncUpdater
{
public:
    static constexpr juce::uint32 defaultBackground = 0xff0d0b1a;

    Window();
    ~Window() override;

    void paint (juce::Graphics& g) override;
    void closeButtonPressed() override;
    void focusGained (FocusChangeType cause) override;
    int getDesktopWindowStyleFlags() const override;
    void moved() override;
    void resized() override;

    //==============================================================================
    void setPinned (bool shouldBeOnTop) override;
    bool isPinned() const override;
    void setDocked (bool shouldBeDocked) override;
    bool isDocked() const override;
    void setBig (bool shouldBeBig) override;
    void requestClose() override;

    //==============================================================================
    /** Takes ownership of the view; the caller then makes it the content. */
    void setView (std::unique_ptr<nuv::View> newView);
    nuv::View* getView() const noexcept     { return view.get(); }

    /** Reads "ventana.json" into the state. */
    void loadWindowState();

    /** Writes the state to "ventana.json"; a failed write leaves the old file in place. */
    void saveWindowState();

    /** Sets the title bar, the size limits and the bounds of the mode the flags give. */
    void applyWindowMode();

    /** Stores the bounds, writes the state and ends the message loop. */
    void saveStateAndQuit();

    /** The quit warning's answer: 1 is "Guardar y salir", anything else leaves things running. */
    void onQuitWarningClosed (int result);

    const WindowState& getState() const noexcept    { return state; }

    /** The main display's user area, where every mode places the window. */
    static juce::Rectangle<int> getUserArea();

private:
    /** The framework's look, without the frame lines that its resizable border draws: around
        the strip the window shows only the theme's background.
    */
    struct BorderlessLook final : public juce::LookAndFeel_V4
    {
        void drawResizableFrame (juce::Graphics&, int, int, const juce::BorderSize<int>&) override {}
    };

    /** The strip's border, over the framework's own, resizing the window itself from the button's
        press to its release. On X11 the framework's border hands the drag to the window manager,
        which may take it only after the button is up and then resizes with the pointer until the
        next click, past the window's limits.
    */
    struct BorderResizer final : public juce::ResizableBorderComponent
    {
        explicit BorderResizer (juce::ResizableWindow& w) : juce::ResizableBorderComponent (&w, nullptr), window (w) {}

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;

        juce::ResizableWindow& window;
        Zone zone;
        juce::Rectangle<int> startBounds;
    };

    void storeCurrentBounds();
    void timerCallback() override;
    void handleAsyncUpdate() override;

    /** The native frame's size once the window manager has told it; none without a native frame. */
    std::optional<juce::BorderSize<int>> getKnownFrame() const;

    /** True when the window lies where the window manager puts a view placed at the given bounds
        before it knew the frame: at the place itself or up to the frame's left and top beyond.
    */
    bool isOffByTheFrame (juce::Rectangle<int> placed, juce::BorderSize<int> frame) const;

    /** Gives the framework the view's limits in a window with the given frame; false when it had
        them already.
    */
    bool setLimits (const WindowState::Layout& limits, juce::BorderSize<int> frame);

    /** Puts the big view where it was placed once its frame is known, and keeps the window's size
        within the limits of the mode and of the display it is on.
    */
    void keepPlacement();

    BorderlessLook borderlessLook;
    BorderResizer borderResizer { *this };
    std::unique_ptr<nuv::View> view;
    WindowState state;

    // With a native title bar the bounds are the client area's, but until the window manager has
    // told the frame's size, a placement puts the frame, not the client, at the position (and a
    // window re-created for the title bar may first show where it was); left alone, each start
    // would move the big view by the frame and store it there. Once the frame is known, however
    // late, the window is put where it was placed, and afterwards put back from where the window
    // manager's late placing leaves it; any other move or size is the user's. A window manager
    // that keeps a placement of its own gets its way after a few tries.
    std::optional<juce::Rectangle<int>> pendingPlacement;
    bool placementReached = false;
    int correctionsLeft = 0;
    juce::uint32 placementStartedAt = 0;

    juce::ScopedMessageBox quitWarning;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Window)
};
