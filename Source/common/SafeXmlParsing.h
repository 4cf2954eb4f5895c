#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Parsing of the XML that comes from outside (host state chunks, preset files, clean snapshots).
// The framework's parser recurses once per nesting level and expands document-type entities
// without bound, so a crafted document could exhaust the stack or memory. Our documents are
// shallow and never carry a document type, so anything else is refused before parsing.
namespace kestrum::state
{
inline constexpr int maxXmlNestingDepth = 64;

// The element of an XML text, or null when it does not parse, is nested deeper than
// maxXmlNestingDepth or declares a document type or entities.
std::unique_ptr<juce::XmlElement> parseXmlSafely (const juce::String& text);

// The text inside the framework's binary XML wrapper: the magic "VC2!", a 32-bit little-endian
// length (not 0, below 2^31), then at most that many bytes of UTF-8. Empty when the data is no
// such wrapper.
std::optional<juce::String> unwrapBinaryXmlText (const void* data, int sizeInBytes);

// The element of the binary wrapper, or, when allowPlainText is set and the data is no wrapper
// (or does not parse as one), of the bytes read as UTF-8 text.
std::unique_ptr<juce::XmlElement> parseBinaryOrTextXml (const void* data, int sizeInBytes, bool allowPlainText);
} // namespace kestrum::state
