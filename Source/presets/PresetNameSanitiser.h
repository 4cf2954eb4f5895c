#pragma once

#include <juce_core/juce_core.h>

namespace Orvane::presets
{
// At most this many characters, and this many bytes of UTF-8, so the file name with its extension
// and the hidden temporary file written beside it stay within a 255-byte file-name limit.
inline constexpr int maxPresetNameCharacters = 64;
inline constexpr int maxPresetNameBytes = 200;

// Turns what the user typed into a safe user-preset file name: separators, wildcards, control
// characters (DEL included), bidirectional override and isolate marks and white space become
// single spaces, trailing dots and spaces go, a typed ".orv" is
// dropped. Empty when the name cannot be used: nothing left, a reserved device name, or a name
// the preset id rules would refuse (such as one containing "..").
juce::String sanitisePresetName (const juce::String& name);

// Why sanitisePresetName refuses what the user typed, as the "Invalid Name" message says it:
// "Enter a preset name to continue." when nothing was typed, else the rule the name breaks.
juce::String describeRefusedPresetName (const juce::String& name);
} // namespace Orvane::presets
