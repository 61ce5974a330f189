#include "support/TempHome.h"

#include <cstdlib>
#include <unistd.h>

TempHome::TempHome()
{
    // The process id keeps tests that run in parallel (one process each) out of each other's
    // folders: the framework's "non-existent" name is only the next free number, and two
    // processes asking at once get the same one.
    home = juce::File::getSpecialLocation (juce::File::tempDirectory)
               .getNonexistentChildFile ("nuvaro-home-" + juce::String ((int) ::getpid()) + "-", "", false);
    home.createDirectory();
    home.getChildFile ("scratch").createDirectory();
    home.getChildFile ("Documents").createDirectory();
    home.getChildFile ("Music").createDirectory();

    auto config = home.getChildFile (".config");
    config.createDirectory();
    config.getChildFile ("user-dirs.dirs")
        .replaceWithText ("XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n");

    setVariable ("HOME", home.getFullPathName());
    setVariable ("XDG_CONFIG_HOME", config.getFullPathName());
    setVariable ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName());
}

TempHome::~TempHome()
{
    for (auto& [name, value] : saved)
    {
        if (value.first)
            ::setenv (name.c_str(), value.second.c_str(), 1);
        else
            ::unsetenv (name.c_str());
    }

    home.deleteRecursively();
}

void TempHome::setVariable (const char* name, const juce::String& value)
{
    if (saved.find (name) == saved.end())
    {
        const char* old = std::getenv (name);
        saved[name] = { old != nullptr, old != nullptr ? old : "" };
    }

    ::setenv (name, value.toRawUTF8(), 1);
}
