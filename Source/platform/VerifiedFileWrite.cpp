#include "VerifiedFileWrite.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrum::platform
{
namespace
{
// Returns 0 when all bytes were written, else the error number (EIO when a write made no progress
// without one).
int writeAll (int fd, const char* data, size_t numBytes)
{
    size_t done = 0;
    while (done < numBytes)
    {
        const auto got = ::write (fd, data + done, numBytes - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno != 0 ? errno : EIO;
        if (got == 0)
            return EIO;
        done += (size_t) got;
    }
    return 0;
}

// Creates temp (never an existing entry) and writes it; created tells whether it now exists.
int writeTemporary (const juce::File& temp, const juce::File& target, const void* data, size_t numBytes, bool& created)
{
    struct stat old {};
    const auto keepMode = ::stat (target.getFullPathName().toRawUTF8(), &old) == 0 && S_ISREG (old.st_mode);
    // Narrowed by the umask, as any new file, and never wider than the file it replaces: where the
    // chmod below is refused, the old file's readers are still the only ones.
    const mode_t mode = keepMode ? (old.st_mode & 0777) : 0666;

    const int fd = ::open (temp.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return errno;
    created = true;

    // Best effort: some file systems (FUSE, network and FAT-like mounts) refuse chmod, and the
    // save must still go on there.
    if (keepMode)
    {
        [[maybe_unused]] const auto modeKept = ::fchmod (fd, old.st_mode & 07777);
    }
    int error = writeAll (fd, static_cast<const char*> (data), numBytes);
    // The data must be on the disk before the name points at it.
    if (error == 0 && ::fsync (fd) != 0)
        error = errno;
    struct stat written {};
    if (error == 0 && (::fstat (fd, &written) != 0 || written.st_size != (off_t) numBytes))
        error = errno != 0 ? errno : EIO;
    if (::close (fd) != 0 && error == 0)
        error = errno;
    return error;
}

void syncFolder (const juce::File& folder)
{
    // Makes the rename itself durable. A failure leaves the new file in place all the same.
    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}
} // namespace

juce::File hiddenTemporaryFor (const juce::File& target)
{
    const auto suffix = juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
    return target.getSiblingFile ("." + target.getFileName() + "." + suffix + ".tmp");
}

bool replaceFileVerified (const juce::File& target, const void* data, size_t numBytes, int* errorNumber)
{
    int error = 0;
    const auto ok = [&]
    {
        if (target.getFullPathName().isEmpty() || (data == nullptr && numBytes > 0))
            return false;

        const auto temp = hiddenTemporaryFor (target);
        errno = 0;
        bool created = false;
        error = writeTemporary (temp, target, data, numBytes, created);

        // rename() replaces a file atomically and refuses to replace a folder.
        if (error == 0 && std::rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
            error = errno != 0 ? errno : EIO;

        if (error != 0)
        {
            if (created)
                ::unlink (temp.getFullPathName().toRawUTF8());
            return false;
        }
        syncFolder (target.getParentDirectory());
        return true;
    }();

    if (errorNumber != nullptr)
        *errorNumber = ok ? 0 : error;
    return ok;
}
} // namespace kestrum::platform
