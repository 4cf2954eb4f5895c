/*
 * Checks the settings text before MemoryBlock::fromBase64Encoding sees it: the prefix before the
 * dot must be a nonzero decimal count within maxStoredStateBytes, and the payload must use only
 * the alphabet and have exactly the length that count needs.
 */
#include "StoredStateText.h"

namespace juce::kestrum_standalone
{
std::optional<MemoryBlock> decodeStoredState (const String& text)
{
    const auto dot = text.indexOfChar ('.');
    // A dot at index 0 leaves no count, and more than 12 characters before it is refused before
    // any number is parsed.
    if (dot <= 0 || dot > 12)
        return std::nullopt;

    const auto countText = text.substring (0, dot);
    if (! countText.containsOnly ("0123456789"))
        return std::nullopt;

    const auto count = (size_t) countText.getLargeIntValue();
    if (count == 0 || count > maxStoredStateBytes)
        return std::nullopt;

    // JUCE's own encoding alphabet.
    static const String alphabet (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+");
    const auto payload = text.substring (dot + 1);
    if (! payload.containsOnly (alphabet))
        return std::nullopt;

    // Six bits per character, rounded up: 10 bytes are 80 bits, so (80 + 5) / 6 gives 14
    // characters.
    const auto expectedChars = (count * 8 + 5) / 6;
    if ((size_t) payload.length() != expectedChars)
        return std::nullopt;

    MemoryBlock block;
    // The decoder takes the whole text, count prefix included.
    if (! block.fromBase64Encoding (text) || block.getSize() != count)
        return std::nullopt;
    return block;
}
} // namespace juce::kestrum_standalone
