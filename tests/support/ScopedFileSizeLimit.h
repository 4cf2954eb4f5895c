#pragma once

#include <csignal>
#include <sys/resource.h>

namespace kestrum::test
{
// Lets no file of this process grow beyond maxBytes while the object lives: a write that crosses
// the limit is cut short and the next one fails (EFBIG), as on a disk that fills up mid-write.
// The signal such a write raises is ignored meanwhile.
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t maxBytes)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        active = ::getrlimit (RLIMIT_FSIZE, &previous) == 0;
        if (active)
        {
            auto limited = previous;
            limited.rlim_cur = maxBytes;
            active = ::setrlimit (RLIMIT_FSIZE, &limited) == 0;
        }
    }

    ~ScopedFileSizeLimit()
    {
        if (active)
            ::setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    bool isActive() const noexcept { return active; }

    ScopedFileSizeLimit (const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator= (const ScopedFileSizeLimit&) = delete;

private:
    struct rlimit previous {};
    void (*previousHandler) (int) = SIG_DFL;
    bool active = false;
};
} // namespace kestrum::test
