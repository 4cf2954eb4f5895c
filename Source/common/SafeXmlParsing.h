#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Parsing of the XML that comes from outside (host state chunks, preset files, clean snapshots).
// The framework's parser recurses once per nesting level, expands document-type entities without
// bound and copies an attribute value whole at each entity in it, so a crafted document could
// exhaust the stack, memory or the host's patience. Our documents are small, shallow, well formed
// and never carry a document type: that subset is read here, in one pass whose time and memory
// grow with the text, into the tree the framework's parser would build from it.
namespace kestrum::state
{
// Far beyond any real state or preset: about a hundred parameters, a bank of at most 512
// impulse-response paths and the clean snapshot, which is the same again as text.
inline constexpr int maxXmlNestingDepth = 64;
inline constexpr int maxXmlItems = 32768;            // elements and attributes together
inline constexpr int maxXmlTextBytes = 4 * 1024 * 1024; // UTF-8 bytes of the whole text

// Well-formed UTF-8 only: no overlong form, surrogate, code point above U+10FFFF or cut sequence.
// The framework's UTF-8 pointer steps over a sequence by its lead byte alone, and its own check
// lets overlong forms through, which String keeps as raw bytes: a later copy sized by the shorter
// re-encoded length then writes past its buffer.
bool isWellFormedUTF8 (const juce::String& text);
// The same check on bytes up to their terminating zero, before they are made a String.
bool isWellFormedUTF8 (const char* text);

// The element of an XML text, or null when it is not well formed (in the subset our documents
// use: elements, quoted attributes with distinct names, text, comments, CDATA, the five named
// entities and character references, a leading declaration), nests deeper than
// maxXmlNestingDepth, holds more than maxXmlItems elements and attributes, is larger than
// maxXmlTextBytes or declares a document type.
std::unique_ptr<juce::XmlElement> parseXmlSafely (const juce::String& text);

// The text inside the framework's binary XML wrapper: the magic "VC2!", a 32-bit little-endian
// length (not 0, below 2^31), then at most that many bytes of UTF-8. Empty when the data is no
// such wrapper.
std::optional<juce::String> unwrapBinaryXmlText (const void* data, int sizeInBytes);

// The element of the binary wrapper, or, when allowPlainText is set and the data is no wrapper
// (or does not parse as one), of the bytes read as UTF-8 text.
std::unique_ptr<juce::XmlElement> parseBinaryOrTextXml (const void* data, int sizeInBytes, bool allowPlainText);
} // namespace kestrum::state
