#pragma once

#include <juce_core/juce_core.h>

/** Shows a file or a folder in the desktop's file manager.

    Every program is started with an argument list, never through a shell, so a name holding
    "$(...)", backquotes or quote marks is only ever a name. The file manager's own interface on
    the session bus (org.freedesktop.FileManager1, called through gdbus) opens the folder with
    the file selected; where nothing answers there, xdg-open opens the folder that holds it.
*/
struct FileManager
{
    enum class Outcome
    {
        shownByFileManager,     // the file manager took the request
        openedFolder,           // xdg-open was given the folder
        failed                  // neither could be done
    };

    /** Shows the target and returns at once; the programs are started and waited for on a
        thread of their own, so a slow bus never holds up the caller.
    */
    static void reveal (const juce::File& target);

    /** The same, waiting until it is done: a file is shown selected in its folder, a folder is
        opened itself.
    */
    static Outcome revealAndWait (const juce::File& target);

    /** "file://" and the path, every byte outside the URI's unreserved characters and "/"
        percent-encoded (so the URI needs no quoting anywhere it is passed on).
    */
    static juce::String toFileUri (const juce::File& file);
};
