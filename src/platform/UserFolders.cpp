#include "platform/UserFolders.h"

#include "platform/RegularFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

namespace
{
    bool isUsableHome (const juce::String& path)
    {
        return path.startsWithChar ('/') && juce::File (path).isDirectory();
    }

    bool isUtf8 (const std::string& bytes)
    {
        return juce::CharPointer_UTF8::isValidString (bytes.data(), (int) bytes.size());
    }

    std::string trimmed (const std::string& text)
    {
        const auto first = text.find_first_not_of (" \t\r");

        if (first == std::string::npos)
            return {};

        return text.substr (first, text.find_last_not_of (" \t\r") + 1 - first);
    }

    // The list is written for the shell: a value in double quotes, in which a backslash escapes
    // the next character.
    std::string unquote (const std::string& value)
    {
        const auto text = trimmed (value);

        if (text.size() < 2 || text.front() != '"' || text.back() != '"')
            return text;

        std::string result;

        for (size_t i = 1; i + 1 < text.size(); ++i)
        {
            if (text[i] == '\\' && i + 2 < text.size())
                ++i;

            result += text[i];
        }

        return result;
    }

    /** A folder whose name the framework cannot hold, named through a descriptor kept open on
        it for the rest of the run (one per folder, however often it is asked for).
    */
    juce::File throughDescriptor (const std::string& path)
    {
        static std::mutex lock;
        static std::map<std::string, int> opened;
        const std::lock_guard<std::mutex> guard (lock);

        auto found = opened.find (path);

        if (found == opened.end())
        {
            // Each missing level is made as the framework makes folders; whatever fails shows
            // in the open below.
            for (auto slash = path.find ('/', 1); slash != std::string::npos; slash = path.find ('/', slash + 1))
                ::mkdir (path.substr (0, slash).c_str(), 0777);

            ::mkdir (path.c_str(), 0777);
            const int fd = ::open (path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);

            if (fd < 0)
                return {};

            found = opened.emplace (path, fd).first;
        }

        return juce::File ("/proc/self/fd/" + juce::String (found->second));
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
        const auto list = RegularFile::readBytes (config.getChildFile ("user-dirs.dirs"), 64 * 1024);
        return UserFolders::resolveEntry (list.value_or (std::string()), key, home, defaultChild);
    }
}

juce::File UserFolders::resolveEntry (const std::string& list, const std::string& key,
                                      const juce::File& home, const std::string& defaultChild)
{
    auto value = "\"$HOME/" + defaultChild + "\"";

    // As the shell reads it, the last assignment wins.
    for (size_t start = 0; start < list.size();)
    {
        auto end = list.find ('\n', start);

        if (end == std::string::npos)
            end = list.size();

        const auto line = trimmed (list.substr (start, end - start));
        start = end + 1;

        if (line.compare (0, key.size() + 1, key + "=") == 0)
            value = line.substr (key.size() + 1);
    }

    const auto path = unquote (value);
    const bool underHome = path == "$HOME" || path.compare (0, 6, "$HOME/") == 0;

    if (! underHome && (path.empty() || path.front() != '/'))
        return {};

    // No name on disk holds a zero byte.
    if (path.find ('\0') != std::string::npos)
        return {};

    if (! isUtf8 (path))
        return throughDescriptor (underHome ? home.getFullPathName().toStdString() + path.substr (5) : path);

    const auto text = juce::String::fromUTF8 (path.data(), (int) path.size());
    const auto folder = ! underHome ? juce::File (text)
                      : path == "$HOME" ? home
                                        : home.getChildFile (text.substring (6).trimCharactersAtStart ("/"));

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

void UserFolders::settleHome()
{
    if (const char* home = std::getenv ("HOME"); home != nullptr && isUsableHome (juce::CharPointer_UTF8 (home)))
        return;

    if (const auto home = getHome(); home != juce::File())
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
}

juce::File UserFolders::getDocuments()  { return lookUp ("XDG_DOCUMENTS_DIR", "Documents"); }
juce::File UserFolders::getMusic()      { return lookUp ("XDG_MUSIC_DIR", "Music"); }
