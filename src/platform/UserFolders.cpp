#include "platform/UserFolders.h"

namespace
{
    // The framework resolves the XDG entry and falls back to a fixed name under the home folder;
    // a folder that is not there (or a home it could not find) counts as a failed lookup.
    juce::File existingFolder (juce::File::SpecialLocationType type)
    {
        const auto folder = juce::File::getSpecialLocation (type);
        const auto path = folder.getFullPathName();

        if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || ! folder.isDirectory())
            return {};

        return folder;
    }
}

juce::File UserFolders::getDocuments()  { return existingFolder (juce::File::userDocumentsDirectory); }
juce::File UserFolders::getMusic()      { return existingFolder (juce::File::userMusicDirectory); }
juce::File UserFolders::getHome()       { return existingFolder (juce::File::userHomeDirectory); }
