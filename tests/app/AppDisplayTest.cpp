#include "app/NuvaroApp.h"
#include "app/Settings.h"
#include "app/WindowState.h"
#include "app/XvfbServer.h"
#include "platform/SingleInstance.h"
#include "support/MessagePump.h"
#include "support/PulseServer.h"
#include "support/ScopedVariable.h"
#include "support/TempHome.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>

namespace
{
    using Rect = juce::Rectangle<int>;

    juce::File applicationFile()
    {
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("nuvaro");
    }

    // Mapped or not, or only those that are shown.
    juce::StringArray windowsNamed (const juce::String& name, bool shownOnly = false)
    {
        juce::StringArray search { "xdotool", "search", "--name", name };

        if (shownOnly)
            search.insert (2, "--onlyvisible");

        return juce::StringArray::fromLines (runCommand (search).trim());
    }

    int valueAfter (const juce::String& text, const juce::String& label)
    {
        return text.fromFirstOccurrenceOf (label, false, false).trim().getIntValue();
    }

    Rect geometry (const juce::String& window)
    {
        const auto info = runCommand ({ "xwininfo", "-id", window });
        return { valueAfter (info, "Absolute upper-left X:"), valueAfter (info, "Absolute upper-left Y:"),
                 valueAfter (info, "Width:"), valueAfter (info, "Height:") };
    }

    juce::String mapState (const juce::String& window)
    {
        return runCommand ({ "xwininfo", "-id", window }).fromFirstOccurrenceOf ("Map State:", false, false)
                                                          .upToFirstOccurrenceOf ("\n", false, false).trim();
    }

    juce::String property (const juce::String& window, const juce::String& name)
    {
        return runCommand ({ "xprop", "-id", window, name });
    }

    // The window with the native frame that the window manager drew around it.
    Rect outerGeometry (const juce::String& window)
    {
        const auto extents = juce::StringArray::fromTokens (property (window, "_NET_FRAME_EXTENTS").fromFirstOccurrenceOf ("=", false, false), ",", "");
        const auto r = geometry (window);

        if (extents.size() != 4)
            return r;

        return juce::BorderSize<int> (extents[2].getIntValue(), extents[0].getIntValue(),
                                      extents[3].getIntValue(), extents[1].getIntValue())
            .addedTo (r);
    }

    bool waitFor (const std::function<bool()>& done, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! done())
        {
            if (juce::Time::getMillisecondCounter() >= end)
                return done();

            juce::Thread::sleep (50);
        }

        return true;
    }
}

class AppDisplayTest : public TempHomeTest
{
protected:
    AppDisplayTest()
        : server (true),
          runtimeFolder (makePrivateFolder()),
          runtime ("XDG_RUNTIME_DIR", runtimeFolder.getFullPathName()),
          display ("DISPLAY", server.getDisplay())
    {
    }

    ~AppDisplayTest() override
    {
        for (auto& p : processes)
            if (p->isRunning())
                p->kill();
    }

    void SetUp() override
    {
        ASSERT_TRUE (server.isRunning()) << "no X display could be started";
        ASSERT_TRUE (applicationFile().existsAsFile());
    }

    juce::File makePrivateFolder()
    {
        const auto folder = scratch().getChildFile ("runtime");
        folder.createDirectory();
        ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
        return folder;
    }

    juce::ChildProcess& launch (const juce::StringArray& arguments = {}, int streamFlags = 0)
    {
        processes.push_back (std::make_unique<juce::ChildProcess>());
        juce::StringArray command { applicationFile().getFullPathName() };
        command.addArray (arguments);
        EXPECT_TRUE (processes.back()->start (command, streamFlags));
        return *processes.back();
    }

    // The application's only window, once it is shown: a window that is named but not mapped
    // yet takes no keys. Without a window manager to map it, once it is named.
    juce::String waitForWindow (bool shown = true)
    {
        juce::StringArray found;
        waitFor ([&] { found = windowsNamed ("VARO", shown); return found.size() > 0; }, 30000);
        return found.isEmpty() ? juce::String() : found[0];
    }

    // Closes through the window manager (Alt+F4 on the focused window), as a person would.
    bool closeAndWait (juce::ChildProcess& process, const juce::String& window)
    {
        for (int attempt = 0; attempt < 3 && process.isRunning(); ++attempt)
        {
            runCommand ({ "xdotool", "windowactivate", "--sync", window, "key", "alt+F4" }, 10);

            if (process.waitForProcessToFinish (patientMs))
                return process.getExitCode() == 0;
        }

        return ! process.isRunning() && process.getExitCode() == 0;
    }

    static WindowState storedState()
    {
        WindowState state;
        state.load();
        return state;
    }

    XvfbServer server;
    juce::File runtimeFolder;
    ScopedVariable runtime, display;
    std::vector<std::unique_ptr<juce::ChildProcess>> processes;
};

TEST_F (AppDisplayTest, OpensInTheStoredModeAtItsGeometryAndStoresItAtClose)
{
    struct Mode
    {
        const char* name;
        const char* file;
        Rect geometry;
        bool titleBar;
    };

    const Mode modes[] = {
        { "strip", "{}", { 20, 20, 1700, 130 }, false },
        { "docked", "{\"docked\": true}", { 0, 0, 1920, 130 }, false },
        { "big", "{\"isBig\": true}", { 260, 90, 1400, 860 }, true },
    };

    const auto events = scratch().getChildFile ("events.txt");

    for (const auto& mode : modes)
    {
        SCOPED_TRACE (mode.name);
        getDataFolder();
        ASSERT_TRUE (WindowState::getFile().replaceWithText (mode.file));

        // Every window that appears on the screen, from before the start on. A root property set
        // until the watcher reports it shows that it is listening.
        juce::ChildProcess watcher;
        ASSERT_TRUE (watcher.start (juce::StringArray { "sh", "-c", "exec stdbuf -o0 xev -root -event substructure -event property > "
                                                                        + events.getFullPathName().quoted ('\'') }, 0));
        ASSERT_TRUE (waitFor ([&]
        {
            runCommand ({ "xprop", "-root", "-f", "NUVARO_TEST_READY", "8s", "-set", "NUVARO_TEST_READY", "1" });
            return events.loadFileAsString().contains ("NUVARO_TEST_READY");
        }, patientMs));

        auto& app = launch();
        const auto window = waitForWindow();
        ASSERT_TRUE (window.isNotEmpty());

        EXPECT_TRUE (waitFor ([&] { return geometry (window) == mode.geometry; }, patientMs))
            << geometry (window).toString();
        EXPECT_TRUE (property (window, "_NET_WM_STATE").contains ("_NET_WM_STATE_ABOVE"));

        const auto frame = property (window, "_NET_FRAME_EXTENTS");
        EXPECT_EQ (! frame.contains ("0, 0, 0, 0"), mode.titleBar) << frame;

        // Shown once, in its mode: no other window came up and went before it.
        juce::Thread::sleep (300);
        watcher.kill();
        watcher.waitForProcessToFinish (5000);
        const auto log = events.loadFileAsString();
        EXPECT_EQ (juce::StringArray::fromLines (log).indexOf ("UnmapNotify", true), -1);
        EXPECT_EQ (log.length() - log.replace ("MapNotify event", "").length(), juce::String ("MapNotify event").length())
            << log;

        ASSERT_TRUE (closeAndWait (app, window));

        const auto stored = storedState();
        EXPECT_EQ (stored.isBig, mode.titleBar);
        EXPECT_EQ (stored.docked, juce::String (mode.name) == "docked");
        EXPECT_TRUE (stored.pinned);
        EXPECT_EQ (stored.stripBounds, juce::String (mode.name) == "strip" ? mode.geometry : Rect());
        EXPECT_EQ (stored.bigBounds, mode.titleBar ? mode.geometry : Rect());
    }
}

TEST_F (AppDisplayTest, TheBigViewResizesAndMaximisesThroughItsFrameWithinItsLimitsAndTheScreen)
{
    const Rect userArea (0, 0, 1920, 1040);

    // Stored larger than any screen: it opens on the user area, frame included.
    getDataFolder();
    ASSERT_TRUE (WindowState::getFile().replaceWithText ("{\"isBig\": true, \"big\": [0, 0, 100000, 100000]}"));

    auto& app = launch();
    const auto window = waitForWindow();
    ASSERT_TRUE (window.isNotEmpty());
    EXPECT_TRUE (waitFor ([&] { return outerGeometry (window) == userArea; }, patientMs)) << outerGeometry (window).toString();

    // The window manager is told that the frame resizes and maximises it, and how small it may get.
    const auto actions = property (window, "_NET_WM_ALLOWED_ACTIONS");
    EXPECT_TRUE (actions.contains ("_NET_WM_ACTION_RESIZE") && actions.contains ("_NET_WM_ACTION_MAXIMIZE_HORZ")
                 && actions.contains ("_NET_WM_ACTION_MAXIMIZE_VERT")) << actions;
    EXPECT_TRUE (waitFor ([&] { return property (window, "WM_NORMAL_HINTS").contains ("minimum size: 900 by 560"); }, patientMs))
        << property (window, "WM_NORMAL_HINTS");

    // Resized by the window manager: never below the limits, never beyond the screen.
    const struct
    {
        const char* width;
        const char* height;
        juce::Point<int> expected;
    } sizes[] = {
        { "1200", "700", { 1200, 700 } },
        { "500", "300", { 900, 560 } },
        { "30000", "30000", { 1920, 1040 } },
    };

    for (const auto& size : sizes)
    {
        runCommand ({ "xdotool", "windowsize", window, size.width, size.height });
        EXPECT_TRUE (waitFor ([&] { const auto r = geometry (window); return juce::Point<int> (r.getWidth(), r.getHeight()) == size.expected; }, patientMs))
            << size.width << "x" << size.height << ": " << geometry (window).toString();
    }

    // A double click on the title bar maximises it onto the user area.
    runCommand ({ "xdotool", "windowsize", window, "1200", "700" });
    runCommand ({ "xdotool", "windowmove", window, "100", "100" });
    ASSERT_TRUE (waitFor ([&] { return outerGeometry (window).getPosition() == juce::Point<int> (100, 100) && geometry (window).getWidth() == 1200; }, patientMs));
    const auto titleBar = outerGeometry (window).getCentre().withY ((outerGeometry (window).getY() + geometry (window).getY()) / 2);
    runCommand ({ "xdotool", "mousemove", juce::String (titleBar.x), juce::String (titleBar.y), "click", "--repeat", "2", "--delay", "80", "1" });
    EXPECT_TRUE (waitFor ([&] { return property (window, "_NET_WM_STATE").contains ("_NET_WM_STATE_MAXIMIZED_HORZ")
                                       && outerGeometry (window) == userArea; }, patientMs))
        << property (window, "_NET_WM_STATE") << outerGeometry (window).toString();

    ASSERT_TRUE (closeAndWait (app, window));
    const auto stored = storedState().bigBounds;
    EXPECT_TRUE (userArea.contains (stored)) << stored.toString();
    EXPECT_GE (stored.getWidth(), 1900);
}

TEST_F (AppDisplayTest, TheBigViewFindsItsPlaceHoweverLateItsFrameComes)
{
    // A desktop of its own whose window manager the test can hold up: it stops before the program
    // starts and goes on after longer than the program could be expected to wait for it.
    XvfbServer desktop (false);
    ASSERT_TRUE (desktop.isRunning());
    const ScopedVariable desktopDisplay ("DISPLAY", desktop.getDisplay());

    // The window manager names the work area once it has taken over the display.
    runCommand ({ "xprop", "-root", "-remove", "_NET_WORKAREA" });
    const auto pidFile = scratch().getChildFile ("openbox.pid");
    processes.push_back (std::make_unique<juce::ChildProcess>());
    ASSERT_TRUE (processes.back()->start (juce::StringArray { "sh", "-c", "echo $$ > '" + pidFile.getFullPathName() + "'; exec openbox --sm-disable > '"
                                                                              + scratch().getChildFile ("openbox.log").getFullPathName() + "' 2>&1" }, 0));
    ASSERT_TRUE (waitFor ([&] { return runCommand ({ "xprop", "-root", "_NET_WORKAREA" }).contains ("_NET_WORKAREA(CARDINAL)"); }, patientMs));
    const auto windowManager = pidFile.loadFileAsString().trim().getIntValue();
    ASSERT_GT (windowManager, 0);

    // Stopped in the middle of its start, the window manager would not take the program's window
    // later: it is stopped once it has taken a window of the test's and let it go again.
    const auto clients = [] { return runCommand ({ "xprop", "-root", "_NET_CLIENT_LIST" }); };
    juce::ChildProcess probe;
    ASSERT_TRUE (probe.start (juce::StringArray { "xev", "-name", "probe" }, 0));
    ASSERT_TRUE (waitFor ([&] { return clients().contains ("0x"); }, patientMs)) << clients();
    probe.kill();
    ASSERT_TRUE (waitFor ([&] { return clients().contains ("window id") && ! clients().contains ("0x"); }, patientMs)) << clients();

    getDataFolder();
    ASSERT_TRUE (WindowState::getFile().replaceWithText ("{\"isBig\": true}"));

    ASSERT_EQ (::kill (windowManager, SIGSTOP), 0);
    auto& app = launch();
    const auto window = waitForWindow (false);
    juce::Thread::sleep (8000);
    ASSERT_EQ (::kill (windowManager, SIGCONT), 0);
    ASSERT_TRUE (window.isNotEmpty());

    EXPECT_TRUE (waitFor ([&] { return ! property (window, "_NET_FRAME_EXTENTS").contains ("0, 0, 0, 0")
                                       && property (window, "_NET_FRAME_EXTENTS").contains (","); }, patientMs));
    EXPECT_TRUE (waitFor ([&] { return geometry (window) == Rect (260, 90, 1400, 860); }, patientMs))
        << geometry (window).toString() << "\n" << scratch().getChildFile ("openbox.log").loadFileAsString();

    ASSERT_TRUE (closeAndWait (app, window));
    EXPECT_EQ (storedState().bigBounds, Rect (260, 90, 1400, 860));
}

TEST_F (AppDisplayTest, ResizingTheStripByItsBorderEndsWithTheButtonWithinTheLimits)
{
    auto& app = launch();
    const auto window = waitForWindow();
    ASSERT_TRUE (window.isNotEmpty());
    ASSERT_TRUE (waitFor ([&] { return geometry (window) == Rect (20, 20, 1700, 130); }, patientMs));

    const auto menuOpen = [] { return windowsNamed ("^menu$").size() > 0; };

    // A right click opens the menu; once it is open, every pointer move before the click has been
    // dealt with too.
    const auto settleWithTheMenu = [&] (const char* x, const char* y)
    {
        runCommand ({ "xdotool", "mousemove", x, y, "click", "3" });
        const auto opened = waitFor (menuOpen, 10000);
        runCommand ({ "xdotool", "key", "Escape" });
        return opened && waitFor ([&] { return ! menuOpen(); }, 10000);
    };

    // A hand's pace between the steps: a burst of them reaches the program as one move.
    const auto drag = [] (juce::StringArray points)
    {
        juce::StringArray command { "xdotool" };

        for (int i = 0; i < points.size(); i += 2)
        {
            command.addArray ({ "mousemove", points[i], points[i + 1], "sleep", "0.2" });

            if (i == 0)
                command.addArray ({ "mousedown", "1", "sleep", "0.2" });
            else if (i == points.size() - 2)
                command.addArray ({ "mouseup", "1", "sleep", "0.2" });
        }

        runCommand (command);
    };

    // The right border 50 px to the right and released: the pointer going back changes nothing.
    drag ({ "1718", "80", "1740", "80", "1768", "80" });
    runCommand ({ "xdotool", "mousemove", "1500", "80", "sleep", "0.2", "mousemove", "1000", "80" });
    EXPECT_TRUE (settleWithTheMenu ("1000", "80")) << "no menu after the resize";
    EXPECT_EQ (geometry (window), Rect (20, 20, 1750, 130));

    // The bottom border 100 px up, past the lowest the strip may be.
    drag ({ "900", "148", "900", "100", "900", "48" });
    runCommand ({ "xdotool", "mousemove", "900", "10" });
    EXPECT_TRUE (settleWithTheMenu ("900", "60")) << "no menu after the resize";
    EXPECT_EQ (geometry (window), Rect (20, 20, 1750, 90));

    ASSERT_TRUE (closeAndWait (app, window));
    EXPECT_EQ (storedState().stripBounds, Rect (20, 20, 1750, 90));
}

TEST_F (AppDisplayTest, ASecondStartRaisesTheRunningWindowAndEnds)
{
    auto& first = launch();
    const auto window = waitForWindow();
    ASSERT_TRUE (window.isNotEmpty());
    ASSERT_TRUE (waitFor ([&] { return mapState (window) == "IsViewable"; }, patientMs));

    runCommand ({ "xdotool", "windowminimize", window });
    ASSERT_TRUE (waitFor ([&] { return mapState (window) == "IsUnMapped"; }, patientMs));

    auto& second = launch();
    ASSERT_TRUE (second.waitForProcessToFinish (30000));
    EXPECT_EQ (second.getExitCode(), 0u);

    EXPECT_TRUE (waitFor ([&] { return mapState (window) == "IsViewable"; }, patientMs));
    EXPECT_TRUE (waitFor ([&] { return runCommand ({ "xdotool", "getactivewindow" }).trim() == window; }, patientMs));
    EXPECT_EQ (windowsNamed ("VARO").size(), 1);
    EXPECT_TRUE (first.isRunning());

    ASSERT_TRUE (closeAndWait (first, window));
}

TEST_F (AppDisplayTest, ALockHeldByAnInstanceThatNeverAnswersFailsInOneLine)
{
    // The lock taken as a hung instance would hold it: nobody listens behind it.
    SingleInstance holder (NuvaroApp::instanceChannelName);
    ASSERT_EQ (holder.claim(), SingleInstance::Claim::acquired);

    auto& app = launch ({}, juce::ChildProcess::wantStdErr);
    ASSERT_TRUE (app.waitForProcessToFinish (30000));
    EXPECT_NE (app.getExitCode(), 0u);

    const auto output = app.readAllProcessOutput();
    EXPECT_TRUE (output.startsWith (juce::String::fromUTF8 (u8"NÚVARO: otro NÚVARO"))) << output;
    EXPECT_TRUE (output.contains (juce::String::fromUTF8 (u8"no respondió"))) << output;
    EXPECT_EQ (juce::StringArray::fromLines (output.trimEnd()).size(), 1) << output;
    EXPECT_TRUE (windowsNamed ("VARO").isEmpty());
}

TEST_F (AppDisplayTest, ClosingStoresTheMovedStripAndQuits)
{
    auto& app = launch();
    const auto window = waitForWindow();
    ASSERT_TRUE (window.isNotEmpty());
    ASSERT_TRUE (waitFor ([&] { return geometry (window) == Rect (20, 20, 1700, 130); }, patientMs));
    EXPECT_FALSE (WindowState::getFile().exists());

    runCommand ({ "xdotool", "windowmove", "--sync", window, "300", "400" });
    ASSERT_TRUE (waitFor ([&] { return geometry (window).getPosition() == juce::Point<int> (300, 400); }, patientMs));

    ASSERT_TRUE (closeAndWait (app, window));
    EXPECT_EQ (storedState().stripBounds, Rect (300, 400, 1700, 130));
}

TEST_F (AppDisplayTest, KeysReachTheViewAtStartAndAfterAModeChange)
{
    auto& app = launch();
    const auto window = waitForWindow();
    ASSERT_TRUE (window.isNotEmpty());
    ASSERT_TRUE (waitFor ([&] { return geometry (window) == Rect (20, 20, 1700, 130); }, patientMs));

    const auto themeStored = []
    {
        Settings settings;
        settings.load();
        return settings.theme;
    };

    // No click first: the window manager activates the window, and the keys must go to the view.
    runCommand ({ "xdotool", "windowactivate", "--sync", window });
    runCommand ({ "xdotool", "key", "t" });
    const int first = Settings().theme;
    EXPECT_TRUE (waitFor ([&] { return themeStored() == first + 1; }, patientMs)) << "T at start-up";

    // F re-creates the native window for the big look; the keys must still reach the view.
    runCommand ({ "xdotool", "key", "f" });
    ASSERT_TRUE (waitFor ([&] { return storedState().isBig; }, patientMs));

    juce::String bigWindow;
    ASSERT_TRUE (waitFor ([&]
    {
        const auto found = windowsNamed ("VARO");
        bigWindow = found.isEmpty() ? juce::String() : found[0];
        return bigWindow.isNotEmpty() && geometry (bigWindow).getWidth() == 1400;
    }, patientMs));

    runCommand ({ "xdotool", "windowactivate", "--sync", bigWindow });
    runCommand ({ "xdotool", "key", "t" });
    EXPECT_TRUE (waitFor ([&] { return themeStored() == first + 2; }, patientMs)) << "T after the change to the big look";

    ASSERT_TRUE (closeAndWait (app, bigWindow));
}

TEST_F (AppDisplayTest, AHeldKeyActsOnceWhileTheProgramStalls)
{
    const auto folder = scratch().getChildFile ("recordings");
    Settings settings;
    settings.folder = folder.getFullPathName();
    ASSERT_TRUE (settings.save());

    // Through a shell that tells the program's process id before it becomes the program.
    const auto pidFile = scratch().getChildFile ("app.pid");
    processes.push_back (std::make_unique<juce::ChildProcess>());
    ASSERT_TRUE (processes.back()->start (juce::StringArray { "sh", "-c", "echo $$ > '" + pidFile.getFullPathName() + "'; exec '"
                                                                              + applicationFile().getFullPathName() + "'" },
                                          0));

    const auto window = waitForWindow();
    ASSERT_TRUE (window.isNotEmpty());
    const auto pid = pidFile.loadFileAsString().trim().getIntValue();
    ASSERT_GT (pid, 0);

    int theme = settings.theme;

    // Held as a hand holds it while the program stops for longer than the keyboard's repeat
    // delay, then repeating on for a while it runs. A T after it, once done, shows that all of
    // the key's events have been handled.
    const auto holdThroughAStall = [&] (const char* key)
    {
        const auto active = windowsNamed ("VARO");
        runCommand ({ "xdotool", "windowactivate", "--sync", active.isEmpty() ? window : active[0], "keydown", key });
        juce::Thread::sleep (200);
        ::kill (pid, SIGSTOP);
        juce::Thread::sleep (1200);
        ::kill (pid, SIGCONT);
        juce::Thread::sleep (1500);
        runCommand ({ "xdotool", "keyup", key, "key", "t" });

        ++theme;
        return waitFor ([&]
        {
            Settings stored;
            stored.load();
            return stored.theme == theme % 8;
        }, 20000);
    };

    const auto markers = [&]
    {
        const auto files = folder.findChildFiles (juce::File::findFiles, false, "*_marcas.txt");
        return files.isEmpty() ? 0 : juce::StringArray::fromLines (files[0].loadFileAsString().trim()).size();
    };

    ASSERT_TRUE (holdThroughAStall ("r"));
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*_original.wav"), 1);

    ASSERT_TRUE (holdThroughAStall ("m"));
    EXPECT_EQ (markers(), 1) << "markers set: one recording running, one marker";

    ASSERT_TRUE (holdThroughAStall ("f"));
    EXPECT_TRUE (storedState().isBig);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 2) << "the recording still runs";
}

TEST_F (AppDisplayTest, ARecordingSurvivesTheProgramBeingEndedOrKilled)
{
    PulseServer pulse;
    ASSERT_TRUE (pulse.isRunning());

    const auto rate = pulse.getDefaultSinkRate();
    const auto tone = scratch().getChildFile ("tone.wav");
    ASSERT_TRUE (PulseServer::writeTone (tone, rate, 0.25, 120.0));
    const auto player = pulse.play (tone);
    ASSERT_NE (player, nullptr);

    // A logout sends SIGTERM, a closed terminal SIGHUP: the recording is completed. SIGKILL
    // cannot be caught: the file still reads as all but its last moment.
    const struct
    {
        const char* name;
        int signal;
        bool completed;
    } cases[] = {
        { "SIGTERM", SIGTERM, true },
        { "SIGHUP", SIGHUP, true },
        { "SIGKILL", SIGKILL, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = scratch().getChildFile (c.name);
        Settings settings;
        settings.folder = folder.getFullPathName();
        ASSERT_TRUE (settings.save());

        // Through a shell that tells the program's process id before it becomes the program.
        const auto pidFile = scratch().getChildFile (juce::String (c.name) + ".pid");
        processes.push_back (std::make_unique<juce::ChildProcess>());
        auto& process = *processes.back();
        ASSERT_TRUE (process.start (juce::StringArray { "sh", "-c", "echo $$ > '" + pidFile.getFullPathName() + "'; exec '"
                                                                        + applicationFile().getFullPathName() + "'" },
                                    0));

        const auto window = waitForWindow();
        ASSERT_TRUE (window.isNotEmpty());
        runCommand ({ "xdotool", "windowactivate", "--sync", window, "key", "r" }, 10);
        ASSERT_TRUE (waitFor ([&] { return folder.getNumberOfChildFiles (juce::File::findFiles, "*_original.wav") == 1; }, patientMs))
            << "the key went to " << window << "; active: " << runCommand ({ "xdotool", "getactivewindow" })
            << "shown: " << windowsNamed ("VARO", true).joinIntoString (" ");

        // Two seconds of audio on disk, however long a loaded machine takes to get there.
        const auto raw = folder.findChildFiles (juce::File::findFiles, false, "*_original.wav")[0];
        ASSERT_TRUE (waitFor ([&] { return raw.getSize() > (juce::int64) (2.0 * rate * 8.0) + 200; }, patientMs));

        const auto pid = pidFile.loadFileAsString().trim().getIntValue();
        ASSERT_GT (pid, 0);
        ASSERT_EQ (::kill (pid, c.signal), 0);
        ASSERT_TRUE (process.waitForProcessToFinish (20000));

        const auto seconds = runCommand ({ "soxi", "-D", raw.getFullPathName() }).trim().getDoubleValue();
        const auto frames = runCommand ({ "soxi", "-s", raw.getFullPathName() }).trim().getLargeIntValue();

        // Killed, the header may lag the audio by about a second.
        EXPECT_GE (seconds, c.completed ? 2.0 : 0.9);
        EXPECT_LT (seconds, 30.0);

        if (c.completed)
        {
            EXPECT_EQ (process.getExitCode(), 0u);

            // Complete: the header speaks for every byte of audio in the file.
            juce::MemoryBlock bytes;
            raw.loadFileAsData (bytes);
            const auto* begin = static_cast<const char*> (bytes.getData());
            const auto* end = begin + std::min ((size_t) 256, bytes.getSize());
            const char tag[] = "data";
            const auto dataAt = std::search (begin, end, tag, tag + 4) - begin;
            EXPECT_EQ ((juce::int64) bytes.getSize(), dataAt + 8 + frames * 8);
        }
    }
}

TEST_F (AppDisplayTest, ANormalStartKeepsTheTerminalQuiet)
{
    // A server to connect to, as on a desktop; the desktop's list names the folders in full, so
    // that the program's files stay here whatever HOME says, and so does every cache.
    PulseServer pulse;
    ASSERT_TRUE (pulse.isRunning());
    const auto home = tempHome.getHome();
    ASSERT_TRUE (home.getChildFile (".config/user-dirs.dirs")
                     .replaceWithText ("XDG_DOCUMENTS_DIR=\"" + tempHome.getDocuments().getFullPathName() + "\"\n"
                                       "XDG_MUSIC_DIR=\"" + tempHome.getMusic().getFullPathName() + "\"\n"));
    ScopedVariable cache ("XDG_CACHE_HOME", home.getChildFile (".cache").getFullPathName());
    const auto missingHome = scratch().getChildFile ("sin-crear");

    // As set up, empty, and a folder that does not exist (the sound server's library would make
    // it, and with it a second home in the middle of the run).
    for (const auto& value : { home.getFullPathName(), juce::String(), missingHome.getFullPathName() })
    {
        SCOPED_TRACE ("HOME=" + value);
        ScopedVariable variable ("HOME", value);

        auto& app = launch ({}, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
        const auto window = waitForWindow();
        ASSERT_TRUE (window.isNotEmpty());
        ASSERT_TRUE (waitFor ([&] { return mapState (window) == "IsViewable"; }, patientMs));
        ASSERT_TRUE (waitFor ([&] { return PulseServer::run ({ "pactl", "list", "clients" }).contains ("\"NUVARO\""); }, patientMs));

        ASSERT_TRUE (closeAndWait (app, window));
        EXPECT_EQ (app.readAllProcessOutput(), "");
        EXPECT_FALSE (missingHome.exists());
    }
}

TEST_F (AppDisplayTest, WithoutADisplayOneLineAndAFailureBeforeTheSingleInstanceRule)
{
    const auto startWithout = [this] (const char* display)
    {
        const auto* previous = std::getenv ("DISPLAY");
        const juce::String kept (previous != nullptr ? previous : "");

        if (display == nullptr)
            ::unsetenv ("DISPLAY");
        else
            ::setenv ("DISPLAY", display, 1);

        auto& app = launch ({}, juce::ChildProcess::wantStdErr);
        ::setenv ("DISPLAY", kept.toRawUTF8(), 1);
        return &app;
    };

    // Once with no instance running, once with one on a real display: neither may hand over.
    for (const bool instanceRunning : { false, true })
    {
        juce::ChildProcess* running = nullptr;
        juce::String window;

        if (instanceRunning)
        {
            running = &launch();
            window = waitForWindow();
            ASSERT_TRUE (window.isNotEmpty());
        }

        for (const auto* display : { (const char*) nullptr, "", ":9999" })
        {
            SCOPED_TRACE (juce::String (display == nullptr ? "unset" : display) + (instanceRunning ? ", instance running" : ""));
            auto* app = startWithout (display);

            ASSERT_TRUE (app->waitForProcessToFinish (20000)) << "still running without a display";
            EXPECT_NE (app->getExitCode(), 0u);

            const auto output = app->readAllProcessOutput();
            EXPECT_TRUE (output.startsWith (juce::String::fromUTF8 (u8"NÚVARO: "))) << output;
            EXPECT_EQ (juce::StringArray::fromLines (output.trimEnd()).size(), 1) << output;
            EXPECT_TRUE (output.endsWithChar ('\n')) << output;
        }

        if (instanceRunning)
        {
            EXPECT_EQ (windowsNamed ("VARO").size(), 1);
            ASSERT_TRUE (closeAndWait (*running, window));
        }
    }
}
