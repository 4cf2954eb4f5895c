#pragma once

#include <juce_core/juce_core.h>

namespace kestrum::platform
{
// The temporary file a replacing write goes through: hidden (leading "."), in the target's folder,
// ending in ".tmp", with a random part so that two writers never share one.
juce::File hiddenTemporaryFor (const juce::File& target);

// Writes the bytes to a new hidden temporary file beside target and renames it over target only
// when every byte reached the disk: each short write is continued, and the file is synced, closed
// and measured before the rename. The folder is synced after the rename. On any failure the old
// target stays as it was and the temporary file is removed. A symbolic link at target is replaced,
// not followed; a folder at target is never replaced. An existing target's permissions are kept
// where the file system allows it, and never widened where it does not.
// errorNumber, when given, receives the error number of the failing call (0 on success, and when
// the failure left none).
bool replaceFileVerified (const juce::File& target, const void* data, size_t numBytes, int* errorNumber = nullptr);
} // namespace kestrum::platform
