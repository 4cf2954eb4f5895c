#include "SafeXmlParsing.h"

#include <cstring>

namespace kestrum::state
{
namespace
{
// A cheap over-estimate of the element nesting depth: every "<" that starts a name opens, every
// "</" and "/>" closes. Markup inside escaped text does not count, which is what we want.
bool nestingStaysWithin (const juce::String& text, int limit)
{
    int depth = 0;
    auto p = text.getCharPointer();
    juce::juce_wchar previous = 0;
    while (! p.isEmpty())
    {
        const auto c = p.getAndAdvance();
        if (c == '<')
        {
            const auto next = *p;
            if (next == '/')
                --depth;
            else if (next != '!' && next != '?' && ++depth > limit)
                return false;
        }
        else if (c == '>' && previous == '/')
        {
            --depth;
        }
        previous = c;
    }
    return true;
}

// Only the leading XML declaration may be a processing instruction: the framework's parser
// never finishes on one that is followed by text inside an element.
bool hasProcessingInstructionAfterTheDeclaration (const juce::String& text)
{
    auto rest = text.trimStart();
    if (rest.startsWith ("<?"))
    {
        const auto end = rest.indexOf ("?>");
        if (end < 0)
            return true;
        rest = rest.substring (end + 2);
    }
    return rest.contains ("<?");
}

bool declaresDocumentType (const juce::String& text)
{
    return text.containsIgnoreCase ("<!DOCTYPE") || text.containsIgnoreCase ("<!ENTITY");
}


// The framework's UTF-8 pointer steps over a multi-byte sequence by its lead byte alone, so a
// malformed sequence at the end makes it read past the terminator.
bool isWellFormedUTF8 (const juce::String& text)
{
    const auto* raw = text.toRawUTF8();
    return juce::CharPointer_UTF8::isValidString (raw, (int) std::strlen (raw));
}
} // namespace

std::unique_ptr<juce::XmlElement> parseXmlSafely (const juce::String& text)
{
    if (text.isEmpty() || ! isWellFormedUTF8 (text) || declaresDocumentType (text)
        || hasProcessingInstructionAfterTheDeclaration (text) || ! nestingStaysWithin (text, maxXmlNestingDepth))
        return {};
    return juce::XmlDocument::parse (text);
}

std::optional<juce::String> unwrapBinaryXmlText (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 9)
        return std::nullopt;

    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (bytes[0] != 'V' || bytes[1] != 'C' || bytes[2] != '2' || bytes[3] != '!')
        return std::nullopt;

    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length == 0 || length >= 0x80000000u)
        return std::nullopt;

    const auto available = (size_t) sizeInBytes - 8;
    const auto used = juce::jmin ((size_t) length, available);
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), (int) used);
}

std::unique_ptr<juce::XmlElement> parseBinaryOrTextXml (const void* data, int sizeInBytes, bool allowPlainText)
{
    if (data == nullptr || sizeInBytes < 1)
        return {};

    if (auto text = unwrapBinaryXmlText (data, sizeInBytes))
        if (auto xml = parseXmlSafely (*text))
            return xml;

    if (! allowPlainText)
        return {};

    return parseXmlSafely (juce::String::fromUTF8 (static_cast<const char*> (data), sizeInBytes));
}
} // namespace kestrum::state
