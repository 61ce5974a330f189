#include "ui/Impl.h"
#include "ui/FinishThread.h"
#include "support/TempHome.h"

#include <cwctype>
#include <set>

namespace
{
    class FakeWindowControl final : public nuv::WindowControl
    {
    public:
        void setPinned (bool) override            {}
        bool isPinned() const override            { return false; }
        void setDocked (bool d) override          { docked = d; }
        bool isDocked() const override            { return docked; }
        void setBig (bool b) override             { bigRequests.push_back (b); }
        void requestClose() override              {}

        bool docked = false;
        std::vector<bool> bigRequests;
    };

    juce::MouseEvent mouseAt (nuv::Impl& view, juce::Point<float> p, juce::Point<float> downAt,
                              juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &view, &view, now, downAt, now, 1, false);
    }

    juce::MouseEvent mouseAt (nuv::Impl& view, juce::Point<float> p,
                              juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        return mouseAt (view, p, p, mods);
    }

    /** X's key events for the view, each with X's own time stamp, as a stalled message thread finds
        them queued. The view asks for detectable auto-repeat: a held key repeats as presses alone.
    */
    struct XKeyEvent
    {
        enum Type { press, release, releaseElsewhere, stall };

        Type type;
        juce::juce_wchar key;
        juce::uint32 time;
    };

    /** Hands the events to the view as the framework does: its key state follows each of them, and
        the view hears of each, unless it went to another window. Between the events the timer
        ticks, except from a stall on: the message thread is held up for longer than any keyboard's
        repeat delay, then takes the rest of the queue at once.
    */
    void play (nuv::Impl& view, const std::vector<XKeyEvent>& events)
    {
        std::set<juce::juce_wchar> down;
        view.isKeyDown = [&] (juce::juce_wchar key) { return down.count (key) > 0; };
        bool stalled = false;

        for (const auto& e : events)
        {
            if (e.type == XKeyEvent::stall)
            {
                juce::Thread::sleep (1100);
                stalled = true;
                continue;
            }

            if (e.type == XKeyEvent::press)
            {
                down.insert (e.key);
                view.keyStateChanged (true);
                EXPECT_TRUE (view.keyPressed (juce::KeyPress ((int) std::towlower ((std::wint_t) e.key), {}, e.key)));
            }
            else
            {
                down.erase (e.key);

                if (e.type == XKeyEvent::release)
                    view.keyStateChanged (false);
            }

            if (! stalled)
                view.tick (nuv::Impl::tickSeconds);
        }

        view.tick (nuv::Impl::tickSeconds);
        view.isKeyDown = nullptr;
    }

    /** A key pressed at from and held until until, repeating every 40 ms after 660 ms, then the
        given end (a press: none, the key stays down). The message thread stalls after stallAfter
        events when that is not 0.
    */
    std::vector<XKeyEvent> held (juce::juce_wchar key, juce::uint32 from, juce::uint32 until, size_t stallAfter = 0,
                                 XKeyEvent::Type end = XKeyEvent::release)
    {
        std::vector<XKeyEvent> events { { XKeyEvent::press, key, from } };

        for (auto t = from + 660; t < until; t += 40)
            events.push_back ({ XKeyEvent::press, key, t });

        if (end != XKeyEvent::press)
            events.push_back ({ end, key, until });

        if (stallAfter > 0)
            events.insert (events.begin() + (std::ptrdiff_t) stallAfter, { XKeyEvent::stall, 0, 0 });

        return events;
    }

    std::vector<XKeyEvent> operator+ (std::vector<XKeyEvent> a, const std::vector<XKeyEvent>& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    }

    int storedTheme()
    {
        const auto json = juce::JSON::parse (Settings::getSettingsFile());
        return json.getProperty ("theme", -1);
    }

    /** One tap of the key: its press, then its release. */
    bool keyUsed (nuv::Impl& view, juce::juce_wchar c)
    {
        const auto used = view.keyPressed (juce::KeyPress (c, juce::ModifierKeys(), c));
        view.keyRepeats.release ((juce::juce_wchar) std::towupper ((std::wint_t) c));
        return used;
    }
}

class ImplInputTest : public TempHomeTest
{
protected:
    ImplInputTest()
    {
        view.stopTimer();
    }

    nuv::Impl view;
};

TEST_F (ImplInputTest, KeysInEitherCase)
{
    EXPECT_FALSE (Settings::getSettingsFile().exists());

    // T steps through all eight themes, each step a fresh fade and a written choice.
    for (int i = 1; i <= 8; ++i)
    {
        const auto before = view.currentTheme;
        ASSERT_TRUE (keyUsed (view, i % 2 == 0 ? 't' : 'T'));
        EXPECT_EQ (view.previousTheme, before);
        EXPECT_EQ (view.currentTheme, (1 + i) % 8);
        EXPECT_EQ (view.settings.theme, view.currentTheme);
        EXPECT_EQ (view.themeFade, 0.0f);
        EXPECT_EQ (storedTheme(), view.currentTheme);
    }

    EXPECT_EQ (view.currentTheme, 1);

    // From the last theme the next is the first.
    view.setTheme (7);
    ASSERT_TRUE (keyUsed (view, 't'));
    EXPECT_EQ (view.currentTheme, 0);
    EXPECT_EQ (view.previousTheme, 7);

    // M is taken even when there is nothing to mark; other keys are passed on.
    EXPECT_TRUE (keyUsed (view, 'm'));
    EXPECT_TRUE (keyUsed (view, 'M'));
    EXPECT_FALSE (keyUsed (view, 'x'));
    EXPECT_FALSE (keyUsed (view, ' '));
    EXPECT_FALSE (view.isBusy());

    // F needs the window: without one it is not used.
    EXPECT_FALSE (keyUsed (view, 'f'));

    FakeWindowControl window;
    view.setWindowControl (&window);
    view.setSize (1600, 259);
    EXPECT_TRUE (keyUsed (view, 'f'));
    view.setSize (1600, 260);
    EXPECT_TRUE (keyUsed (view, 'F'));
    EXPECT_EQ (window.bigRequests, (std::vector<bool> { true, false }));
}

TEST_F (ImplInputTest, ThemeMenuResultAndFrameColours)
{
    view.handleThemeMenuResult (0);
    view.handleThemeMenuResult (99);
    EXPECT_EQ (view.currentTheme, 1);
    EXPECT_EQ (view.themeFade, 1.0f);
    EXPECT_FALSE (Settings::getSettingsFile().exists());
    EXPECT_EQ (view.getBackgroundColour().getARGB(), 0xff0d0b1au);

    view.handleThemeMenuResult (105);
    EXPECT_EQ (view.previousTheme, 1);
    EXPECT_EQ (view.currentTheme, 5);
    EXPECT_EQ (view.themeFade, 0.0f);
    EXPECT_EQ (storedTheme(), 5);

    const auto& themes = getThemes();
    EXPECT_EQ (view.getBackgroundColour(), themes[1].c0);

    view.tick (nuv::Impl::tickSeconds);
    EXPECT_EQ (view.getThemeColours().c0, themes[1].c0.interpolatedWith (themes[5].c0, view.themeFade));
    EXPECT_FALSE (view.getThemeColours().light);

    for (int i = 0; i < 19; ++i)
        view.tick (nuv::Impl::tickSeconds);

    EXPECT_EQ (view.themeFade, 1.0f);
    EXPECT_EQ (view.getBackgroundColour(), themes[5].c0);
    EXPECT_TRUE (view.getThemeColours().light);

    // Choosing the theme already shown still fades (to itself) and stores it.
    Settings::getSettingsFile().deleteFile();
    view.handleThemeMenuResult (105);
    EXPECT_EQ (view.themeFade, 0.0f);
    EXPECT_EQ (view.getBackgroundColour(), themes[5].c0);
    EXPECT_EQ (storedTheme(), 5);
}

TEST_F (ImplInputTest, HoverFollowsTheButtons)
{
    view.setSize (1600, 130);

    view.mouseMove (mouseAt (view, { 12.0f, 22.0f }));
    EXPECT_TRUE (view.recHover);
    EXPECT_EQ (view.hoveredButton, -1);

    view.mouseMove (mouseAt (view, { 74.0f, 22.0f }));
    EXPECT_FALSE (view.recHover);

    // Small buttons sit at y 104 to 124 in a 130-pixel strip.
    const struct
    {
        float x, y;
        int button;
    } points[] = { { 8, 104, 0 }, { 29.9f, 123.9f, 0 }, { 30, 110, -1 }, { 32, 110, 1 }, { 77.9f, 110, 2 },
                   { 78, 110, -1 }, { 60, 124, -1 }, { 60, 103.9f, -1 } };

    for (const auto& p : points)
    {
        view.mouseMove (mouseAt (view, { p.x, p.y }));
        EXPECT_EQ (view.hoveredButton, p.button) << p.x << ", " << p.y;
        EXPECT_FALSE (view.recHover);
    }

    view.mouseMove (mouseAt (view, { 40.0f, 40.0f }));
    EXPECT_TRUE (view.recHover);
    view.mouseExit (mouseAt (view, { 40.0f, 40.0f }));
    EXPECT_FALSE (view.recHover);
    EXPECT_EQ (view.hoveredButton, -1);

    // The big look's button reaches two pixels lower.
    view.setSize (1600, 260);
    view.mouseMove (mouseAt (view, { 20.0f, 57.5f }));
    EXPECT_TRUE (view.recHover);
    view.mouseMove (mouseAt (view, { 20.0f, 23.0f }));
    EXPECT_FALSE (view.recHover);
}

TEST_F (ImplInputTest, PressesResetDragAndSwitchTheLook)
{
    view.setSize (1600, 130);
    view.setTopLeftPosition (100, 50);

    // A click on the meter block starts the loudness afresh; it never drags.
    std::vector<float> loud (9600, 0.9f);
    view.analyser.pushSamples (loud.data(), loud.data(), (int) loud.size());
    view.tick (nuv::Impl::tickSeconds);
    ASSERT_GT (view.analyser.truePeakMax, -3.0f);

    view.mouseDown (mouseAt (view, { 300.0f, 60.0f }));
    EXPECT_EQ (view.analyser.truePeakMax, -100.0f);
    EXPECT_TRUE (view.isStatusShowing());
    EXPECT_EQ (view.toastText, "Loudness reiniciado");
    EXPECT_FALSE (view.toastIsError);
    EXPECT_FALSE (view.dragging);

    // The right click opens a real menu, so it is tested on a display (ImplMenuDisplay).

    // Anywhere else drags the window (here the view itself, which has no parent).
    view.mouseDown (mouseAt (view, { 600.0f, 60.0f }));
    EXPECT_TRUE (view.dragging);
    view.mouseDrag (mouseAt (view, { 630.0f, 70.0f }, { 600.0f, 60.0f }));
    EXPECT_EQ (view.getPosition(), juce::Point<int> (130, 60));

    // A press in the REC panel beside the button, with no saved file to show, drags too.
    view.mouseDown (mouseAt (view, { 80.0f, 5.0f }));
    EXPECT_TRUE (view.dragging);

    // Docked: the press still begins a drag, but nothing moves.
    FakeWindowControl window;
    window.docked = true;
    view.setWindowControl (&window);
    view.mouseDown (mouseAt (view, { 600.0f, 60.0f }));
    view.mouseDrag (mouseAt (view, { 700.0f, 90.0f }, { 600.0f, 60.0f }));
    EXPECT_EQ (view.getPosition(), juce::Point<int> (130, 60));

    // Small button 1 asks for the other look, and is no drag.
    view.mouseDown (mouseAt (view, { 33.0f, 110.0f }));
    EXPECT_FALSE (view.dragging);
    view.setSize (1600, 300);
    view.mouseDown (mouseAt (view, { 33.0f, 100.0f }));
    EXPECT_EQ (window.bigRequests, (std::vector<bool> { true, false }));

    // In the big look the loudness panel, history included, is the reset area.
    view.mouseDown (mouseAt (view, { 200.0f, 110.0f }));
    EXPECT_EQ (view.toastText, "Loudness reiniciado");
    EXPECT_FALSE (view.dragging);
}

TEST_F (ImplInputTest, RecordKeyAndButtonToggleTheRecording)
{
    view.setSize (1600, 130);

    ASSERT_TRUE (keyUsed (view, 'r'));
    EXPECT_TRUE (view.recorder.recording.load());

    // Some audio, without which the stop leaves nothing to finish.
    const std::vector<float> block (4800, 0.0f);
    view.pushAudio (block.data(), block.data(), (int) block.size());

    ASSERT_TRUE (keyUsed (view, 'R'));
    EXPECT_FALSE (view.recorder.recording.load());
    EXPECT_TRUE (view.finishing);

    // While the job runs, neither the key nor the button starts another recording.
    EXPECT_TRUE (keyUsed (view, 'r'));
    view.mouseDown (mouseAt (view, { 40.0f, 30.0f }));
    EXPECT_FALSE (view.recorder.recording.load());
    EXPECT_FALSE (view.dragging);
    view.finishThread->waitForThreadToExit (20000);
}

TEST_F (ImplInputTest, SavedFileClickOnlyWhileTheSuccessLasts)
{
    view.setSize (1600, 130);

    // A result with nothing on disk to show: the click is the panel's all the same.
    view.lastResult.ok = true;
    view.showStatus ("Guardado", false, 8000);
    view.mouseDown (mouseAt (view, { 80.0f, 5.0f }));
    EXPECT_FALSE (view.dragging);

    view.showStatus ("Guardado", false, 0);
    view.mouseDown (mouseAt (view, { 80.0f, 5.0f }));
    EXPECT_TRUE (view.dragging);

    view.lastResult.ok = false;
    view.showStatus ("Error", true, 8000);
    view.mouseDown (mouseAt (view, { 80.0f, 5.0f }));
    EXPECT_TRUE (view.dragging);
}

namespace
{
    // Stands in for the component's cached image to count what the view asks to be repainted.
    struct RepaintCounter final : public juce::CachedComponentImage
    {
        void paint (juce::Graphics&) override                       {}
        bool invalidateAll() override                               { ++count; return true; }
        bool invalidate (const juce::Rectangle<int>&) override      { ++count; return true; }
        void releaseResources() override                            {}

        int count = 0;
    };
}

TEST_F (ImplInputTest, HandCursorOverButtonsAndRepaintOnlyWhenTheHoverChanges)
{
    view.setSize (1600, 130);
    view.setVisible (true);
    auto* counter = new RepaintCounter();
    view.setCachedComponentImage (counter);

    // Points in the order the mouse visits them, with the cursor each should show and whether
    // the hover state changes there.
    const struct
    {
        float x, y;
        bool hand, changes;
    } moves[] = {
        { 300, 60, false, false },   // meter block
        { 301, 61, false, false },
        { 20, 30, true, true },      // onto the REC button
        { 40, 40, true, false },
        { 73.9f, 53.9f, true, false },
        { 74, 40, false, true },     // off it to the right
        { 80, 5, false, false },     // panel beside the button
        { 10, 110, true, true },     // small button 0
        { 12, 112, true, false },
        { 35, 110, true, true },     // button 1
        { 70, 110, true, true },     // button 2
        { 80, 110, false, true },    // past the last one
        { 900, 60, false, false },
    };

    for (const auto& m : moves)
    {
        const auto before = counter->count;
        view.mouseMove (mouseAt (view, { m.x, m.y }));
        const auto wanted = m.hand ? juce::MouseCursor (juce::MouseCursor::PointingHandCursor)
                                   : juce::MouseCursor (juce::MouseCursor::NormalCursor);
        EXPECT_TRUE (view.getMouseCursor() == wanted) << m.x << ", " << m.y;
        EXPECT_EQ (counter->count > before, m.changes) << m.x << ", " << m.y;
    }

    view.setCachedComponentImage (nullptr);
}

TEST_F (ImplInputTest, AHeldKeyActsOncePerPhysicalPressWhateverTheStalls)
{
    using E = XKeyEvent;
    FakeWindowControl window;
    view.setWindowControl (&window);

    const struct
    {
        const char* name;
        std::vector<XKeyEvent> events;
        size_t recordings, markers, flips;
    } cases[] = {
        { "held R from idle, a stall after its first repeat", held ('R', 0, 3000, 3), 1, 0, 0 },
        { "held M while recording, a stall after its press", held ('R', 0, 1000) + held ('M', 2000, 5000, 1), 1, 1, 0 },
        { "held F", held ('F', 0, 3000), 0, 0, 1 },
        { "a quick double tap across a stall", { { E::press, 'F', 0 }, { E::stall, 0, 0 }, { E::release, 'F', 60 },
                                                 { E::press, 'F', 75 }, { E::release, 'F', 130 } }, 0, 0, 2 },
        { "held F, its release lost, the server repeating on", held ('F', 0, 20000, 0, E::press), 0, 0, 1 },
        { "held F, released in another window, pressed again", held ('F', 0, 1000, 0, E::releaseElsewhere) + held ('F', 2000, 2100),
          0, 0, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        view.keyRepeats = {};
        window.bigRequests.clear();
        const auto folder = view.settings.getRecordingsFolder();
        folder.deleteRecursively();

        play (view, c.events);

        EXPECT_EQ ((size_t) folder.findChildFiles (juce::File::findFiles, false, "*_original.wav").size(), c.recordings);
        EXPECT_EQ (view.recorder.recording.load(), c.recordings % 2 == 1);
        EXPECT_EQ (view.recorder.markerSeconds.size(), c.markers);
        EXPECT_EQ (window.bigRequests.size(), c.flips);

        view.recorder.stop();
        view.recorder.markerSeconds.clear();
    }

    view.setWindowControl (nullptr);
}
