/*
 * Wraps an owned output stream so that each write, seek and flush passes through check. check
 * turns the first failure into a record in an atomic flag shared with the owner, with a reason
 * classified from errno and the folder. errno is zeroed before each forwarded call so that a stale
 * value from earlier is never blamed.
 */
#include "FailureTrackingOutputStream.h"

#include <cerrno>

namespace juce::kestrum_standalone
{
FailureTrackingOutputStream::FailureTrackingOutputStream (std::unique_ptr<OutputStream> d, const File& f,
                                                          SharedWriteFailure flag, std::function<void()> callback)
    : destination (std::move (d)), folder (f), failure (std::move (flag)), onFirstFailure (std::move (callback))
{
    jassert (destination != nullptr);
}

FailureTrackingOutputStream::~FailureTrackingOutputStream()
{
    // Data still buffered when the stream dies is pushed out here, so a failure at that point is
    // still recorded.
    flush();
}

std::unique_ptr<OutputStream> FailureTrackingOutputStream::openFile (const File& file, size_t bufferSize)
{
    auto stream = std::make_unique<FileOutputStream> (file, bufferSize);
    // Callers get null when the file cannot be opened and must test for it before wrapping.
    if (! stream->openedOk())
        return {};
    return stream;
}

bool FailureTrackingOutputStream::check (bool ok)
{
    const auto error = errno; // before anything else can change it

    // A file stream's flush reports only through its status.
    if (auto* file = dynamic_cast<FileOutputStream*> (destination.get()); file != nullptr && file->getStatus().failed())
        ok = false;
    // With no shared flag the result is returned unchanged and no reason is kept.
    if (ok || failure == nullptr)
        return ok;

    using kestrum::platform::WriteFailure;
    auto expected = WriteFailure::none;
    // The exchange from none succeeds only for the first failure across all streams sharing the
    // flag. Later ones keep the first reason and do not run the callback again, but still return
    // false.
    if (failure->compare_exchange_strong (expected, kestrum::platform::classifyWriteFailure (error, folder))
        && onFirstFailure)
        onFirstFailure();
    return false;
}

void FailureTrackingOutputStream::flush()
{
    errno = 0;
    destination->flush();
    // flush reports nothing, so check starts from true and relies on the file stream's status.
    check (true);
}

bool FailureTrackingOutputStream::setPosition (int64 newPosition)
{
    errno = 0;
    return check (destination->setPosition (newPosition));
}

bool FailureTrackingOutputStream::write (const void* data, size_t numBytes)
{
    errno = 0;
    return check (destination->write (data, numBytes));
}
} // namespace juce::kestrum_standalone
