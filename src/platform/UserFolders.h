#pragma once

#include <juce_core/juce_core.h>

/** The user's own folders, as the desktop names them (the XDG user folders on Linux).

    The folder that the desktop's list names is the answer whether or not it exists yet: the
    caller creates it when it needs it, so that the answer does not change the day the folder
    appears. An empty juce::File means that no usable answer could be had (no home folder, or an
    entry that is neither an absolute path nor one under $HOME, or that names a file); the caller
    then decides where to go instead. Nothing here creates a folder.
*/
struct UserFolders
{
    /** The Documents folder (XDG_DOCUMENTS_DIR, else ~/Documents). */
    static juce::File getDocuments();

    /** The Music folder (XDG_MUSIC_DIR, else ~/Music). */
    static juce::File getMusic();

    /** HOME when it names an existing folder by an absolute path, else the home folder that the
        system's user database gives for this user, when that is one.
    */
    static juce::File getHome();

    /** The value of one entry of the desktop's folder list (the text of user-dirs.dirs), as a
        folder: "$HOME/..." lies under the given home, an absolute path stands for itself; an
        entry that is missing gives home/defaultChild. Empty for an unusable entry.
    */
    static juce::File resolveEntry (const juce::String& listText, const juce::String& key,
                                    const juce::File& home, const juce::String& defaultChild);
};
