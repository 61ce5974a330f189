#pragma once

#include <juce_core/juce_core.h>

/** The user's own folders, as the desktop names them (the XDG user folders on Linux).

    Each lookup gives an empty juce::File when the folder cannot be found, so that the caller
    decides where to go instead; nothing here creates a folder.
*/
struct UserFolders
{
    /** The Documents folder, when it exists. */
    static juce::File getDocuments();

    /** The Music folder, when it exists. */
    static juce::File getMusic();

    /** The home folder, when it exists. */
    static juce::File getHome();
};
