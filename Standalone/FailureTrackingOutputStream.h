#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace juce::kestrum_standalone
{
// A buffered file stream that remembers any failed write or flush in a flag shared with its owner.
// The WAV writers behind a threaded writer drop their write results; this is how a take learns that
// the disk refused its data, even after the writer (and this stream) are gone.
class FailureTrackingOutputStream final : public OutputStream
{
public:
    FailureTrackingOutputStream (const File& file, size_t bufferSize, std::shared_ptr<std::atomic<bool>> failedFlag);
    ~FailureTrackingOutputStream() override;

    bool openedOk() const { return stream.openedOk(); }

    void flush() override;
    bool setPosition (int64 newPosition) override;
    int64 getPosition() override { return stream.getPosition(); }
    bool write (const void* data, size_t numBytes) override;

private:
    void check (bool ok);

    FileOutputStream stream;
    std::shared_ptr<std::atomic<bool>> failed;
};
} // namespace juce::kestrum_standalone
