#pragma once

#include <string>
#include <sys/mount.h>

namespace kestrum::test
{
// Puts an existing folder on a read-only disk of its own for the life of the object: the folder is
// bind-mounted onto itself and the mount made read-only, as a disk remounted read-only is. Every
// write below it then fails with EROFS, also for root. Mounting needs root; isActive() tells
// whether it worked, so a test can skip where it did not.
class ScopedReadOnlyMount
{
public:
    explicit ScopedReadOnlyMount (const std::string& folder) : path (folder)
    {
        if (::mount (path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return;
        mounted = true;
        active = ::mount (nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }

    ~ScopedReadOnlyMount()
    {
        if (mounted)
            ::umount2 (path.c_str(), MNT_DETACH);
    }

    bool isActive() const noexcept { return active; }

    ScopedReadOnlyMount (const ScopedReadOnlyMount&) = delete;
    ScopedReadOnlyMount& operator= (const ScopedReadOnlyMount&) = delete;

private:
    std::string path;
    bool mounted = false, active = false;
};
} // namespace kestrum::test
