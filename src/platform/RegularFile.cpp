#include "platform/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

std::optional<juce::String> RegularFile::readText (const juce::File& file, size_t maxBytes)
{
    const auto bytes = readBytes (file, maxBytes);

    if (! bytes.has_value())
        return {};

    return juce::String::createStringFromData (bytes->data(), (int) bytes->size());
}

std::optional<std::string> RegularFile::readBytes (const juce::File& file, size_t maxBytes)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return {};

    // Non-blocking: opening a FIFO for reading would otherwise wait for a writer. The type is
    // then checked on the open descriptor, so nothing can be swapped in between.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

    if (fd < 0)
        return {};

    std::optional<std::string> content;
    struct stat info {};

    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && (juce::uint64) info.st_size <= (juce::uint64) maxBytes)
    {
        // One byte more than allowed tells a file that grew since the check.
        std::vector<char> bytes (maxBytes + 1);
        size_t used = 0;
        bool failed = false;

        while (used < bytes.size())
        {
            const auto got = ::read (fd, bytes.data() + used, bytes.size() - used);

            if (got == 0)
                break;

            if (got < 0)
            {
                if (errno == EINTR)
                    continue;

                failed = true;
                break;
            }

            used += (size_t) got;
        }

        if (! failed && used <= maxBytes)
            content = std::string (bytes.data(), used);
    }

    ::close (fd);
    return content;
}
