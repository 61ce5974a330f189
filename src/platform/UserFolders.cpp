#include "platform/UserFolders.h"

#include "platform/RegularFile.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace
{
    bool isUsableHome (const juce::String& path)
    {
        return path.startsWithChar ('/') && juce::File (path).isDirectory();
    }

    // The list is written for the shell: a value in double quotes, in which a backslash escapes
    // the next character.
    juce::String unquote (const juce::String& value)
    {
        auto text = value.trim();

        if (text.length() < 2 || ! text.startsWithChar ('"') || ! text.endsWithChar ('"'))
            return text;

        text = text.substring (1, text.length() - 1);
        juce::String result;

        for (int i = 0; i < text.length(); ++i)
        {
            if (text[i] == '\\' && i + 1 < text.length())
                ++i;

            result += juce::String::charToString (text[i]);
        }

        return result;
    }

    juce::File lookUp (const char* key, const char* defaultChild)
    {
        const auto home = UserFolders::getHome();

        if (home == juce::File())
            return {};

        auto config = home.getChildFile (".config");

        if (const char* configHome = std::getenv ("XDG_CONFIG_HOME"); configHome != nullptr && configHome[0] == '/')
            config = juce::File (juce::CharPointer_UTF8 (configHome));

        // The list is a few lines; anything that is not a small regular file counts as no list.
        const auto list = RegularFile::readText (config.getChildFile ("user-dirs.dirs"), 64 * 1024);
        return UserFolders::resolveEntry (list.value_or (juce::String()), key, home, defaultChild);
    }
}

juce::File UserFolders::resolveEntry (const juce::String& listText, const juce::String& key,
                                      const juce::File& home, const juce::String& defaultChild)
{
    auto value = "\"$HOME/" + defaultChild + "\"";

    // As the shell reads it, the last assignment wins.
    for (const auto& rawLine : juce::StringArray::fromLines (listText))
    {
        const auto line = rawLine.trim();

        if (line.startsWith (key + "="))
            value = line.fromFirstOccurrenceOf ("=", false, false);
    }

    const auto path = unquote (value);
    juce::File folder;

    if (path == "$HOME")
        folder = home;
    else if (path.startsWith ("$HOME/"))
        folder = home.getChildFile (path.fromFirstOccurrenceOf ("/", false, false));
    else if (path.startsWithChar ('/'))
        folder = juce::File (path);
    else
        return {};

    // A file where the folder should be could never be created as one.
    if (folder.exists() && ! folder.isDirectory())
        return {};

    return folder;
}

juce::File UserFolders::getHome()
{
    if (const char* home = std::getenv ("HOME"); home != nullptr && isUsableHome (juce::CharPointer_UTF8 (home)))
        return juce::File (juce::CharPointer_UTF8 (home));

    // An empty or wrong HOME is no reason to lose the user's folders: the user database knows.
    auto size = ::sysconf (_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer ((size_t) (size > 0 ? size : 16384));
    struct passwd entry {};
    struct passwd* found = nullptr;

    if (::getpwuid_r (::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0
        && found != nullptr && found->pw_dir != nullptr)
    {
        const juce::String path (juce::CharPointer_UTF8 (found->pw_dir));

        if (isUsableHome (path))
            return juce::File (path);
    }

    return {};
}

juce::File UserFolders::getDocuments()  { return lookUp ("XDG_DOCUMENTS_DIR", "Documents"); }
juce::File UserFolders::getMusic()      { return lookUp ("XDG_MUSIC_DIR", "Music"); }
