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
    juce::Component::addChildComponent (borderResizer);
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

int NuvaroApp::Window::getDesktopWindowStyleFlags() const
{
    auto flags = juce::DocumentWindow::getDesktopWindowStyleFlags();

    // The framework tells the platform that a window is resizable only where the platform resizes
    // frameless windows by itself; here it is what lets the native frame resize and maximise the
    // big view, within the limits the window manager is given. The strip resizes by the border.
    if (isUsingNativeTitleBar() && isResizable())
        flags |= juce::ComponentPeer::windowIsResizable;

    return flags;
}

void NuvaroApp::Window::moved()
{
    juce::DocumentWindow::moved();

    // Reported from inside the platform's configure event, where the framework does not pass
    // new bounds on to the platform: any correction comes after it.
    triggerAsyncUpdate();
}

void NuvaroApp::Window::resized()
{
    juce::DocumentWindow::resized();

    borderResizer.setVisible (isResizable() && ! isUsingNativeTitleBar() && ! isFullScreen());
    borderResizer.setBorderThickness (getBorderThickness());
    borderResizer.setBounds (getLocalBounds());
    borderResizer.toFront (false);

    triggerAsyncUpdate();
}

void NuvaroApp::Window::BorderResizer::mouseDown (const juce::MouseEvent& e)
{
    zone = Zone::fromPositionOnBorder (getLocalBounds(), getBorderThickness(), e.getPosition());
    startBounds = window.getBounds();

    if (auto* constrainer = window.getConstrainer())
        constrainer->resizeStart();
}

void NuvaroApp::Window::BorderResizer::mouseDrag (const juce::MouseEvent& e)
{
    const auto wanted = zone.resizeRectangleBy (startBounds, e.getOffsetFromDragStart());

    if (auto* constrainer = window.getConstrainer())
        constrainer->setBoundsForComponent (&window, wanted, zone.isDraggingTopEdge(), zone.isDraggingLeftEdge(),
                                            zone.isDraggingBottomEdge(), zone.isDraggingRightEdge());
    else
        window.setBounds (wanted);
}

void NuvaroApp::Window::BorderResizer::mouseUp (const juce::MouseEvent&)
{
    if (auto* constrainer = window.getConstrainer())
        constrainer->resizeEnd();
}

void NuvaroApp::Window::handleAsyncUpdate()
{
    keepPlacement();
}

void NuvaroApp::Window::timerCallback()
{
    // The platform says when the frame's size becomes known without telling the window, so it is
    // looked for: often at first, then now and then for as long as it takes.
    if ((juce::int32) (juce::Time::getMillisecondCounter() - placementStartedAt) > 2000 && getTimerInterval() < 200)
        startTimer (200);

    keepPlacement();
}

std::optional<juce::BorderSize<int>> NuvaroApp::Window::getKnownFrame() const
{
    if (! isUsingNativeTitleBar())
        return juce::BorderSize<int>();

    const auto* peer = getPeer();
    const auto frame = peer != nullptr ? peer->getFrameSizeIfPresent() : juce::ComponentPeer::OptionalBorderSize();

    if (frame && (frame->getTopAndBottom() != 0 || frame->getLeftAndRight() != 0))
        return *frame;

    return std::nullopt;
}

bool NuvaroApp::Window::isOffByTheFrame (juce::Rectangle<int> placed, juce::BorderSize<int> frame) const
{
    // Placing a window whose frame it has not told yet, the window manager puts the frame's corner
    // where the view should be, and on the way it may report the view anywhere between there and
    // the frame's inner corner.
    const auto b = getBounds();

    return b.getWidth() == placed.getWidth() && b.getHeight() == placed.getHeight()
        && b.getX() >= placed.getX() && b.getX() <= placed.getX() + frame.getLeft()
        && b.getY() >= placed.getY() && b.getY() <= placed.getY() + frame.getTop();
}

bool NuvaroApp::Window::setLimits (const WindowState::Layout& limits, juce::BorderSize<int> frame)
{
    // The framework's limits are the whole window's, frame included (so it hands the window
    // manager the limits less the frame); the mode's are the view's.
    const auto minWidth = limits.minWidth + frame.getLeftAndRight();
    const auto minHeight = limits.minHeight + frame.getTopAndBottom();
    const auto maxWidth = limits.maxWidth + frame.getLeftAndRight();
    const auto maxHeight = limits.maxHeight + frame.getTopAndBottom();

    if (const auto* c = getConstrainer(); c != nullptr && c->getMinimumWidth() == minWidth && c->getMinimumHeight() == minHeight
                                          && c->getMaximumWidth() == maxWidth && c->getMaximumHeight() == maxHeight)
        return false;

    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    return true;
}

void NuvaroApp::Window::keepPlacement()
{
    if (! isOnDesktop())
        return;

    const auto frame = getKnownFrame();
    const auto border = frame.value_or (juce::BorderSize<int>());
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getBounds());
    const auto userArea = display != nullptr ? display->userArea.getSmallestIntegerContainer() : getUserArea();
    const auto limits = state.getLimits (userArea);

    if (pendingPlacement.has_value())
    {
        if (! frame.has_value())
        {
            if (! isTimerRunning())
                startTimer (20);

            return;
        }

        // Now that the frame is known it must find room on the display too.
        pendingPlacement = WindowState::fitToLimits (*pendingPlacement, limits, userArea, border);

        if (getBounds() == *pendingPlacement)
        {
            placementReached = true;
        }
        else if (correctionsLeft > 0 && (! placementReached || isOffByTheFrame (*pendingPlacement, border)))
        {
            // The limits first: the framework hands them to the window manager with new bounds.
            --correctionsLeft;
            setLimits (limits, border);
            setBounds (*pendingPlacement);
        }
        else
        {
            // Moved or resized by the user, or a window manager that will have it its own way.
            pendingPlacement.reset();
        }
    }

    stopTimer();

    // Once placed: the framework keeps the window within new limits, but passes them on to the
    // window manager only with new bounds. Unchanged bounds go a pixel and back for it.
    if (setLimits (limits, border) && isUsingNativeTitleBar())
    {
        const auto b = getBounds();
        setBounds (b.withWidth (b.getWidth() > limits.minWidth ? b.getWidth() - 1 : b.getWidth() + 1));
        setBounds (b);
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
    if (isUsingNativeTitleBar() != state.isBig)
        setUsingNativeTitleBar (state.isBig);

    if (! state.isBig)
        setTitleBarHeight (0);

    // A rectangle from the file may be any size: the limits keep it a window on this display. On
    // a very small display they also enlarge a default that came out below the minimum.
    const auto frame = getKnownFrame();
    const auto layout = state.computeLayout (getUserArea(), frame.value_or (juce::BorderSize<int>()));
    setLimits (layout, frame.value_or (juce::BorderSize<int>()));
    setBounds (layout.bounds);

    if (! isOnDesktop())
        addToDesktop();

    if (state.isBig)
    {
        pendingPlacement = layout.bounds;
        placementReached = false;
        correctionsLeft = 5;
        placementStartedAt = juce::Time::getMillisecondCounter();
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
    if (! isVisible())
        return;

    // Caught between the window manager's placing and the correction that follows it, the window
    // is off its place; its place is what is kept.
    const auto frame = getKnownFrame();

    if (pendingPlacement.has_value() && frame.has_value() && (! placementReached || isOffByTheFrame (*pendingPlacement, *frame)))
    {
        state.storeBounds (*pendingPlacement);
        return;
    }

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
