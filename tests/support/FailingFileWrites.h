#pragma once

namespace kestrum::test
{
// While one of these lives, the first writesThatLand write() calls to the file at path land and
// every later one fails with EIO, as on a disk that dies part-way through an update. Writes to
// other files go through. The test executable interposes write() to feed it, outside sanitizer
// builds, which own write() themselves.
class ScopedFailingFileWrites
{
public:
    ScopedFailingFileWrites (const char* path, int writesThatLand) noexcept;
    ~ScopedFailingFileWrites() noexcept;

    ScopedFailingFileWrites (const ScopedFailingFileWrites&) = delete;
    ScopedFailingFileWrites& operator= (const ScopedFailingFileWrites&) = delete;

    // The write() calls made to the file so far, failed or not.
    int writesTried() const noexcept;

    // True when write() is interposed (not in sanitizer builds) and the file could be found.
    bool isActive() const noexcept;
};
} // namespace kestrum::test
