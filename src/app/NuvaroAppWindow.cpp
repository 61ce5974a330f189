#include "app/NuvaroAppWindow.h"

#include "ui/DialogPlacement.h"

// The framework brings a window to the front when it re-creates it (as it does for a change of
// title bar or resizability), and on this platform bringing to the front also maps a window that
// was never made visible. So the window goes onto the desktop only once its mode is set (see
// applyWindowMode); until then nothing can flash up in another mode.
NuvaroApp::Window::Window()
    : juce::DocumentWindow (NuvaroApp::getName(), juce::Colour (defaultBackground), juce::DocumentWindow::allButtons, false)
{
    setUsingNativeTitleBar (false);
    setTitleBarHeight (0);
    setDropShadowEnabled (false);
    setLookAndFeel (&borderlessLook);
}

NuvaroApp::Window::~Window()
{
    clearContentComponent();
    view.reset();

    // The border component goes with the framework's window, after this look.
    setLookAndFeel (nullptr);
}

void NuvaroApp::Window::paint (juce::Graphics& g)
{
    g.fillAll (view != nullptr ? view->getBackgroundColour() : juce::Colour (defaultBackground));
}

void NuvaroApp::Window::focusGained (FocusChangeType)
{
    // Like every top-level window this one wants the keyboard focus, so on X11 it keeps what the
    // platform gives it when it becomes active (at start-up, before the view's own request could
    // succeed, and after each mode change re-creates the native window). The keys are the view's.
    if (view != nullptr && view->isShowing())
        view->grabKeyboardFocus();
}

void NuvaroApp::Window::timerCallback()
{
    // The placement is only right once the frame's size is known. The move that the frame causes
    // may be reported a little after the frame itself, so watch for a moment longer: by then new
    // bounds take the frame into account.
    const auto* peer = getPeer();
    const auto frame = peer != nullptr ? peer->getFrameSizeIfPresent() : juce::ComponentPeer::OptionalBorderSize();
    const bool frameKnown = frame && (frame->getTopAndBottom() != 0 || frame->getLeftAndRight() != 0);

    if (pendingPlacement.has_value() && frameKnown && isShowing() && getBounds() != *pendingPlacement)
    {
        const auto wanted = *pendingPlacement;
        pendingPlacement.reset();
        stopTimer();
        setBounds (wanted);
        return;
    }

    // Counted in time rather than in checks: on a busy machine the window manager's move can come
    // well after the frame's size, and the timer's calls come late too.
    const auto now = juce::Time::getMillisecondCounter();

    if (frameKnown && isShowing() && frameSeenAt == 0)
        frameSeenAt = now;

    const auto waited = [now] (juce::uint32 since, juce::uint32 ms) { return (juce::int32) (now - since) > (juce::int32) ms; };

    if (! pendingPlacement.has_value() || waited (placementStartedAt, 6000) || (frameSeenAt != 0 && waited (frameSeenAt, 2500)))
    {
        pendingPlacement.reset();
        stopTimer();
    }
}

void NuvaroApp::Window::closeButtonPressed()
{
    if (view == nullptr || ! view->isBusy())
    {
        saveStateAndQuit();
        return;
    }

    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::WarningIcon)
                             .withTitle (juce::String::fromUTF8 (u8"Estás grabando"))
                             .withMessage (juce::String::fromUTF8 (u8"NÚVARO está grabando. ¿Quieres detener, guardar la grabación y salir?"))
                             .withButton ("Guardar y salir")
                             .withButton ("Seguir grabando")
                             .withAssociatedComponent (this);

    // Held by the window, the box goes with it: a window destroyed while the question is open
    // closes it, and its answer then reaches nobody.
    quitWarning = juce::AlertWindow::showScopedAsync (options, [safeThis = juce::Component::SafePointer<Window> (this)] (int result)
    {
        if (safeThis != nullptr)
            safeThis->onQuitWarningClosed (result);
    });

    DialogPlacement::keepNewAlertOnScreen();
}

//==============================================================================
void NuvaroApp::Window::setPinned (bool shouldBeOnTop)
{
    state.pinned = shouldBeOnTop;
    setAlwaysOnTop (shouldBeOnTop);
    saveWindowState();
}

bool NuvaroApp::Window::isPinned() const
{
    return state.pinned;
}

void NuvaroApp::Window::setDocked (bool shouldBeDocked)
{
    storeCurrentBounds();
    state.docked = shouldBeDocked;

    if (shouldBeDocked)
    {
        state.isBig = false;
        state.pinned = true;
        setAlwaysOnTop (true);
    }

    applyWindowMode();
    saveWindowState();
}

bool NuvaroApp::Window::isDocked() const
{
    return state.docked;
}

void NuvaroApp::Window::setBig (bool shouldBeBig)
{
    if (shouldBeBig == state.isBig)
        return;

    storeCurrentBounds();
    state.isBig = shouldBeBig;
    applyWindowMode();
    saveWindowState();
}

void NuvaroApp::Window::requestClose()
{
    closeButtonPressed();
}

//==============================================================================
void NuvaroApp::Window::setView (std::unique_ptr<nuv::View> newView)
{
    view = std::move (newView);
}

void NuvaroApp::Window::loadWindowState()
{
    state.load();
}

void NuvaroApp::Window::saveWindowState()
{
    state.save();
}

juce::Rectangle<int> NuvaroApp::Window::getUserArea()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* main = displays.getPrimaryDisplay();

    // The framework always flags one display as the main one; should it not, the first will do.
    if (main == nullptr && ! displays.displays.isEmpty())
        main = &displays.displays.getReference (0);

    return main != nullptr ? main->userArea.getSmallestIntegerContainer() : juce::Rectangle<int>();
}

void NuvaroApp::Window::applyWindowMode()
{
    const auto layout = state.computeLayout (getUserArea());

    if (isUsingNativeTitleBar() != state.isBig)
        setUsingNativeTitleBar (state.isBig);

    if (! state.isBig)
        setTitleBarHeight (0);

    setResizeLimits (layout.minWidth, layout.minHeight, layout.maxWidth, layout.maxHeight);

    // A rectangle from the file may be any size; the mode's limits keep it a window. On a very
    // small display they also enlarge a default that came out below the minimum.
    const auto bounds = layout.bounds.withSize (juce::jlimit (layout.minWidth, layout.maxWidth, layout.bounds.getWidth()),
                                                juce::jlimit (layout.minHeight, layout.maxHeight, layout.bounds.getHeight()));

    setBounds (bounds);

    if (! isOnDesktop())
        addToDesktop();

    if (state.isBig)
    {
        pendingPlacement = bounds;
        placementStartedAt = juce::Time::getMillisecondCounter();
        frameSeenAt = 0;
        startTimer (20);
    }
    else
    {
        pendingPlacement.reset();
        stopTimer();
    }
}

void NuvaroApp::Window::storeCurrentBounds()
{
    if (isVisible())
        state.storeBounds (getBounds());
}

void NuvaroApp::Window::saveStateAndQuit()
{
    storeCurrentBounds();
    saveWindowState();

    // Without an application object (a window made on its own) there is no message loop of ours
    // to end.
    if (juce::JUCEApplicationBase::getInstance() != nullptr)
        juce::JUCEApplicationBase::quit();
}

void NuvaroApp::Window::onQuitWarningClosed (int result)
{
    if (result != 1)
        return;

    if (view != nullptr && ! view->finishBeforeQuit())
        return;

    saveStateAndQuit();
}
