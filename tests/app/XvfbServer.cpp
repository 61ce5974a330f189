#include "app/XvfbServer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
    juce::String script()
    {
        return juce::File (NUVARO_SOURCE_DIR).getChildFile ("scripts/xvfb.sh").getFullPathName();
    }
}

juce::String runCommand (const juce::StringArray& arguments, int timeoutSeconds)
{
    juce::StringArray limited { "timeout", "-k", "5", juce::String (timeoutSeconds) };
    limited.addArray (arguments);

    juce::ChildProcess process;

    if (! process.start (limited, juce::ChildProcess::wantStdOut))
        return {};

    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish ((timeoutSeconds + 10) * 1000);
    return output;
}

XvfbServer::XvfbServer (bool withWindowManager, const juce::String& size)
{
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("nuvaro-xvfb-" + juce::String ((int) ::getpid()) + "-", "", false);
    folder.createDirectory();

    // Two tries: on a loaded machine the server or the window manager can be slow to come up.
    for (int attempt = 0; attempt < 2 && display.isEmpty(); ++attempt)
    {
        const auto command = juce::String (withWindowManager ? "NUVARO_WM=1 " : "NUVARO_WM=0 ")
                           + "timeout -k 5 60 bash " + script().quoted ('\'') + " start "
                           + folder.getFullPathName().quoted ('\'') + " " + size;

        if (auto* pipe = ::popen (command.toRawUTF8(), "r"))
        {
            char line[256] = {};
            juce::String last;

            while (std::fgets (line, sizeof (line), pipe) != nullptr)
                last = juce::String (line).trim();

            if (::pclose (pipe) == 0 && last.startsWithChar (':'))
                display = last;
        }

        // The window manager names the work area late in its start; a window mapped before that
        // might be placed by other rules.
        if (display.isNotEmpty() && withWindowManager)
        {
            const auto end = juce::Time::getMillisecondCounter() + 20000;

            for (;;)
            {
                const auto root = runCommand ({ "env", "DISPLAY=" + display, "xprop", "-root", "_NET_WORKAREA" });

                if (root.contains ("_NET_WORKAREA(CARDINAL)"))
                    break;

                if (juce::Time::getMillisecondCounter() > end)
                {
                    display.clear();
                    break;
                }

                juce::Thread::sleep (50);
            }
        }

        if (display.isEmpty())
            std::system (("bash " + script().quoted ('\'') + " stop " + folder.getFullPathName().quoted ('\'')).toRawUTF8());
    }
}

XvfbServer::~XvfbServer()
{
    std::system (("bash " + script().quoted ('\'') + " stop " + folder.getFullPathName().quoted ('\'')).toRawUTF8());
    folder.deleteRecursively();
}

XvfbServer& XvfbServer::getSharedDisplay()
{
    // The framework sets up its X error handling (report and go on) and X's thread support only
    // in a standalone application; without them the first harmless X error, such as an atom that
    // only a window manager would have made, ends the whole test process. It decides by whether
    // an application factory is set, so a test sets one that is never called.
    if (juce::JUCEApplicationBase::createInstance == nullptr)
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    static XvfbServer shared (false);

    if (shared.isRunning())
    {
        ::setenv ("DISPLAY", shared.getDisplay().toRawUTF8(), 1);

        // The framework connects once per process; when something asked for the desktop before
        // this display existed, it has no screen for good, and a test would crash placing a menu.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        {
            std::fprintf (stderr, "XvfbServer: the framework talked to X before the shared display started; "
                                  "name the test suite ...Display... so that it starts first\n");
            shared.display.clear();
        }
    }

    return shared;
}
