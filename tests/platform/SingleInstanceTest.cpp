/*
 * Checks SingleInstance, which lets a second start of the program reach a running one through a
 * Unix socket file named instance inside a per-user channel folder. Each test runs in a scratch
 * home, with XDG_RUNTIME_DIR and TMPDIR pointed at its own runtime and tmp folders, so changing
 * those folders' modes steers which channel folder is chosen. The running side passes a callback
 * to startListening, and knocks sent by notifyRunningInstance or handOver arrive as calls to it.
 * Tests see those calls only by pumping messages with pumpMessagesUntil or pumpMessagesFor.
 * claim() tells whether this object holds the single-instance lock.
 */
#include "platform/SingleInstance.h"
#include "support/MessagePump.h"
#include "support/ScopedVariable.h"
#include "support/TempHome.h"

#include <cstdlib>
#include <thread>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

namespace
{
    // Returns false rather than asserting, so each caller decides whether a failed chmod ends the
    // test.
    bool setMode (const juce::File& f, mode_t mode)
    {
        return ::chmod (f.getFullPathName().toRawUTF8(), mode) == 0;
    }
}

class SingleInstanceTest : public TempHomeTest
{
protected:
    // Members are initialised in declaration order: the folders first, so their paths exist before
    // the ScopedVariables set the environment to them. The runtime folder starts closed to others
    // (0700), and tmp is open like a shared temp folder (0777).
    SingleInstanceTest()
        : runtimeFolder (makeFolder ("runtime", 0700)),
          tempFolder (makeFolder ("tmp", 0777)),
          runtime ("XDG_RUNTIME_DIR", runtimeFolder.getFullPathName()),
          temp ("TMPDIR", tempFolder.getFullPathName())
    {
    }

    // chmod runs after creation because the mode given by directory creation is masked by the
    // umask.
    juce::File makeFolder (const char* name, mode_t mode)
    {
        const auto f = scratch().getChildFile (name);
        f.createDirectory();
        setMode (f, mode);
        return f;
    }

    // The channel folder is runtimeFolder/name, or tempFolder/name-uid as the fallback.
    const juce::String name { "nuvaro-test" };
    juce::File runtimeFolder, tempFolder;
    ScopedVariable runtime, temp;
};

TEST_F (SingleInstanceTest, ASecondStartReachesTheRunningInstanceOnTheMessageThread)
{
    // With a 0700 runtime folder, the channel folder sits directly inside it.
    EXPECT_EQ (SingleInstance::getChannelFolder (name), runtimeFolder.getChildFile (name));

    SingleInstance running (name);
    int knocks = 0;
    bool onMessageThread = false;

    ASSERT_TRUE (running.startListening ([&]
    {
        ++knocks;
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    }));

    // By now startListening has created the channel folder with access for its owner only.
    struct stat info {};
    ASSERT_EQ (::stat (runtimeFolder.getChildFile (name).getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);

    // The callback runs later, on the message thread, so the count is checked only while messages
    // are pumped.
    EXPECT_TRUE (SingleInstance::notifyRunningInstance (name));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return knocks == 1; }, patientMs));
    EXPECT_TRUE (onMessageThread);

    // A second knock arrives too, so listening goes on after each knock.
    EXPECT_TRUE (SingleInstance::notifyRunningInstance (name));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return knocks == 2; }, patientMs));
}

TEST_F (SingleInstanceTest, WithoutAListenerNobodyAnswers)
{
    // No listener exists yet, so the call gives up after 500 ms and returns false.
    EXPECT_FALSE (SingleInstance::notifyRunningInstance (name, 500));

    // A socket left behind by an instance that died answers nothing, and the next instance
    // takes its place.
    const auto socketFile = SingleInstance::getChannelFolder (name).getChildFile ("instance");
    {
        // bind creates the socket file; closing without listen or unlink leaves a path that nobody
        // accepts on, as a dead instance would.
        const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strcpy (address.sun_path, socketFile.getFullPathName().toRawUTF8());
        ASSERT_EQ (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
        ::close (fd);
    }

    ASSERT_TRUE (socketFile.exists());
    // connect to the leftover file fails, so the knock still returns false.
    EXPECT_FALSE (SingleInstance::notifyRunningInstance (name, 500));

    // startListening has to take over the leftover path rather than fail on it.
    SingleInstance next (name);
    int knocks = 0;
    ASSERT_TRUE (next.startListening ([&] { ++knocks; }));
    EXPECT_TRUE (SingleInstance::notifyRunningInstance (name));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return knocks == 1; }, patientMs));
}

TEST_F (SingleInstanceTest, StoppingRemovesTheSocketAndDropsKnocksOnTheirWay)
{
    int knocks = 0;
    {
        SingleInstance running (name);
        ASSERT_TRUE (running.startListening ([&] { ++knocks; }));
        // The knock is sent, and listening stops before any message is pumped.
        EXPECT_TRUE (SingleInstance::notifyRunningInstance (name));
        running.stopListening();
        EXPECT_FALSE (running.isListening());
    }

    // Pumping after the SingleInstance is gone; the count staying at 0 shows the pending knock was
    // dropped.
    pumpMessagesFor (200);
    EXPECT_EQ (knocks, 0);
    // The socket file was removed on stop, so later starts find no leftover.
    EXPECT_FALSE (SingleInstance::getChannelFolder (name).getChildFile ("instance").exists());
    EXPECT_FALSE (SingleInstance::notifyRunningInstance (name, 500));
}

TEST_F (SingleInstanceTest, OnlyAFolderClosedToOthersIsUsed)
{
    // A runtime folder open to others is not used; the per-user temp folder takes its place.
    ASSERT_TRUE (setMode (runtimeFolder, 0755));
    // The fallback is the name, a hyphen and the numeric user id, inside TMPDIR.
    const auto fallback = tempFolder.getChildFile (name + "-" + juce::String ((juce::int64) ::getuid()));
    EXPECT_EQ (SingleInstance::getChannelFolder (name), fallback);

    // A channel folder that someone opened up, or a link in its place, is refused.
    ASSERT_TRUE (setMode (fallback, 0777));
    // An empty File means no usable folder, and then both listening and knocking fail.
    EXPECT_EQ (SingleInstance::getChannelFolder (name), juce::File());

    SingleInstance refused (name);
    EXPECT_FALSE (refused.startListening ([] {}));
    EXPECT_FALSE (SingleInstance::notifyRunningInstance (name, 200));

    ASSERT_TRUE (fallback.deleteRecursively());
    const auto elsewhere = scratch().getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    ASSERT_TRUE (setMode (elsewhere, 0700));
    // A symbolic link is refused even though its target is closed to others.
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), fallback.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (SingleInstance::getChannelFolder (name), juce::File());
}

TEST_F (SingleInstanceTest, AnotherUserIsNotAnswered)
{
    // Switching to another user id needs root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to knock as another user";

    SingleInstance running (name);
    int knocks = 0;
    ASSERT_TRUE (running.startListening ([&] { ++knocks; }));

    // Open the way to the socket on purpose, so that only the credential check stands.
    const auto folder = SingleInstance::getChannelFolder (name);
    // 0711 lets others pass through a folder without listing it, which is enough to reach the
    // socket by its full path.
    ASSERT_TRUE (setMode (runtimeFolder, 0711));
    ASSERT_TRUE (setMode (folder, 0711));
    ASSERT_TRUE (setMode (folder.getChildFile ("instance"), 0777));

    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strcpy (address.sun_path, folder.getChildFile ("instance").getFullPathName().toRawUTF8());

    // The child reports through its exit code, and the parent reads that code through waitpid.
    const pid_t child = ::fork();

    if (child == 0)
    {
        // Only async-signal-safe calls from here on: the parent has threads.
        if (::setgid (65534) != 0 || ::setuid (65534) != 0)
            ::_exit (3);

        const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);

        if (::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
            ::_exit (4);

        // Any byte within one second counts as an answer.
        pollfd waiting { fd, POLLIN, 0 };
        char answer = 0;
        // poll comes first so that recv cannot block when nothing is sent; recv returning 0 on a
        // closed connection counts as no answer.
        const bool answered = ::poll (&waiting, 1, 1000) > 0 && ::recv (fd, &answer, 1, 0) == 1;
        ::_exit (answered ? 1 : 0);
    }

    ASSERT_GT (child, 0);
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status));
    // The codes match the child's _exit calls above.
    EXPECT_EQ (WEXITSTATUS (status), 0) << "1: answered, 3: could not change user, 4: could not connect";

    // A knock from the child would have reached the callback by now if it had been let through.
    pumpMessagesFor (200);
    EXPECT_EQ (knocks, 0);

    // The same user still gets through, once the folders are closed again.
    ASSERT_TRUE (setMode (runtimeFolder, 0700));
    ASSERT_TRUE (setMode (folder, 0700));
    EXPECT_TRUE (SingleInstance::notifyRunningInstance (name));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return knocks == 1; }, patientMs));
}

TEST_F (SingleInstanceTest, OneInstanceHoldsTheLockAndASecondStartIsHandedOver)
{
    // Held in a unique_ptr so the holder can be destroyed partway through the test, releasing the
    // lock.
    auto first = std::make_unique<SingleInstance> (name);
    ASSERT_EQ (first->claim(), SingleInstance::Claim::acquired);

    SingleInstance second (name);
    // The lock held by first is seen from another object in the same process.
    EXPECT_EQ (second.claim(), SingleInstance::Claim::heldElsewhere);

    // The running one may still be starting: the knock is tried again until it listens.
    int knocks = 0;
    // Listening starts only after 300 ms, so handOver's first knocks find no listener and have to
    // be retried.
    std::thread late ([&]
    {
        juce::Thread::sleep (300);
        first->startListening ([&] { ++knocks; });
    });

    // handOver keeps knocking for up to 5000 ms and returns true once one knock gets through.
    EXPECT_TRUE (SingleInstance::handOver (name, 5000));
    // Joined before first.reset() below, because the thread uses first.
    late.join();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return knocks == 1; }, patientMs));

    // Destroying the holder releases its lock and stops its listener, so handOver now fails and
    // second can take the lock.
    first.reset();
    EXPECT_FALSE (SingleInstance::handOver (name, 300));
    EXPECT_EQ (second.claim(), SingleInstance::Claim::acquired);

    // Without a safe folder there is no lock to take.
    SingleInstance third (name);
    // Neither folder qualifies: the runtime folder is open to others, and the fallback gives its
    // group access (0770).
    ASSERT_TRUE (setMode (runtimeFolder, 0755));
    ASSERT_TRUE (tempFolder.getChildFile (name + "-" + juce::String ((juce::int64) ::getuid())).createDirectory());
    ASSERT_TRUE (setMode (tempFolder.getChildFile (name + "-" + juce::String ((juce::int64) ::getuid())), 0770));
    EXPECT_EQ (third.claim(), SingleInstance::Claim::unavailable);
}
