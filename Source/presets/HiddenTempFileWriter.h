#pragma once

#include <juce_core/juce_core.h>

namespace kestrum::presets
{
// The temporary file a write goes through: hidden (leading "."), in the target's folder, and not
// ending in ".orv", so a crash mid-write never leaves something that lists as a preset.
juce::File makeHiddenTemporaryFor (const juce::File& target);

// Writes the bytes to a hidden temporary file next to target and renames it over target in one
// step, only once all of them were written (platform::replaceFileVerified). The target's folder
// must already exist. False on any failure; the temporary file is then removed. An existing
// target is never half-written or cut short, and a folder in the target's place is never
// replaced. errorNumber, when given, receives the error number the failing call left (0 when
// none is known).
bool writeThroughHiddenTemporary (const juce::File& target, const void* data, size_t numBytes, int* errorNumber = nullptr);
} // namespace kestrum::presets

namespace kestrum::presets
{
// Saves preset text as preset files are written: UTF-8 without byte-order mark, every carriage
// return removed, through a hidden temporary file. True when the target then is a file of at
// least one byte. errorNumber as for writeThroughHiddenTemporary.
bool writePresetTextFile (const juce::File& target, const juce::String& text, int* errorNumber = nullptr);
} // namespace kestrum::presets
