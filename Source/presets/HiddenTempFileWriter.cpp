#include "HiddenTempFileWriter.h"

#include "platform/VerifiedFileWrite.h"

namespace kestrum::presets
{
juce::File makeHiddenTemporaryFor (const juce::File& target)
{
    return platform::hiddenTemporaryFor (target);
}

bool writeThroughHiddenTemporary (const juce::File& target, const void* data, size_t numBytes, int* errorNumber)
{
    return platform::replaceFileVerified (target, data, numBytes, errorNumber);
}
} // namespace kestrum::presets

namespace kestrum::presets
{
bool writePresetTextFile (const juce::File& target, const juce::String& text, int* errorNumber)
{
    const auto bytes = text.removeCharacters ("\r").toStdString();
    if (errorNumber != nullptr)
        *errorNumber = 0;
    if (bytes.empty() || ! writeThroughHiddenTemporary (target, bytes.data(), bytes.size(), errorNumber))
        return false;
    return target.existsAsFile() && target.getSize() >= 1;
}
} // namespace kestrum::presets
