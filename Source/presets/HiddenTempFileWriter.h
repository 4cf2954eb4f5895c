#pragma once

#include <juce_core/juce_core.h>

namespace kestrum::presets
{
// Saves preset text as preset files are written: UTF-8 without byte-order mark, every carriage
// return removed, through a hidden temporary file that replaces target only once it was written
// whole (platform::replaceFileVerified; its name never ends in ".orv", so a crash mid-write leaves
// nothing that lists as a preset). False for empty text and on any failure; errorNumber, when
// given, receives the error number the failing call left (0 when none is known).
bool writePresetTextFile (const juce::File& target, const juce::String& text, int* errorNumber = nullptr);
} // namespace kestrum::presets
