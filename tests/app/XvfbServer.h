#pragma once

#include <juce_core/juce_core.h>

/** A private X display for the length of its life, started and stopped by scripts/xvfb.sh.

    With a window manager (openbox), always-on-top, title bars and minimising behave as on a
    desktop. The default size leaves the user area 0, 0, 1920, 1040.
*/
class XvfbServer
{
public:
    explicit XvfbServer (bool withWindowManager, const juce::String& size = "1920x1040");
    ~XvfbServer();

    bool isRunning() const noexcept                 { return display.isNotEmpty(); }
    const juce::String& getDisplay() const noexcept { return display; }

    /** The one display of this test process, without a window manager, set as DISPLAY. The test
        main starts it before the first test of a process that runs a "...Display..." suite, so
        that the framework's first (and only) connection goes to it. It stays until the process
        ends (the framework keeps its connection to the end). Not running when it could not start
        or the framework had connected elsewhere before.
    */
    static XvfbServer& getSharedDisplay();

private:
    juce::File folder;
    juce::String display;

    JUCE_DECLARE_NON_COPYABLE (XvfbServer)
};

/** Runs a command with a time limit and returns what it printed on its standard output. */
juce::String runCommand (const juce::StringArray& arguments, int timeoutSeconds = 20);
