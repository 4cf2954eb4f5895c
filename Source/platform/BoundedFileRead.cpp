/*
 * Opens without blocking, then checks type and size on the descriptor before allocating. The
 * refusal is set before each stage, so every early return leaves the reason of the stage that
 * failed. The file is read in a loop, and one byte past the measured end must be absent.
 */
#include "BoundedFileRead.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrum::platform
{
namespace
{
// Closes the descriptor on every return path.
struct ScopedFd
{
    explicit ScopedFd (int f) noexcept : fd (f) {}
    ~ScopedFd() { if (fd >= 0) ::close (fd); }
    ScopedFd (const ScopedFd&) = delete;
    ScopedFd& operator= (const ScopedFd&) = delete;
    int fd;
};
} // namespace

std::optional<juce::MemoryBlock> readWholeRegularFile (const juce::File& file, juce::int64 maxBytes)
{
    // Callers that need no reason get a throwaway refusal.
    FileReadRefusal refusal;
    return readWholeRegularFile (file, maxBytes, refusal);
}

std::optional<juce::MemoryBlock> readWholeRegularFile (const juce::File& file, juce::int64 maxBytes, FileReadRefusal& refusal)
{
    refusal = FileReadRefusal::unopenable;
    const auto path = file.getFullPathName();
    if (path.isEmpty() || maxBytes <= 0)
        return std::nullopt;

    ScopedFd in (::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (in.fd < 0)
        return std::nullopt;

    refusal = FileReadRefusal::notRegular;
    struct stat info {};
    if (::fstat (in.fd, &info) != 0 || ! S_ISREG (info.st_mode))
        return std::nullopt;

    const auto size = static_cast<juce::int64> (info.st_size);
    // With maxBytes 1000, size 0 gives empty and size 1001 gives tooLarge, before any byte is
    // read.
    refusal = size <= 0 ? FileReadRefusal::empty : FileReadRefusal::tooLarge;
    if (size <= 0 || size > maxBytes)
        return std::nullopt;

    refusal = FileReadRefusal::readFailed;

    juce::MemoryBlock data ((size_t) size, false);
    auto* dest = static_cast<char*> (data.getData());
    juce::int64 done = 0;
    while (done < size)
    {
        // Short reads continue from where they stopped; EINTR retries. A read of 0 before the
        // measured size means the file shrank.
        const auto got = ::read (in.fd, dest + done, (size_t) (size - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt; // shrank or failed
        done += got;
    }

    // A file that grew while we read it is not the file we measured.
    char extra = 0;
    // Any byte beyond the measured size means the file grew.
    if (::read (in.fd, &extra, 1) > 0)
        return std::nullopt;

    refusal = FileReadRefusal::none;
    return data;
}
} // namespace kestrum::platform
