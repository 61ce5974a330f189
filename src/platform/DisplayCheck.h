#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Whether the program has a screen to show its window on. */
struct DisplayCheck
{
    /** Empty when an X display can be reached; otherwise the one line that tells the user why
        the program cannot run. An unset or empty DISPLAY counts as no display, as for any X
        program: the framework would otherwise try ":0", which may be someone else's screen.
    */
    static juce::String findProblem();
};
