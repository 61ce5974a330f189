#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** The user's own folders, as the desktop names them (the XDG user folders on Linux).

    The folder that the desktop's list names is the answer whether or not it exists yet: the
    caller creates it when it needs it, so that the answer does not change the day the folder
    appears. An empty juce::File means that no usable answer could be had (no home folder, or an
    entry that is neither an absolute path nor one under $HOME, or that names a file); the caller
    then decides where to go instead.

    The list holds the bytes of the names as they are on disk. A name whose bytes are no UTF-8
    cannot be spelt in a path of the framework's, so such a folder is reached through a
    descriptor that this process keeps open on it (/proc/self/fd/N): it is the one folder here
    that is created by the look-up, as it must exist to be opened.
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

    /** When HOME names no folder (empty, relative, missing) and getHome finds one, HOME is set to
        it, so that the libraries that read HOME themselves (the sound server's client library
        looks there for its settings and cookie) use the same home as the program: they neither
        complain on the terminal nor create a home of their own where HOME pointed, which would
        then move the program's files in the middle of a run. Call once at start, before any
        other thread runs.
    */
    static void settleHome();

    /** The value of one entry of the desktop's folder list (the bytes of user-dirs.dirs), as a
        folder: "$HOME/..." lies under the given home, an absolute path stands for itself; an
        entry that is missing gives home/defaultChild. Empty for an unusable entry.
    */
    static juce::File resolveEntry (const std::string& list, const std::string& key,
                                    const juce::File& home, const std::string& defaultChild);
};
