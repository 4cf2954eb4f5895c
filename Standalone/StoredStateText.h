#pragma once

#include "presets/SavedDocumentBounds.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace juce::kestrum_standalone
{
// Decodes the processor state kept in the settings file as MemoryBlock::toBase64Encoding text
// (decimal byte count, ".", six bits per character). The settings file is outside input: a count
// that is negative, absurdly large or disagrees with the characters that follow, or a character
// outside the alphabet, makes the value unusable (nothing), instead of a huge allocation or a write
// past the block that JUCE's decoder would attempt.
std::optional<MemoryBlock> decodeStoredState (const String& text);

// Largest state accepted from the settings file.
inline constexpr size_t maxStoredStateBytes = 64u * 1024u * 1024u;
static_assert ((std::int64_t) maxStoredStateBytes >= kestrum::presets::maxStateChunkBytes, "every state the processor writes");
} // namespace juce::kestrum_standalone
