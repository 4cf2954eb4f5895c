#pragma once

#include "platform/WriteFailureReason.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

namespace juce::kestrum_standalone
{
using SharedWriteFailure = std::shared_ptr<std::atomic<kestrum::platform::WriteFailure>>;

// Passes everything to the stream it owns and remembers the first failed write or flush, with its
// reason, in a flag shared with its owner. The WAV writers behind a threaded writer drop their
// write results; this is how a take learns that the disk refused its data, even after the writer
// (and this stream) are gone. onFirstFailure runs once, on the thread that wrote.
class FailureTrackingOutputStream final : public OutputStream
{
public:
    FailureTrackingOutputStream (std::unique_ptr<OutputStream> destination, const File& folder,
                                 SharedWriteFailure failure, std::function<void()> onFirstFailure = {});
    ~FailureTrackingOutputStream() override;

    // A buffered file stream on the file; null when the file cannot be opened.
    static std::unique_ptr<OutputStream> openFile (const File& file, size_t bufferSize);

    void flush() override;
    bool setPosition (int64 newPosition) override;
    int64 getPosition() override { return destination->getPosition(); }
    bool write (const void* data, size_t numBytes) override;

private:
    bool check (bool ok);

    std::unique_ptr<OutputStream> destination;
    File folder;
    SharedWriteFailure failure;
    std::function<void()> onFirstFailure;
};
} // namespace juce::kestrum_standalone
