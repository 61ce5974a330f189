#pragma once

#include <csignal>
#include <sys/resource.h>

/** Limits the size of every file this process writes, as a full disk would, for as long as it
    lives; writes beyond the limit fail with EFBIG instead of raising SIGXFSZ.
*/
class FileSizeLimit final
{
public:
    explicit FileSizeLimit (rlim_t bytes)
    {
        oldHandler = std::signal (SIGXFSZ, SIG_IGN);
        getrlimit (RLIMIT_FSIZE, &saved);
        rlimit limited = saved;
        limited.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limited);
    }

    ~FileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, oldHandler);
    }

private:
    rlimit saved {};
    void (*oldHandler) (int) = nullptr;
};
