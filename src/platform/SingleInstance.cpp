/*
 * Keeps one instance per user and lets a second start reach it over a private local channel.
 * getChannelFolder picks a folder only this user can enter, claim() takes an exclusive flock on
 * its "lock" file, and the instance that wins calls startListening, which binds the "instance"
 * socket there and starts a Listener thread. A second start, finding the lock held, calls handOver
 * or notifyRunningInstance: it connects and waits for the single acknowledgement byte. The
 * Listener answers only peers of the same user id, then posts the callback to the message thread.
 * claim() must succeed before startListening, since binding first unlinks any socket already in
 * place.
 */
#include "platform/SingleInstance.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
    // The only byte the listener ever sends; notifyRunningInstance counts an answer only when it
    // is exactly this byte.
    constexpr char acknowledgement = 'k';

    // A folder the channel may use: a real folder (not a link), owned by this user, closed to
    // everybody else. Anything else could let another user listen in our place.
    bool isPrivateFolder (const juce::File& folder)
    {
        struct stat info {};

        if (::lstat (folder.getFullPathName().toRawUTF8(), &info) != 0)
            return false;

        // lstat does not follow a link, so a link to a folder fails S_ISDIR; the 077 mask rejects
        // any group or other bit, so 0700 passes and 0750 fails.
        return S_ISDIR (info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
    }

    bool makePrivateFolder (const juce::File& folder)
    {
        // An existing folder is accepted here only to be checked next, so one made earlier by
        // another user, or with wider access, still fails.
        if (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) != 0 && errno != EEXIST)
            return false;

        return isPrivateFolder (folder);
    }

    bool fillAddress (const juce::File& socketFile, sockaddr_un& address)
    {
        const auto path = socketFile.getFullPathName();
        // sun_path holds raw bytes, so the length is counted in UTF-8 bytes; it must stay below
        // the field's size to leave room for the terminating zero that memset provides.
        const auto length = std::strlen (path.toRawUTF8());

        if (path.isEmpty() || length >= sizeof (address.sun_path))
            return false;

        std::memset (&address, 0, sizeof (address));
        address.sun_family = AF_UNIX;
        std::memcpy (address.sun_path, path.toRawUTF8(), length);
        return true;
    }

    juce::File getSocketFile (const juce::String& name)
    {
        const auto folder = SingleInstance::getChannelFolder (name);
        // An empty File has an empty path, which fillAddress then rejects.
        return folder == juce::File() ? juce::File() : folder.getChildFile ("instance");
    }

    // Closes the descriptor when the scope ends; a negative value from a failed call is left
    // alone.
    struct ScopedFd
    {
        explicit ScopedFd (int f) noexcept : fd (f) {}
        ~ScopedFd() { if (fd >= 0) ::close (fd); }
        int fd;
    };
}

//==============================================================================
class SingleInstance::Listener final : private juce::Thread
{
public:
    // onKnock lives in a shared_ptr so that calls posted to the message thread hold only weak
    // references and can outlive this object.
    Listener (int socketFd, juce::File file, dev_t device, ino_t inode, std::function<void()> callback)
        : juce::Thread ("NUVARO instance"),
          fd (socketFd),
          socketFile (std::move (file)),
          socketDevice (device),
          socketInode (inode),
          onKnock (std::make_shared<std::function<void()>> (std::move (callback)))
    {
        // Without its pipe the loop looks at the stop flag every 100 ms instead of sleeping.
        if (::pipe2 (stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            stopPipe[0] = stopPipe[1] = -1;

        // Started last, once every member the loop reads has been set.
        startThread();
    }

    ~Listener() override
    {
        signalThreadShouldExit();

        // The byte makes the stop pipe readable, waking a poll that would otherwise wait without
        // limit.
        if (stopPipe[1] >= 0)
            (void) ::write (stopPipe[1], "x", 1);

        // -1 waits as long as the thread needs; the socket is closed only after the thread has
        // ended, so run never polls a closed descriptor.
        stopThread (-1);
        ::close (fd);

        for (const auto end : stopPipe)
            if (end >= 0)
                ::close (end);

        // Remove the socket only if it is still the one this listener made.
        struct stat info {};

        // The device and inode were recorded right after bind; if another instance has since put
        // its own socket at this path, it is left in place.
        if (::lstat (socketFile.getFullPathName().toRawUTF8(), &info) == 0
            && info.st_dev == socketDevice && info.st_ino == socketInode)
            ::unlink (socketFile.getFullPathName().toRawUTF8());

        // Knocks already posted to the message thread find the callback gone.
        onKnock.reset();
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            // Asleep until someone knocks or the listener ends.
            pollfd waiting[] { { fd, POLLIN, 0 }, { stopPipe[0], POLLIN, 0 } };

            // A failed poll, a timeout or a wake from the stop pipe alone all go back to the exit
            // check at the top.
            if (::poll (waiting, stopPipe[0] >= 0 ? 2 : 1, stopPipe[0] >= 0 ? -1 : 100) <= 0
                || (waiting[0].revents & POLLIN) == 0)
                continue;

            // The peer is non-blocking so that the reply below can never stall the loop.
            const ScopedFd peer (::accept4 (fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));

            if (peer.fd < 0)
                continue;

            ucred credentials {};
            socklen_t size = sizeof (credentials);

            // A peer of another user, or one whose credentials cannot be read, is closed without
            // an answer, so its connector sees no acknowledgement.
            if (::getsockopt (peer.fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0
                || size != sizeof (credentials) || credentials.uid != ::getuid())
                continue;

            (void) ::send (peer.fd, &acknowledgement, 1, MSG_NOSIGNAL | MSG_DONTWAIT);

            std::weak_ptr<std::function<void()>> weakCallback = onKnock;

            juce::MessageManager::callAsync ([weakCallback]
            {
                // The callback may be gone after destruction, or may be an empty function.
                if (auto callback = weakCallback.lock())
                    if (*callback)
                        (*callback)();
            });
        }
    }

    // The listening socket, owned from construction and closed in the destructor.
    const int fd;
    const juce::File socketFile;
    const dev_t socketDevice;
    const ino_t socketInode;
    std::shared_ptr<std::function<void()>> onKnock;
    int stopPipe[2] { -1, -1 };
};

//==============================================================================
SingleInstance::SingleInstance (const juce::String& channelName)
    : name (channelName)
{
}

SingleInstance::~SingleInstance()
{
    stopListening();

    if (lockFd >= 0)
        ::close (lockFd);
}

// Calling again while the lock is held returns acquired without reopening.
SingleInstance::Claim SingleInstance::claim()
{
    if (lockFd >= 0)
        return Claim::acquired;

    const auto folder = getChannelFolder (name);

    if (folder == juce::File())
        return Claim::unavailable;

    const auto path = folder.getChildFile ("lock").getFullPathName();
    // O_NOFOLLOW refuses a symbolic link placed at the lock's path.
    const int fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);

    if (fd < 0)
        return Claim::unavailable;

    // The lock lasts as long as lockFd stays open; the kernel drops it when the process ends,
    // however it ends.
    if (::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        const auto error = errno;
        ::close (fd);
        // EWOULDBLOCK means another process holds the lock; any other error means the lock cannot
        // be used at all.
        return error == EWOULDBLOCK ? Claim::heldElsewhere : Claim::unavailable;
    }

    lockFd = fd;
    return Claim::acquired;
}

bool SingleInstance::handOver (const juce::String& channelName, int timeoutMs)
{
    // A negative timeout is treated as zero, so the first check below returns false at once.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);

    for (;;)
    {
        // The difference is taken unsigned before the cast, so it stays right across a wrap of the
        // counter; each attempt gets only the time still left.
        const auto left = (int) (end - juce::Time::getMillisecondCounter());

        if (left <= 0)
            return false;

        if (notifyRunningInstance (channelName, left))
            return true;

        juce::Thread::sleep (50);
    }
}

juce::File SingleInstance::getChannelFolder (const juce::String& channelName)
{
    // The runtime folder is used only when it is absolute and private; otherwise the temp folder
    // is used with the user id appended, e.g. name "app" and uid 1000 give <temp>/app-1000.
    if (const char* runtime = std::getenv ("XDG_RUNTIME_DIR"))
    {
        const juce::String runtimePath (juce::CharPointer_UTF8 (runtime), std::strlen (runtime));

        if (juce::File::isAbsolutePath (runtimePath) && isPrivateFolder (juce::File (runtimePath)))
        {
            const auto folder = juce::File (runtimePath).getChildFile (channelName);

            if (makePrivateFolder (folder))
                return folder;
        }
    }

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile (channelName + "-" + juce::String ((juce::int64) ::getuid()));

    return makePrivateFolder (folder) ? folder : juce::File();
}

bool SingleInstance::notifyRunningInstance (const juce::String& channelName, int timeoutMs)
{
    sockaddr_un address;

    if (! fillAddress (getSocketFile (channelName), address))
        return false;

    const ScopedFd socketFd (::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));

    if (socketFd.fd < 0)
        return false;

    // Non-blocking: a channel whose queue is full counts as no answer rather than a hang.
    if (::connect (socketFd.fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
        return false;

    // Waits for the acknowledgement byte, at most timeoutMs.
    pollfd waiting { socketFd.fd, POLLIN, 0 };

    if (::poll (&waiting, 1, timeoutMs) <= 0)
        return false;

    char answer = 0;
    // recv gives 0 when the listener closed the connection without answering, as it does for
    // another user.
    return ::recv (socketFd.fd, &answer, 1, 0) == 1 && answer == acknowledgement;
}

bool SingleInstance::startListening (std::function<void()> onAnotherInstance)
{
    // A previous listener is torn down first, removing its own socket before the new one is bound.
    stopListening();

    const auto socketFile = getSocketFile (name);
    sockaddr_un address;

    if (! fillAddress (socketFile, address))
        return false;

    // This socket may block: the listener calls accept only after poll has reported a connection
    // waiting.
    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (fd < 0)
        return false;

    // The caller holds the single-instance lock, so a socket already there was left by an
    // instance that has died.
    ::unlink (address.sun_path);

    struct stat info {};

    // The identity read by lstat is what the Listener's destructor later compares before removing
    // the socket.
    if (::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0
        || ::chmod (address.sun_path, 0600) != 0
        || ::listen (fd, 8) != 0
        || ::lstat (address.sun_path, &info) != 0)
    {
        ::close (fd);
        return false;
    }

    // From here the Listener owns fd and closes it.
    listener = std::make_unique<Listener> (fd, socketFile, info.st_dev, info.st_ino, std::move (onAnotherInstance));
    return true;
}

void SingleInstance::stopListening()
{
    listener.reset();
}

bool SingleInstance::isListening() const noexcept
{
    return listener != nullptr;
}
