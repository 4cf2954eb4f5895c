#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string_view>
#include <vector>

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
inline constexpr int maxXmlTextBytes = 4 * 1024 * 1024; // UTF-8 bytes of the whole text, unless a reader says
// Every element and attribute name the framework is handed stays in its pool of names for as long
// as the program runs, a list it keeps sorted by inserting, so tens of thousands of new names cost
// time growing with their square. Our documents use a few dozen.
inline constexpr int maxXmlNames = 512;

// The names of the attributes a reader reads: the others are left out as they are read, so the
// framework never holds their names.
using XmlAttributeNames = std::vector<std::string_view>;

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
// maxTextBytes, declares a document type or uses more than maxXmlNames element and
// attribute names. Given onlyAttributesNamed, attributes of other names are left out (their number and the
// rules above still count them). A reader whose documents can be larger passes its own bound.
std::unique_ptr<juce::XmlElement> parseXmlSafely (const juce::String& text, const XmlAttributeNames* onlyAttributesNamed = nullptr,
                                                  juce::int64 maxTextBytes = maxXmlTextBytes);

// The text inside the framework's binary XML wrapper: the magic "VC2!", a 32-bit little-endian
// length (not 0, below 2^31), then at most that many bytes of UTF-8. Empty when the data is no
// such wrapper.
std::optional<juce::String> unwrapBinaryXmlText (const void* data, int sizeInBytes);

// The element of the binary wrapper, or, when allowPlainText is set and the data is no wrapper
// (or does not parse as one), of the bytes read as UTF-8 text.
std::unique_ptr<juce::XmlElement> parseBinaryOrTextXml (const void* data, int sizeInBytes, bool allowPlainText,
                                                        const XmlAttributeNames* onlyAttributesNamed = nullptr,
                                                        juce::int64 maxTextBytes = maxXmlTextBytes);
} // namespace kestrum::state
