#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps the program's dialogs wholly on the screen.

    The framework centres a dialog on the main view, and for a strip at the top of the display
    that puts part of it above the screen's edge (its alert boxes also grow after being placed,
    around their centre). Each dialog is moved, frame included, into the usable area of the
    display it opened on, once it is shown, and again once a native frame becomes known.
*/
struct DialogPlacement
{
    /** Where a window with the given bounds and native frame must go so that the frame lies
        inside the area: moved as little as possible, and shrunk only when it is larger than the
        area.
    */
    static juce::Rectangle<int> fitInside (juce::Rectangle<int> bounds, juce::BorderSize<int> frame,
                                           juce::Rectangle<int> area);

    /** Moves a dialog on the desktop into the usable area of its display. A window with a native
        title bar whose frame is not known yet is checked again until it is, for up to 3 s.
    */
    static void keepOnScreen (juce::Component& dialog);

    /** The same for the alert box that juce::AlertWindow::showAsync has just opened (the
        front-most modal window).
    */
    static void keepNewAlertOnScreen();
};
