/*
 * Checks DialogPlacement::fitInside on fixed rectangles, then, on the shared X display, that each
 * of four dialogs opens with its frame wholly inside the screen's user area while the main window
 * is docked at the top. The display fixture writes a docked window state into the temporary home,
 * builds the window around a quiet view and requires it at y 0. Each dialog is opened through the
 * view or window, found among modal top-level windows by its title once messages have been pumped,
 * checked, and closed before the next.
 */
#include "app/NuvaroAppWindow.h"
#include "app/XvfbServer.h"
#include "support/MessagePump.h"
#include "support/NoSoundServer.h"
#include "support/QuietView.h"
#include "support/TempHome.h"
#include "ui/DialogPlacement.h"

namespace
{
    using Rect = juce::Rectangle<int>;

    // A dialog: modal, unlike the main window, which has the About box's title too.
    juce::TopLevelWindow* findDialog (const juce::String& name)
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = dynamic_cast<juce::TopLevelWindow*> (desktop.getComponent (i)))
                if (c->getName() == name && c->isCurrentlyModal())
                    return c;

        return nullptr;
    }

    // The window with its native frame, where it has one.
    Rect outerBounds (juce::Component& window)
    {
        const auto* peer = window.getPeer();
        // The border is empty when there is no peer or it reports no frame, and then the client
        // bounds alone are checked.
        const auto frame = peer != nullptr ? peer->getFrameSizeIfPresent() : juce::ComponentPeer::OptionalBorderSize();
        return frame ? frame->addedTo (window.getScreenBounds()) : window.getScreenBounds();
    }
}

// The fourth case overflows right and bottom: x becomes 1920 - 1 - 500 = 1419 and y 1040 - 1 - 280
// = 759; the fifth is larger than the area, so it shrinks to 1918 by 1019 inside the frame, at x 1
// and y 20.
TEST (DialogPlacement, FitInsideMovesTheFrameIntoTheArea)
{
    const Rect area (0, 0, 1920, 1040);
    const juce::BorderSize<int> frame (20, 1, 1, 1);

    const struct
    {
        Rect bounds;
        juce::BorderSize<int> frame;
        Rect expected;
    } cases[] = {
        { { 700, 300, 500, 280 }, {}, { 700, 300, 500, 280 } },
        { { 672, -13, 577, 280 }, {}, { 672, 0, 577, 280 } },
        { { 700, 12, 520, 360 }, frame, { 700, 20, 520, 360 } },
        { { 1800, 900, 500, 280 }, frame, { 1419, 759, 500, 280 } },
        { { -50, 0, 4000, 2000 }, frame, { 1, 20, 1918, 1019 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (DialogPlacement::fitInside (c.bounds, c.frame, area), c.expected) << c.bounds.toString();
}

class DialogPlacementDisplay : public TempHomeTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (XvfbServer::getSharedDisplay().isRunning()) << "no X display could be started";

        // The strip docked at the top of the screen, the program's own view in it.
        getDataFolder();
        // Written before the window loads its state, so loadWindowState and applyWindowMode put it
        // into docked mode.
        ASSERT_TRUE (WindowState::getFile().replaceWithText ("{\"docked\": true}"));

        // The window takes ownership of the view while the raw pointer is kept for the tests; the
        // content is set non-owned so the content holder does not delete it a second time.
        auto quiet = makeQuietView();
        view = quiet.get();
        window = std::make_unique<NuvaroApp::Window>();
        window->setView (std::move (quiet));
        view->setWindowControl (window.get());
        window->setContentNonOwned (view, false);
        window->setResizable (true, false);
        window->loadWindowState();
        window->applyWindowMode();
        window->setVisible (true);
        pumpMessagesFor (50);
        ASSERT_EQ (window->getBounds().getY(), 0);
    }

    void TearDown() override
    {
        // The window goes first and its messages are pumped, so nothing of it remains for the next
        // test's display.
        window.reset();
        pumpMessagesFor (50);
    }

    static juce::TopLevelWindow* waitForDialog (const juce::String& name)
    {
        // Waits up to three seconds for the dialog to appear at all.
        pumpMessagesUntil ([&] { return findDialog (name) != nullptr; }, 3000);

        // Room for the placement, which follows the framework's own in the message queue.
        pumpMessagesFor (100);
        return findDialog (name);
    }

    NoSoundServer noSoundServer;
    std::unique_ptr<NuvaroApp::Window> window;
    nuv::Impl* view = nullptr;
};

TEST_F (DialogPlacementDisplay, EveryDialogOpensWhollyOnTheScreenAboveADockedStrip)
{
    const auto userArea = NuvaroApp::Window::getUserArea();

    const struct
    {
        const char* title;
        std::function<void()> open;
    } dialogs[] = {
        { u8"NÚVARO", [this] { view->handleMainMenuResult (51); } },
        { u8"NÚVARO - Entrada de audio", [this] { view->handleMainMenuResult (3); } },
        { u8"Estás grabando", [this] { view->finishing = true; window->requestClose(); } },
        { "No se pudo guardar la grabacion", [this]
          {
              // A recording too short to finish, saved at the quit.
              view->settings.folder = scratch().getFullPathName();
              view->toggleRecording();
              std::vector<float> block (480, 0.1f);
              // 480 frames of a constant 0.1 on both channels, too few for the recording to
              // finish.
              view->pushAudio (block.data(), block.data(), 480);
              view->finishBeforeQuit();
          } },
    };

    for (const auto& d : dialogs)
    {
        const auto title = juce::String::fromUTF8 (d.title);
        d.open();

        auto* dialog = waitForDialog (title);
        ASSERT_NE (dialog, nullptr) << title;
        EXPECT_TRUE (userArea.contains (outerBounds (*dialog))) << title << ": " << outerBounds (*dialog).toString();

        // Closing the dialog and clearing finishing returns the view to its starting state, and
        // the pump lets the dialog leave the desktop before the next one opens.
        dialog->exitModalState (0);
        view->finishing = false;
        pumpMessagesFor (50);
    }
}
