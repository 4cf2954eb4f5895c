#pragma once

#include <juce_core/juce_core.h>

namespace kestrum::platform
{
// An exclusive lock between processes on a lock file, waited for no longer than the caller allows.
// The lock belongs to this object's own open file (not to the whole process), so it also keeps
// two owners within one process apart, and it is released when the object goes.
class BoundedFileLock
{
public:
    // Creates the lock file when it is missing (readable by its owner only) and tries to lock it
    // until maxWaitMs have passed. A path that is not a regular file is never locked.
    BoundedFileLock (const juce::File& lockFile, int maxWaitMs);
    ~BoundedFileLock();

    bool isLocked() const noexcept { return fd >= 0; }
    // Why it is not locked: EWOULDBLOCK when another owner held the lock for the whole wait, else
    // the error of the failed call (ENOENT, EACCES, ...); 0 when locked.
    int getFailure() const noexcept { return failure; }

    BoundedFileLock (const BoundedFileLock&) = delete;
    BoundedFileLock& operator= (const BoundedFileLock&) = delete;

private:
    int fd = -1;
    int failure = 0;
};
} // namespace kestrum::platform
