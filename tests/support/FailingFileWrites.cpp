/*
 * Backs ScopedFailingFileWrites. The constructor records the target file's device and inode and
 * then arms a shared flag. The interposed write() compares each descriptor's fstat identity with
 * them, lets the first `landing` target writes through, and fails later ones with EIO. In
 * sanitizer builds write() is not defined here and nothing is armed.
 */
#include "FailingFileWrites.h"

#include <atomic>
#include <cerrno>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
// Atomic: threads of other tests may still write while one test arms it.
std::atomic<bool> armed { false };
std::atomic<int> landing { 0 };
std::atomic<int> tried { 0 };
} // namespace

#ifndef KESTRUM_SANITIZE
namespace
{
dev_t targetDevice = 0;
ino_t targetInode = 0;

// Matching on device and inode catches the file through any descriptor or path that reaches it.
bool isTarget (int fd) noexcept
{
    struct stat info {};
    return armed && ::fstat (fd, &info) == 0 && info.st_dev == targetDevice && info.st_ino == targetInode;
}
} // namespace

extern "C" ssize_t write (int fd, const void* data, size_t size)
{
    // Only target writes advance tried: with landing 2, calls 0 and 1 land and the third fails.
    if (isTarget (fd) && tried++ >= landing)
    {
        errno = EIO;
        return -1;
    }
    // The raw syscall, because calling write() here would recurse into this function.
    return (ssize_t) ::syscall (SYS_write, fd, data, size);
}
#endif

namespace kestrum::test
{
ScopedFailingFileWrites::ScopedFailingFileWrites (const char* path, int writesThatLand) noexcept
{
    tried = 0;
    landing = writesThatLand;
#ifndef KESTRUM_SANITIZE
    struct stat info {};
    const auto found = ::stat (path, &info) == 0;
    targetDevice = info.st_dev;
    targetInode = info.st_ino;
    // Arming follows the stored identity; a failed stat leaves it disarmed.
    armed = found;
#else
    (void) path;
#endif
}

ScopedFailingFileWrites::~ScopedFailingFileWrites() noexcept { armed = false; }

int ScopedFailingFileWrites::writesTried() const noexcept { return tried; }

bool ScopedFailingFileWrites::isActive() const noexcept { return armed; }
} // namespace kestrum::test
