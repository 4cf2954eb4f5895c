#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Parsing of the XML that comes from outside (host state chunks, preset files, clean snapshots).
// The framework's parser recurses once per nesting level, expands document-type entities without
// bound and takes time and memory in proportion to what it is given, so a crafted document could
// exhaust the stack, memory or the host's patience. Our documents are small, shallow, well formed
// and never carry a document type, so anything else is refused before parsing.
namespace kestrum::state
{
// Far beyond any real state or preset: about a hundred parameters, a bank of at most 512
// impulse-response paths and the clean snapshot, which is the same again as text.
inline constexpr int maxXmlNestingDepth = 64;
inline constexpr int maxXmlItems = 32768;            // elements and attributes together
inline constexpr int maxXmlTextBytes = 4 * 1024 * 1024; // UTF-8 bytes of the whole text
// The framework's parser grows an attribute value by a few bytes at each entity and each run of
// plain text between them, copying all it has so far every time: a value of a few MB made of
// entities takes minutes. What these copies add up to, over the document, is bounded; our own
// attributes are short, with few entities.
inline constexpr juce::int64 maxXmlAttributeCopyBytes = 64 * 1024 * 1024;

// The element of an XML text, or null when it is not well formed (in the subset our documents
// use: elements, quoted attributes, text, comments, CDATA, the five named entities and character
// references, a leading declaration), nests deeper than maxXmlNestingDepth, holds more than
// maxXmlItems elements and attributes, is larger than maxXmlTextBytes, has attribute values whose
// reading would copy more than maxXmlAttributeCopyBytes or declares a document type.
std::unique_ptr<juce::XmlElement> parseXmlSafely (const juce::String& text);

// The text inside the framework's binary XML wrapper: the magic "VC2!", a 32-bit little-endian
// length (not 0, below 2^31), then at most that many bytes of UTF-8. Empty when the data is no
// such wrapper.
std::optional<juce::String> unwrapBinaryXmlText (const void* data, int sizeInBytes);

// The element of the binary wrapper, or, when allowPlainText is set and the data is no wrapper
// (or does not parse as one), of the bytes read as UTF-8 text.
std::unique_ptr<juce::XmlElement> parseBinaryOrTextXml (const void* data, int sizeInBytes, bool allowPlainText);
} // namespace kestrum::state
