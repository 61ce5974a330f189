/*
 * Holds a read-only descriptor on a file, so the file can be compared with a path by device and
 * inode and copied out after its name is gone.
 */
#include "platform/HeldFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

HeldFile::HeldFile (const juce::File& path)
    : fd (::open (path.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC))
{
}

HeldFile::~HeldFile()
{
    if (fd >= 0)
        ::close (fd);
}

bool HeldFile::isNamedBy (const juce::File& path) const
{
    struct stat held {}, named {};

    // The same device and inode means the same file; a path that now names a replacement, or
    // nothing, fails the stat or the comparison.
    return fd >= 0
        && ::fstat (fd, &held) == 0
        && ::stat (path.getFullPathName().toRawUTF8(), &named) == 0
        && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

bool HeldFile::copyTo (const juce::File& path, juce::int64 numBytes) const
{
    if (fd < 0)
        return false;

    const auto name = path.getFullPathName();
    // O_EXCL makes the copy fail rather than overwrite anything already at path.
    const int out = ::open (name.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

    if (out < 0)
        return false;

    std::vector<char> buffer (1 << 20);
    juce::int64 done = 0;

    while (done < numBytes)
    {
        // pread reads at an explicit offset, so the descriptor's own position is never used or
        // moved.
        const auto got = ::pread (fd, buffer.data(), (size_t) juce::jmin ((juce::int64) buffer.size(), numBytes - done), (off_t) done);

        if (got < 0 && errno == EINTR)
            continue;

        // End of file or an error before numBytes stops the loop, and the copy then counts as
        // failed.
        if (got <= 0)
            break;

        juce::int64 written = 0;

        while (written < got)
        {
            const auto put = ::write (out, buffer.data() + written, (size_t) (got - written));

            if (put < 0 && errno == EINTR)
                continue;

            if (put <= 0)
                break;

            written += put;
        }

        if (written < got)
            break;

        done += got;
    }

    const bool ok = ::close (out) == 0 && done == numBytes;

    if (! ok)
        ::unlink (name.toRawUTF8());

    return ok;
}
