#include "platform/FileManager.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
    /** Starts a program found on PATH with exactly these arguments and waits for it; its exit
        status, or -1 when it could not be started or did not end normally.
    */
    int runProgram (const juce::StringArray& arguments, bool quiet)
    {
        std::vector<std::string> storage;

        for (const auto& a : arguments)
            storage.push_back (a.toStdString());

        std::vector<char*> argv;

        for (auto& s : storage)
            argv.push_back (s.data());

        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        posix_spawn_file_actions_init (&actions);
        posix_spawnattr_init (&attributes);

        posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

        // The bus call's answer and its complaints when nothing answers are no news for the
        // terminal: the fallback follows.
        if (quiet)
        {
            posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        }

       #ifdef POSIX_SPAWN_SETSID
        // A file manager started from here must not end with the program's terminal session.
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID);
       #endif

        pid_t pid = 0;
        const auto started = posix_spawnp (&pid, argv[0], &actions, &attributes, argv.data(), environ);

        posix_spawn_file_actions_destroy (&actions);
        posix_spawnattr_destroy (&attributes);

        if (started != 0)
            return -1;

        int status = 0;

        while (::waitpid (pid, &status, 0) < 0)
            if (errno != EINTR)
                return -1;

        return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

    bool isUnreserved (juce::uint8 c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    }
}

juce::String FileManager::toFileUri (const juce::File& file)
{
    std::string path = file.getFullPathName().toStdString();

    // A folder whose name is no UTF-8 is known here by a descriptor of this process (see
    // UserFolders), which means nothing to another one: it is given by its bytes on disk.
    if (path.rfind ("/proc/self/fd/", 0) == 0)
        if (char* resolved = ::realpath (path.c_str(), nullptr))
        {
            path = resolved;
            std::free (resolved);
        }

    juce::String uri ("file://");

    for (auto* p = path.c_str(); *p != 0; ++p)
    {
        const auto c = (juce::uint8) *p;

        if (isUnreserved (c))
            uri += juce::String::charToString ((juce::juce_wchar) c);
        else
            uri += "%" + juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase();
    }

    return uri;
}

FileManager::Outcome FileManager::revealAndWait (const juce::File& target)
{
    const bool isFolder = target.isDirectory();

    // The URI holds nothing but unreserved characters, "/", ":" and "%", so it sits in the
    // call's text form between single quotes as it is.
    const juce::StringArray call { "gdbus", "call", "--session", "--timeout", "20",
                                   "--dest", "org.freedesktop.FileManager1",
                                   "--object-path", "/org/freedesktop/FileManager1",
                                   "--method", isFolder ? "org.freedesktop.FileManager1.ShowFolders"
                                                        : "org.freedesktop.FileManager1.ShowItems",
                                   "['" + toFileUri (target) + "']", "''" };

    if (runProgram (call, true) == 0)
        return Outcome::shownByFileManager;

    const auto folder = isFolder ? target : target.getParentDirectory();

    if (! folder.isDirectory())
        return Outcome::failed;

    const auto place = folder.getFullPathName().startsWith ("/proc/self/fd/") ? toFileUri (folder) : folder.getFullPathName();
    return runProgram ({ "xdg-open", place }, false) == 0 ? Outcome::openedFolder : Outcome::failed;
}

void FileManager::reveal (const juce::File& target)
{
    std::thread ([target] { revealAndWait (target); }).detach();
}
