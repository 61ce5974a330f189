#include "platform/UserFolders.h"
#include "support/ScopedVariable.h"
#include "support/TempHome.h"

#include <pwd.h>
#include <unistd.h>

TEST (UserFolders, EntriesOfTheDesktopsFolderList)
{
    const juce::File home ("/home/ana");
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("nuvaro-not-a-folder");
    ASSERT_TRUE (file.replaceWithText ("x"));

    const struct
    {
        juce::String list;
        juce::File expected;
    } cases[] = {
        { "", home.getChildFile ("Documents") },
        { "# XDG_DOCUMENTS_DIR=\"$HOME/comentario\"\n", home.getChildFile ("Documents") },
        { juce::String::fromUTF8 (u8"XDG_MUSIC_DIR=\"$HOME/Música\"\n"), home.getChildFile ("Documents") },
        { "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", home.getChildFile ("Dokumente") },
        { "  XDG_DOCUMENTS_DIR=\"$HOME/a/b c\"\r\n", home.getChildFile ("a/b c") },
        { "XDG_DOCUMENTS_DIR=\"$HOME\"\n", home },
        { "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n", juce::File ("/srv/docs") },
        { "XDG_DOCUMENTS_DIR=\"$HOME/x\"\nXDG_DOCUMENTS_DIR=\"$HOME/y\"\n", home.getChildFile ("y") },
        { "XDG_DOCUMENTS_DIR=\"$HOME/con \\\"comillas\\\"\"\n", home.getChildFile ("con \"comillas\"") },
        { "XDG_DOCUMENTS_DIR=$HOME/sin comillas\n", home.getChildFile ("sin comillas") },
        // No usable answer: the caller's fallback decides.
        { "XDG_DOCUMENTS_DIR=\"docs\"\n", {} },
        { "XDG_DOCUMENTS_DIR=\"\"\n", {} },
        { "XDG_DOCUMENTS_DIR=\"$HOMEx/docs\"\n", {} },
        { "XDG_DOCUMENTS_DIR=\"" + file.getFullPathName() + "\"\n", {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UserFolders::resolveEntry (c.list, "XDG_DOCUMENTS_DIR", home, "Documents"),
                   c.expected) << c.list;

    file.deleteFile();
}

using UserFoldersHome = TempHomeTest;

TEST_F (UserFoldersHome, AnUnusableHomeGivesTheUsersHomeFromTheUserDatabase)
{
    const auto* entry = ::getpwuid (::getuid());
    ASSERT_NE (entry, nullptr);
    const juce::File databaseHome (juce::CharPointer_UTF8 (entry->pw_dir));
    ASSERT_TRUE (databaseHome.isDirectory());

    EXPECT_EQ (UserFolders::getHome(), tempHome.getHome());

    // The folder list (in XDG_CONFIG_HOME) says "$HOME/Music", which now means the real home.
    for (const auto* home : { "", "relativo", "/no/existe/nuvaro", "/dev/null" })
    {
        ScopedVariable variable ("HOME", home);
        EXPECT_EQ (UserFolders::getHome(), databaseHome) << home;
        EXPECT_EQ (UserFolders::getMusic(), databaseHome.getChildFile ("Music")) << home;
    }
}
