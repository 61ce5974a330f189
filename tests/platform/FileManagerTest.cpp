/*
 * Tests FileManager::revealAndWait and the URI it builds. Scripts named gdbus and xdg-open are
 * placed first on PATH; each writes its arguments, each followed by a NUL, to a log and exits with
 * a chosen status. The tests check the file manager call's arguments, the fallback to xdg-open
 * when gdbus fails, and the returned outcome. They also check that names full of shell
 * metacharacters or non-UTF-8 bytes arrive as given and run nothing. The fixture moves the working
 * directory into work so that any file created there can be counted.
 */
#include "platform/FileManager.h"
#include "platform/UserFolders.h"
#include "support/ScopedVariable.h"
#include "support/TempHome.h"

#include <filesystem>

namespace
{
    // What a stand-in program was started with: its arguments, as it received them.
    juce::StringArray loggedArguments (const juce::File& log)
    {
        // A missing log gives an empty list. Each argument ends at a NUL, and bytes after the last
        // NUL are dropped.
        juce::MemoryBlock bytes;

        if (! log.loadFileAsData (bytes))
            return {};

        juce::StringArray arguments;
        const auto* data = static_cast<const char*> (bytes.getData());

        for (size_t start = 0, i = 0; i < bytes.getSize(); ++i)
        {
            if (data[i] == 0)
            {
                arguments.add (juce::String::fromUTF8 (data + start, (int) (i - start)));
                start = i + 1;
            }
        }

        return arguments;
    }

    // Turns each %XX into its byte and reads the result as UTF-8. Other characters are written as
    // one byte each, which holds for the ASCII-only URIs checked here.
    juce::String percentDecoded (const juce::String& text)
    {
        juce::MemoryOutputStream bytes;

        for (int i = 0; i < text.length(); ++i)
        {
            if (text[i] == '%' && i + 2 < text.length())
            {
                bytes.writeByte ((char) text.substring (i + 1, i + 3).getHexValue32());
                i += 2;
            }
            else
            {
                bytes.writeByte ((char) text[i]);
            }
        }

        return bytes.toUTF8();
    }
}

class FileManagerTest : public TempHomeTest
{
protected:
    // bin is declared before path, so makeBin has run by the time path's value uses it. That value
    // puts bin ahead of /usr/bin and /bin, so the scripts are found first.
    FileManagerTest()
        : bin (makeBin()),
          path ("PATH", bin.getFullPathName() + ":/usr/bin:/bin")
    {
        previousFolder = juce::File::getCurrentWorkingDirectory();
        work.createDirectory();
        work.setAsCurrentWorkingDirectory();
    }

    ~FileManagerTest() override
    {
        // Restores the directory left in the constructor, so later tests do not run inside work.
        previousFolder.setAsCurrentWorkingDirectory();
    }

    juce::File makeBin()
    {
        const auto folder = scratch().getChildFile ("bin");
        folder.createDirectory();
        return folder;
    }

    // A stand-in program first on PATH that notes its arguments (NUL after each) and exits so.
    void standIn (const char* name, int exitStatus)
    {
        // "$@" in double quotes passes every argument to printf unchanged, and printf '%s\0' ends
        // each one with a NUL, so the log keeps arguments that contain spaces or quotes intact.
        const auto script = bin.getChildFile (name);
        script.replaceWithText ("#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + log (name).getFullPathName() + "'\nexit "
                                    + juce::String (exitStatus) + "\n", false, false, "\n");
        script.setExecutePermission (true);
    }

    // Each script has its own log in scratch, named after the script.
    juce::File log (const char* name) const     { return scratch().getChildFile (juce::String (name) + ".log"); }

    const juce::File work { scratch().getChildFile ("work") };
    juce::File bin;
    ScopedVariable path;
    juce::File previousFolder;
};

TEST_F (FileManagerTest, HostileNamesRunNothingAndArriveUnchanged)
{
    const char* names[] = {
        "Rec$(touch PWNED)",
        "Rec`touch PWNED`",
        "Dice \"hola\" y 'adiós'",
        u8"Grabación de Ñandú — €",
        "a, b; c & d | e > f < g",
        "100% \\ barra ~ y $HOME",
        "-empieza con guion",
    };

    for (const auto* rawName : names)
    {
        const auto name = juce::String::fromUTF8 (rawName);
        // The folder and the file share the name, so it appears twice in every path.
        const auto folder = scratch().getChildFile (name);
        const auto file = folder.getChildFile (name + ".mp3");
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (file.replaceWithText ("x"));

        struct Case
        {
            juce::File target;
            bool busAnswers;
            const char* method;
            juce::File opened;
            FileManager::Outcome outcome;
        };

        // A file is shown with ShowItems and a folder with ShowFolders. If gdbus answers, xdg-open
        // must not run. If it fails, xdg-open opens the folder itself, or the folder that holds
        // the file.
        const Case cases[] = {
            { file, true, "org.freedesktop.FileManager1.ShowItems", {}, FileManager::Outcome::shownByFileManager },
            { file, false, "org.freedesktop.FileManager1.ShowItems", folder, FileManager::Outcome::openedFolder },
            { folder, true, "org.freedesktop.FileManager1.ShowFolders", {}, FileManager::Outcome::shownByFileManager },
            { folder, false, "org.freedesktop.FileManager1.ShowFolders", folder, FileManager::Outcome::openedFolder },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.target.getFullPathName() + (c.busAnswers ? " (bus answers)" : " (no answer)"));
            // Deleting the logs first means a script that did not run leaves no log behind.
            log ("gdbus").deleteFile();
            log ("xdg-open").deleteFile();
            standIn ("gdbus", c.busAnswers ? 0 : 1);
            standIn ("xdg-open", 0);

            EXPECT_EQ (FileManager::revealAndWait (c.target), c.outcome);

            const auto call = loggedArguments (log ("gdbus"));
            // Twelve arguments: the call's options, then the URI list at 10 and an empty string at
            // 11.
            ASSERT_EQ (call.size(), 12) << call.joinIntoString ("|");
            EXPECT_EQ (call[0], "call");
            EXPECT_TRUE (call.contains ("--session"));
            EXPECT_EQ (call[call.indexOf ("--dest") + 1], "org.freedesktop.FileManager1");
            EXPECT_EQ (call[call.indexOf ("--object-path") + 1], "/org/freedesktop/FileManager1");
            EXPECT_EQ (call[call.indexOf ("--method") + 1], c.method);
            EXPECT_EQ (call[11], "''");

            // The list of one URI, in the call's text form: nothing in it needs quoting.
            const auto list = call[10];
            ASSERT_TRUE (list.startsWith ("['file://") && list.endsWith ("']")) << list;
            const auto uri = list.substring (2, list.length() - 2);
            // Only unreserved characters, '/', '%' and ':' may appear, so every other byte of the
            // path is percent-encoded.
            EXPECT_TRUE (uri.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~/%:")) << uri;
            EXPECT_EQ (percentDecoded (uri.fromFirstOccurrenceOf ("file://", false, false)), c.target.getFullPathName());

            // A default File marks the cases where xdg-open must not run.
            if (c.opened == juce::File())
                EXPECT_FALSE (log ("xdg-open").exists());
            else
                EXPECT_EQ (loggedArguments (log ("xdg-open")), juce::StringArray (c.opened.getFullPathName()));
        }

        // No shell ever saw the name: nothing was created anywhere.
        EXPECT_EQ (work.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        // The folder holds only its mp3, so no script or shell wrote anything beside it.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
        EXPECT_FALSE (scratch().getChildFile ("PWNED").exists());
    }
}

TEST_F (FileManagerTest, WithoutAnyHelperTheRevealFails)
{
    const auto file = scratch().getChildFile ("toma.wav");
    ASSERT_TRUE (file.replaceWithText ("x"));

    standIn ("gdbus", 1);
    // Both helpers fail, so nothing can reveal the file.
    standIn ("xdg-open", 3);
    EXPECT_EQ (FileManager::revealAndWait (file), FileManager::Outcome::failed);

    // A file whose folder is gone has nowhere to open once the bus has not answered.
    standIn ("xdg-open", 0);
    log ("xdg-open").deleteFile();
    // Once the bus has failed for a path whose folder does not exist, xdg-open is not even
    // started.
    EXPECT_EQ (FileManager::revealAndWait (scratch().getChildFile ("no existe/toma.wav")), FileManager::Outcome::failed);
    EXPECT_FALSE (log ("xdg-open").exists());
}

TEST_F (FileManagerTest, AFolderNamedInBytesThatAreNoUtf8IsGivenByThoseBytes)
{
    // "Música" as a desktop in a Latin-1 locale names it.
    const auto home = tempHome.getHome().getFullPathName().toStdString();
    // The single byte 0xFA is not valid UTF-8, so the folder name cannot round-trip through UTF-8
    // text.
    const std::string list = "XDG_MUSIC_DIR=\"$HOME/M\xfasica\"\n";
    ASSERT_TRUE (tempHome.getHome().getChildFile (".config/user-dirs.dirs").replaceWithData (list.data(), list.size()));
    const auto folder = UserFolders::getMusic();
    ASSERT_TRUE (folder.isDirectory());

    // The raw byte is percent-encoded as %FA, not as the UTF-8 encoding of a character.
    const auto uri = "file://" + juce::String (home) + "/M%FAsica";

    for (const bool busAnswers : { true, false })
    {
        SCOPED_TRACE (busAnswers ? "bus answers" : "no answer");
        log ("xdg-open").deleteFile();
        standIn ("gdbus", busAnswers ? 0 : 1);
        standIn ("xdg-open", 0);

        // Either route counts here; the test only requires that the reveal did not fail.
        EXPECT_NE (FileManager::revealAndWait (folder), FileManager::Outcome::failed);
        EXPECT_EQ (loggedArguments (log ("gdbus"))[10], "['" + uri + "']");

        // Here xdg-open gets the URI, not a path, since the path's bytes cannot be passed as UTF-8
        // text.
        if (! busAnswers)
            EXPECT_EQ (loggedArguments (log ("xdg-open")), juce::StringArray (uri));
    }

    // The framework's own walk through a folder cannot take such a name.
    std::filesystem::remove_all (home + "/M\xfasica");
}
