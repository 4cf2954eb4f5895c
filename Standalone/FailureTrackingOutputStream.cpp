#include "FailureTrackingOutputStream.h"

namespace juce::kestrum_standalone
{
FailureTrackingOutputStream::FailureTrackingOutputStream (const File& file, size_t bufferSize,
                                                          std::shared_ptr<std::atomic<bool>> failedFlag)
    : stream (file, bufferSize), failed (std::move (failedFlag))
{
}

FailureTrackingOutputStream::~FailureTrackingOutputStream()
{
    if (stream.openedOk())
        flush();
}

void FailureTrackingOutputStream::check (bool ok)
{
    if ((! ok || stream.getStatus().failed()) && failed != nullptr)
        failed->store (true);
}

void FailureTrackingOutputStream::flush()
{
    stream.flush();
    check (true);
}

bool FailureTrackingOutputStream::setPosition (int64 newPosition)
{
    const auto ok = stream.setPosition (newPosition);
    check (ok);
    return ok;
}

bool FailureTrackingOutputStream::write (const void* data, size_t numBytes)
{
    const auto ok = stream.write (data, numBytes);
    check (ok);
    return ok;
}
} // namespace juce::kestrum_standalone
