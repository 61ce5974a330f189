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
                                private juce::Timer
{
public:
    static constexpr juce::uint32 defaultBackground = 0xff0d0b1a;

    Window();
    ~Window() override;

    void paint (juce::Graphics& g) override;
    void closeButtonPressed() override;
    void focusGained (FocusChangeType cause) override;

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

    void storeCurrentBounds();
    void timerCallback() override;

    BorderlessLook borderlessLook;
    std::unique_ptr<nuv::View> view;
    WindowState state;

    // With a native title bar the bounds are the client area's, but until the window manager has
    // told the frame's size the first placement puts the frame, not the client, at the position;
    // left alone, each start would move the big view down by the title bar's height.
    std::optional<juce::Rectangle<int>> pendingPlacement;
    juce::uint32 placementStartedAt = 0, frameSeenAt = 0;

    juce::ScopedMessageBox quitWarning;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Window)
};
