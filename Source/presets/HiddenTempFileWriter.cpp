/*
 * Writes preset text, carriage returns removed, through platform::replaceFileVerified; empty text
 * fails with nothing written.
 */
#include "HiddenTempFileWriter.h"

#include "platform/VerifiedFileWrite.h"

namespace kestrum::presets
{
bool writePresetTextFile (const juce::File& target, const juce::String& text, int* errorNumber)
{
    const auto bytes = text.removeCharacters ("\r").toStdString();
    // Cleared first, so refused empty text reports 0.
    if (errorNumber != nullptr)
        *errorNumber = 0;
    return ! bytes.empty() && platform::replaceFileVerified (target, bytes.data(), bytes.size(), errorNumber);
}
} // namespace kestrum::presets
