#include "ui/Impl.h"
#include "ui/FinishThread.h"
#include "support/TempHome.h"

#include <cwctype>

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

    int storedTheme()
    {
        const auto json = juce::JSON::parse (Settings::getSettingsFile());
        return json.getProperty ("theme", -1);
    }

    /** One tap of the key: its press, then its release. */
    bool keyUsed (nuv::Impl& view, juce::juce_wchar c)
    {
        const auto used = view.keyPressed (juce::KeyPress (c, juce::ModifierKeys(), c));
        view.keyRepeats.release ((juce::juce_wchar) std::towupper ((std::wint_t) c), juce::Time::getMillisecondCounter());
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

TEST_F (ImplInputTest, AHeldKeyActsOncePerPhysicalPress)
{
    struct Event
    {
        bool press;
        juce::uint32 at;
    };

    /** A key held from 0 for the given time, repeating every 40 ms after 660 ms, as X11 does,
        either as presses alone or as release and press pairs; released at the end unless lost.
    */
    const auto held = [] (juce::uint32 until, bool pairs, bool released)
    {
        std::vector<Event> events { { true, 0 } };

        for (juce::uint32 t = 660; t < until; t += 40)
        {
            if (pairs)
                events.push_back ({ false, t });

            events.push_back ({ true, t + 1 });
        }

        if (released)
            events.push_back ({ false, until });

        return events;
    };

    const struct
    {
        const char* name;
        std::vector<Event> events;
        size_t actions;
    } cases[] = {
        { "held 3 s, repeats as presses", held (3000, false, true), 1 },
        { "held 3 s, repeats as release and press pairs", held (3000, true, true), 1 },
        { "release lost, the server repeating on", held (20000, false, false), 1 },
        { "two taps", { { true, 0 }, { false, 100 }, { true, 300 }, { false, 400 } }, 2 },
        { "a quick double tap", { { true, 0 }, { false, 60 }, { true, 75 }, { false, 130 } }, 2 },
        { "release lost, then a new press", { { true, 0 }, { true, 3000 } }, 2 },
        { "held across the counter's wrap", { { true, 0xfffffe00u }, { true, 0xfffffe00u + 660 }, { true, 0xfffffe00u + 700 } }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeWindowControl window;
        view.setWindowControl (&window);
        view.keyRepeats = {};

        for (const auto& e : c.events)
        {
            if (e.press)
                EXPECT_TRUE (view.handleCommandKey ('F', e.at));
            else
                view.keyRepeats.release ('F', e.at);
        }

        EXPECT_EQ (window.bigRequests.size(), c.actions);
    }

    view.setWindowControl (nullptr);

    // R and M held for seconds: one recording, one marker.
    for (const auto key : { 'R', 'M' })
        for (juce::uint32 t = 0; t < 3000; t += (t == 0 ? 660 : 40))
            view.handleCommandKey (key, 100000 + t);

    EXPECT_TRUE (view.recorder.recording.load());
    EXPECT_EQ (view.recorder.markerSeconds.size(), 1u);
    view.recorder.stop();
}
