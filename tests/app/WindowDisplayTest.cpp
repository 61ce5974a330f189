/*
 * Tests the application window on a virtual X display, opening it with the start-up steps and a
 * fake view, then checking bounds, title bar, always-on-top, the state file and the close path.
 * The fixture's open() can first write a JSON state file, then gives the fake view to the window
 * while keeping a raw pointer for checks. The table test saves a state for each row, may move the
 * window, deletes the file, makes one mode call and compares flags, placement, stored rectangles
 * and whether the file came back. The close tests drive the modal alert by pumping messages until
 * it appears or goes away.
 */
#include "app/NuvaroAppWindow.h"
#include "app/Settings.h"
#include "app/XvfbServer.h"
#include "support/MessagePump.h"
#include "support/TempHome.h"

namespace
{
    using Rect = juce::Rectangle<int>;

    // Records what the window does to its view: the control pointer it is given, whether it
    // reports busy, and how many times it was asked to finish before quitting. Its red background
    // lets the snapshot test tell the view's colour apart from any frame drawing. The audio, tick,
    // theme and recording calls do nothing.
    class FakeView final : public nuv::View
    {
    public:
        void setWindowControl (nuv::WindowControl* c) override                  { control = c; }
        bool isBusy() const override                                            { return busy; }
        // Counts each call and always agrees to quit, so the close tests can see whether the
        // finishing step ran and how often.
        bool finishBeforeQuit() override                                        { ++finished; return true; }
        juce::Colour getBackgroundColour() const override                       { return juce::Colours::red; }
        void pushAudioAtRate (const float*, const float*, int, double) override {}
        void tick (double) override                                             {}
        void setTheme (int) override                                            {}
        void setRecording (bool) override                                       {}

        nuv::WindowControl* control = nullptr;
        bool busy = false;
        int finished = 0;
    };

    // Walks the modal component stack and returns the first AlertWindow, or null when none is
    // modal; the tests treat null as "the alert has closed".
    juce::AlertWindow* findAlertWindow()
    {
        auto* modal = juce::ModalComponentManager::getInstance();

        for (int i = 0; i < modal->getNumModalComponents(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal->getModalComponent (i)))
                return alert;

        return nullptr;
    }
}

class WindowDisplayTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        // Every test here needs the shared display, so the test stops before any window is made if
        // it is not running.
        ASSERT_TRUE (XvfbServer::getSharedDisplay().isRunning()) << "no X display could be started";
    }

    // The start-up steps of the application, with a stand-in view.
    std::unique_ptr<NuvaroApp::Window> open (const juce::String& json = {})
    {
        // An empty string stands for a first start: no file is written and the window falls back
        // to its defaults.
        if (json.isNotEmpty())
            EXPECT_TRUE (WindowState::getFile().replaceWithText (json));

        auto window = std::make_unique<NuvaroApp::Window>();
        auto fake = std::make_unique<FakeView>();
        // The raw pointer is taken before the move, so the tests can still reach the view after
        // the window owns it.
        view = fake.get();
        window->setView (std::move (fake));
        view->setWindowControl (window.get());
        // The window already holds the view through setView, so it is attached as content without
        // taking ownership; false keeps the view's size from resizing the window.
        window->setContentNonOwned (view, false);
        window->setResizable (true, false);
        // The state is loaded before the mode is applied, and the stored pin flag sets
        // always-on-top before the window is shown.
        window->loadWindowState();
        window->applyWindowMode();
        window->setAlwaysOnTop (window->isPinned());
        window->setVisible (true);
        return window;
    }

    FakeView* view = nullptr;
};

TEST_F (WindowDisplayTest, UserAreaIsTheWholeScreenWithoutPanels)
{
    // The expected bounds in the tests below are worked out from this 1920 by 1040 area at the
    // origin.
    EXPECT_EQ (NuvaroApp::Window::getUserArea(), Rect (0, 0, 1920, 1040));
}

TEST_F (WindowDisplayTest, FirstStartWithoutAFile)
{
    auto window = open();
    // Default strip: 1700 by 130 at 20,20, pinned, and drawn with its own title bar rather than
    // the native one.
    EXPECT_EQ (window->getBounds(), Rect (20, 20, 1700, 130));
    EXPECT_TRUE (window->isAlwaysOnTop());
    EXPECT_FALSE (window->isUsingNativeTitleBar());
    EXPECT_EQ (view->control, window.get());
    // The view sits inside a 4-pixel border on every side: 1700 − 8 = 1692 wide and 130 − 8 = 122
    // high.
    EXPECT_EQ (view->getBounds(), Rect (4, 4, 1692, 122));
    EXPECT_EQ (window->getState().stripBounds, Rect (20, 20, 1700, 130));

    // Nothing is written at start-up.
    EXPECT_FALSE (WindowState::getFile().exists());

    // The border around the view shows the view's background and nothing else: no frame lines
    // of the framework's resizable border, along its outer or inner edge.
    const auto snapshot = window->createComponentSnapshot (window->getLocalBounds());
    // Counts pixels in the outer 4-pixel band that are not the view's red; any such pixel would be
    // a frame line.
    int framed = 0;

    for (int y = 0; y < snapshot.getHeight(); ++y)
        for (int x = 0; x < snapshot.getWidth(); ++x)
            if ((x < 4 || y < 4 || x >= snapshot.getWidth() - 4 || y >= snapshot.getHeight() - 4)
                && snapshot.getPixelAt (x, y) != juce::Colours::red)
                ++framed;

    EXPECT_EQ (framed, 0);
}

TEST_F (WindowDisplayTest, ModeChangesStoreWriteAndPlaceAsTheTableSays)
{
    const Rect strip { 100, 200, 800, 120 }, big { 50, 60, 1000, 700 };
    const Rect movedStrip { 150, 250, 900, 110 }, movedBig { 70, 80, 1100, 720 };

    // The single mode call each row makes.
    enum Call { bigOn, bigOff, dockOn, dockOff, pinOff };

    // One row: the saved start state, the call, whether to move first, the expected flags,
    // on-screen bounds, both stored rectangles, and whether the call writes the file.
    struct Row
    {
        const char* name;
        bool isBig, docked, pinned;     // before
        Call call;
        bool move;                      // move the window before the call
        bool afterBig, afterDocked, afterPinned;
        Rect bounds, storedStrip, storedBig;
        bool written;
    };

    // For example, "docked from big" leaves the big view for a docked strip spanning the full 1920
    // width at the top with the stored strip's height of 120. "dock the strip" stores the moved
    // strip first, so the docked height becomes 110. The last two rows ask for the mode already in
    // force: nothing is written and the moved bounds stay on screen.
    const Row rows[] = {
        { "big from strip",               false, false, true,  bigOn,   true,  true,  false, true,  big, movedStrip, big, true },
        { "big from docked",              false, true,  true,  bigOn,   true,  true,  true,  true,  big, strip, big, true },
        { "strip from big",               true,  false, true,  bigOff,  true,  false, false, true,  strip, strip, movedBig, true },
        { "docked from big",              true,  true,  true,  bigOff,  true,  false, true,  true,  { 0, 0, 1920, 120 }, strip, movedBig, true },
        { "dock the strip",               false, false, false, dockOn,  true,  false, true,  true,  { 0, 0, 1920, 110 }, movedStrip, big, true },
        { "dock the big view",            true,  false, false, dockOn,  true,  false, true,  true,  { 0, 0, 1920, 120 }, strip, movedBig, true },
        { "dock when docked",             false, true,  true,  dockOn,  false, false, true,  true,  { 0, 0, 1920, 120 }, strip, big, true },
        { "undock",                       false, true,  true,  dockOff, false, false, false, true,  strip, strip, big, true },
        { "undock the free strip",        false, false, true,  dockOff, true,  false, false, true,  movedStrip, movedStrip, big, true },
        { "undock the big view",          true,  true,  true,  dockOff, true,  true,  false, true,  movedBig, strip, movedBig, true },
        { "not on top",                   false, false, true,  pinOff,  true,  false, false, false, movedStrip, strip, big, true },
        { "strip asked for the strip",    false, false, true,  bigOff,  true,  false, false, true,  movedStrip, strip, big, false },
        { "big asked for the big view",   true,  false, true,  bigOn,   true,  true,  false, true,  movedBig, strip, big, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);

        WindowState before;
        before.stripBounds = strip;
        before.bigBounds = big;
        before.isBig = row.isBig;
        before.docked = row.docked;
        before.pinned = row.pinned;
        getDataFolder();
        ASSERT_TRUE (before.save());

        auto window = open();
        ASSERT_EQ (window->isUsingNativeTitleBar(), row.isBig);

        if (row.move)
            window->setBounds (row.isBig ? movedBig : movedStrip);

        // Deleting the file after opening means any file found after the call was written by that
        // call, which separates the rows that write from those that do not.
        ASSERT_TRUE (WindowState::getFile().deleteFile());

        switch (row.call)
        {
            case bigOn:   window->setBig (true); break;
            case bigOff:  window->setBig (false); break;
            case dockOn:  window->setDocked (true); break;
            case dockOff: window->setDocked (false); break;
            case pinOff:  window->setPinned (false); break;
        }

        const auto& state = window->getState();
        EXPECT_EQ (state.isBig, row.afterBig);
        EXPECT_EQ (state.docked, row.afterDocked);
        EXPECT_EQ (state.pinned, row.afterPinned);
        EXPECT_EQ (window->isAlwaysOnTop(), row.afterPinned);
        EXPECT_EQ (window->isUsingNativeTitleBar(), row.afterBig);
        EXPECT_EQ (window->getBounds(), row.bounds);
        EXPECT_EQ (state.stripBounds, row.storedStrip);
        EXPECT_EQ (state.bigBounds, row.storedBig);
        EXPECT_EQ (window->isDocked(), row.afterDocked);
        EXPECT_EQ (window->isPinned(), row.afterPinned);
        ASSERT_EQ (WindowState::getFile().existsAsFile(), row.written);

        if (row.written)
        {
            // Reading the file back checks that each written field matches the in-memory state.
            WindowState reread;
            reread.load();
            EXPECT_EQ (reread.stripBounds, state.stripBounds);
            EXPECT_EQ (reread.bigBounds, state.bigBounds);
            EXPECT_EQ (reread.isBig, state.isBig);
            EXPECT_EQ (reread.docked, state.docked);
            EXPECT_EQ (reread.pinned, state.pinned);
        }
    }
}

TEST_F (WindowDisplayTest, DockingFromTheBigViewKeepsItsRectangleForLater)
{
    auto window = open ("{\"isBig\": true}");
    // Default big view: 1400 by 860 placed at 260,90 in the 1920 by 1040 area.
    EXPECT_EQ (window->getBounds(), Rect (260, 90, 1400, 860));

    // Docking and undocking from a moved big view returns to the default strip but keeps the moved
    // big rectangle, which turning the big view back on restores.
    window->setBounds (300, 100, 1200, 800);
    window->setDocked (true);
    window->setDocked (false);
    EXPECT_EQ (window->getBounds(), Rect (20, 20, 1700, 130));

    window->setBig (true);
    EXPECT_EQ (window->getBounds(), Rect (300, 100, 1200, 800));
    EXPECT_TRUE (window->isPinned());
}

TEST_F (WindowDisplayTest, StoredRectangleOnAnotherDisplayGivesTheDefault)
{
    // x = 2500 lies past the 1920-wide user area, so the strip falls back to the default, while
    // "pinned": 0 still turns always-on-top off.
    auto window = open ("{\"strip\": [2500, 100, 800, 130], \"pinned\": 0}");
    EXPECT_EQ (window->getBounds(), Rect (20, 20, 1700, 130));
    EXPECT_FALSE (window->isAlwaysOnTop());
}

TEST_F (WindowDisplayTest, ClosingWhileIdleStoresTheBoundsAndWrites)
{
    auto window = open();
    window->setBounds (300, 400, 1000, 100);
    // With an idle view, closing writes the current bounds at once, without asking the view to
    // finish and without an alert.
    window->closeButtonPressed();

    WindowState reread;
    reread.load();
    EXPECT_EQ (reread.stripBounds, Rect (300, 400, 1000, 100));
    EXPECT_EQ (view->finished, 0);
    EXPECT_EQ (findAlertWindow(), nullptr);
}

TEST_F (WindowDisplayTest, ClosingWhileBusyAsksFirst)
{
    auto window = open();
    view->busy = true;
    window->setBounds (300, 400, 1000, 100);

    // While the view is busy, the request only queues an alert and writes nothing until it is
    // answered.
    window->requestClose();
    EXPECT_FALSE (WindowState::getFile().exists());
    ASSERT_TRUE (pumpMessagesUntil ([] { return findAlertWindow() != nullptr; }, patientMs));
    auto* alert = findAlertWindow();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), juce::String::fromUTF8 (u8"Estás grabando"));
    ASSERT_EQ (alert->getNumButtons(), 2);
    EXPECT_EQ (alert->getButton (0)->getButtonText(), "Guardar y salir");
    EXPECT_EQ (alert->getButton (1)->getButtonText(), "Seguir grabando");
    EXPECT_FALSE (WindowState::getFile().exists());

    // "Seguir grabando": nothing happens.
    alert->exitModalState (0);
    EXPECT_TRUE (pumpMessagesUntil ([] { return findAlertWindow() == nullptr; }, patientMs));
    pumpMessagesFor (50);
    EXPECT_EQ (view->finished, 0);
    EXPECT_FALSE (WindowState::getFile().exists());

    // "Guardar y salir": the recording is finished first, then the state is written.
    window->closeButtonPressed();
    ASSERT_TRUE (pumpMessagesUntil ([] { return findAlertWindow() != nullptr; }, patientMs));
    alert = findAlertWindow();
    ASSERT_NE (alert, nullptr);
    // Result 1 stands for the first button. The wait is on the finish count, because the answer is
    // handled from the message loop.
    alert->exitModalState (1);
    EXPECT_TRUE (pumpMessagesUntil ([this] { return view->finished == 1; }, patientMs));
    EXPECT_TRUE (WindowState::getFile().existsAsFile());

    WindowState reread;
    reread.load();
    EXPECT_EQ (reread.stripBounds, Rect (300, 400, 1000, 100));
}

TEST_F (WindowDisplayTest, AnswerArrivingAfterTheWindowIsGoneDoesNothing)
{
    auto window = open();
    view->busy = true;
    window->closeButtonPressed();
    ASSERT_TRUE (pumpMessagesUntil ([] { return findAlertWindow() != nullptr; }, patientMs));
    auto* alert = findAlertWindow();
    ASSERT_NE (alert, nullptr);

    // The window is destroyed while its alert is still modal. The late answer must neither finish
    // the view nor write the file; the wait is not asserted, because only the file's absence
    // matters.
    window.reset();
    alert->exitModalState (1);
    pumpMessagesUntil ([] { return findAlertWindow() == nullptr; }, 5000);
    EXPECT_FALSE (WindowState::getFile().exists());
}
