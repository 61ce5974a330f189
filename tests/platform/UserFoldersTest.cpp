/*
 * Checks UserFolders, which finds the user's home and the desktop's named folders. resolveEntry
 * reads one key from the text of a user-dirs list and expands $HOME. A missing key gives home plus
 * the default name, while an entry that gives no usable absolute folder gives an empty File,
 * leaving the fallback to the caller. getHome falls back to the user database when HOME is
 * unusable, and settleHome writes the chosen home back into HOME. Folder names read from the list
 * keep their exact bytes even when they are not UTF-8.
 */
#include "platform/UserFolders.h"
#include "support/ScopedVariable.h"
#include "support/TempHome.h"

#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::string_literals;

TEST (UserFolders, EntriesOfTheDesktopsFolderList)
{
    // Only path combination happens against this home, so it does not have to exist.
    const juce::File home ("/home/ana");
    // An existing regular file, so a case can show that a path naming a file is not taken as a
    // folder.
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("nuvaro-not-a-folder");
    ASSERT_TRUE (file.replaceWithText ("x"));

    // The cases cover a missing key, a key only in a comment or under another name, leading spaces
    // with CRLF, bare $HOME, an absolute path, the last of two duplicates winning, escaped quotes
    // and an unquoted value, then relative, empty, $HOMEx, file and embedded-NUL entries; the s
    // suffix keeps the NUL inside the std::string.
    const struct
    {
        std::string list;
        juce::File expected;
    } cases[] = {
        { "", home.getChildFile ("Documents") },
        { "# XDG_DOCUMENTS_DIR=\"$HOME/comentario\"\n", home.getChildFile ("Documents") },
        { u8"XDG_MUSIC_DIR=\"$HOME/Música\"\n", home.getChildFile ("Documents") },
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
        { "XDG_DOCUMENTS_DIR=\"" + file.getFullPathName().toStdString() + "\"\n", {} },
        { "XDG_DOCUMENTS_DIR=\"$HOME/a\0b\"\n"s, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UserFolders::resolveEntry (c.list, "XDG_DOCUMENTS_DIR", home, "Documents"),
                   c.expected) << c.list;

    file.deleteFile();
}

using UserFoldersHome = TempHomeTest;

TEST_F (UserFoldersHome, AnUnusableHomeGivesTheUsersHomeFromTheUserDatabase)
{
    // The database home is the expected fallback, and it has to be an existing folder for that
    // fallback to be meaningful.
    const auto* entry = ::getpwuid (::getuid());
    ASSERT_NE (entry, nullptr);
    const juce::File databaseHome (juce::CharPointer_UTF8 (entry->pw_dir));
    ASSERT_TRUE (databaseHome.isDirectory());

    // TempHomeTest's HOME is usable, so it is the answer and settleHome leaves it as it is.
    EXPECT_EQ (UserFolders::getHome(), tempHome.getHome());
    UserFolders::settleHome();
    EXPECT_EQ (juce::String (std::getenv ("HOME")), tempHome.getHome().getFullPathName());

    // The folder list (in XDG_CONFIG_HOME) says "$HOME/Music", which now means the real home;
    // once settled, HOME says so too, for whatever else reads it.
    for (const auto* home : { "", "relativo", "/no/existe/nuvaro", "/dev/null" })
    {
        // Empty, relative, missing and not-a-folder values are each rejected in turn.
        ScopedVariable variable ("HOME", home);
        EXPECT_EQ (UserFolders::getHome(), databaseHome) << home;
        // The list's $HOME follows the home that getHome chose, not the rejected variable.
        EXPECT_EQ (UserFolders::getMusic(), databaseHome.getChildFile ("Music")) << home;

        UserFolders::settleHome();
        EXPECT_EQ (juce::String (std::getenv ("HOME")), databaseHome.getFullPathName()) << home;
    }
}

TEST_F (UserFoldersHome, ANameThatIsNoUtf8IsTheFolderWithExactlyThoseBytes)
{
    // As a desktop in a Latin-1 locale writes them: "Música" and "Documentación".
    const std::string home = tempHome.getHome().getFullPathName().toStdString();
    const auto list = tempHome.getHome().getChildFile (".config/user-dirs.dirs");
    // \xfa and \xf3 are single bytes that are not valid UTF-8; the second entry spells out the
    // home instead of $HOME.
    const std::string text = "XDG_MUSIC_DIR=\"$HOME/M\xfasica\"\nXDG_DOCUMENTS_DIR=\"" + home + "/Documentaci\xf3n\"\n";
    ASSERT_TRUE (list.replaceWithData (text.data(), text.size()));

    const struct
    {
        juce::File folder;
        std::string bytesOnDisk;
    } cases[] = {
        { UserFolders::getMusic(), home + "/M\xfasica" },
        { UserFolders::getDocuments(), home + "/Documentaci\xf3n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.folder.getFullPathName());
        // Files created through the returned File have to land at the raw byte path, which stat
        // checks directly.
        ASSERT_TRUE (c.folder.getChildFile ("NUVARO Grabaciones").createDirectory().wasOk());
        EXPECT_TRUE (c.folder.getChildFile ("NUVARO Grabaciones/x.wav").replaceWithText ("x"));

        struct stat info {};
        EXPECT_EQ (::stat ((c.bytesOnDisk + "/NUVARO Grabaciones/x.wav").c_str(), &info), 0);
    }

    // Nothing went to the names that a re-encoding would have made of them.
    EXPECT_FALSE (tempHome.getHome().getChildFile (juce::String::fromUTF8 (u8"Música")).exists());
    EXPECT_FALSE (tempHome.getHome().getChildFile (juce::String::fromUTF8 (u8"Documentación")).exists());
    // A second lookup gives the same File, so the name survives the round trip.
    EXPECT_EQ (UserFolders::getMusic(), cases[0].folder);

    // The framework's own walk through a folder cannot take such names either.
    for (const auto& c : cases)
        std::filesystem::remove_all (c.bytesOnDisk);
}
