/*
 * Opens or creates the lock file, refuses anything but a regular file on the open descriptor, and
 * polls a non-blocking exclusive fcntl lock every 5 ms until the deadline. The descriptor is kept
 * while locked and closed by the destructor; failure records why locking did not happen.
 */
#include "BoundedFileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrum::platform
{
namespace
{
bool tryLock (int fd)
{
    // The zeroed start and length make the lock cover the whole file.
    struct flock request {};
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET;
#ifdef F_OFD_SETLK
    // Open-file-description locks: not dropped when some other descriptor of the file is closed.
    return ::fcntl (fd, F_OFD_SETLK, &request) == 0;
#else
    return ::fcntl (fd, F_SETLK, &request) == 0;
#endif
}
} // namespace

BoundedFileLock::BoundedFileLock (const juce::File& lockFile, int maxWaitMs)
{
    const auto path = lockFile.getFullPathName();
    failure = ENOENT;
    if (path.isEmpty())
        return;

    // O_NOFOLLOW refuses a final symbolic link; O_NONBLOCK keeps a FIFO at the path from hanging
    // the open.
    const int opened = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (opened < 0)
    {
        failure = errno;
        return;
    }

    struct stat info {};
    if (::fstat (opened, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        failure = EINVAL;
        ::close (opened);
        return;
    }

    // A negative wait counts as 0: a single try.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + juce::jmax (0, maxWaitMs);
    for (;;)
    {
        if (tryLock (opened))
        {
            fd = opened;
            failure = 0;
            return;
        }
        // A lock held elsewhere (EAGAIN, EACCES) or an interrupt retries until the deadline and
        // reports EWOULDBLOCK. Any other error stops at once with that error.
        failure = errno;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR)
            break;
        failure = EWOULDBLOCK;
        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            break;
        juce::Thread::sleep (5);
    }
    ::close (opened);
}

BoundedFileLock::~BoundedFileLock()
{
    if (fd >= 0)
        ::close (fd); // closing the description releases its lock
}
} // namespace kestrum::platform
