#include "SafeXmlParsing.h"

#include <cstring>

namespace kestrum::state
{
namespace
{
// The shape of a document as the framework's parser will see it. The scan follows that parser's
// grammar for the well-formed subset our documents use, and refuses everything else: the
// framework's parser is lenient, and where it is, its reading of a document can differ from any
// scanner's (an entity without ";" swallowing a quote, a comment inside a tag), which would let
// nesting past the guard.
class XmlShapeScanner
{
public:
    explicit XmlShapeScanner (const juce::String& text) : p (text.getCharPointer()) {}

    // True when the document element is well formed within the limits. What follows the
    // document element is never read by the parser and is not looked at.
    bool documentFits()
    {
        if (! skipProlog() || ! startsWith ("<"))
            return false;
        ++p;
        if (! element())
            return false;

        while (depth > 0)
        {
            if (! content())
                return false;
        }
        return true;
    }

private:
    juce::String::CharPointerType p;
    int depth = 0;
    int items = 0;
    juce::int64 attributeCopyBytes = 0;

    bool startsWith (const char* literal) const noexcept
    {
        auto q = p;
        for (auto* c = literal; *c != 0; ++c, ++q)
            if (*q != (juce::juce_wchar) (unsigned char) *c)
                return false;
        return true;
    }

    void skipWhitespace() noexcept
    {
        while (juce::CharacterFunctions::isWhitespace (*p))
            ++p;
    }

    // Moves past the next occurrence of the terminator; false when there is none.
    bool skipPast (const char* terminator)
    {
        const auto at = p.indexOf (juce::CharPointer_ASCII (terminator));
        if (at < 0)
            return false;
        p += at + (int) std::strlen (terminator);
        return true;
    }

    static bool isNameChar (juce::juce_wchar c) noexcept
    {
        if (c < 128)
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
                   || c == ':' || c == '.';
        return c >= 160 && juce::CharacterFunctions::isLetterOrDigit (c);
    }

    bool name()
    {
        if (! isNameChar (*p))
            return false;
        while (isNameChar (*p))
            ++p;
        return true;
    }

    bool countItem() noexcept { return ++items <= maxXmlItems; }

    // The declaration, comments and processing instructions before the document element.
    bool skipProlog()
    {
        for (;;)
        {
            skipWhitespace();
            if (startsWith ("<!--"))
            {
                p += 4;
                if (! skipPast ("-->"))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                p += 2;
                if (! skipPast ("?>"))
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    // One of the five named entities or a character reference to a valid code point, as the
    // framework's parser reads them; it reads anything else by rules of its own.
    bool entity()
    {
        ++p; // '&'
        for (auto* named : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            if (p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (named), (int) std::strlen (named)) == 0)
            {
                p += (int) std::strlen (named);
                return true;
            }
        }

        if (*p != '#')
            return false;
        ++p;
        const bool hex = (*p == 'x' || *p == 'X');
        if (hex)
            ++p;

        juce::int64 code = 0;
        int digits = 0;
        for (; *p != ';'; ++p, ++digits)
        {
            const auto value = hex ? juce::CharacterFunctions::getHexDigitValue (*p) : (*p >= '0' && *p <= '9' ? (int) (*p - '0') : -1);
            if (value < 0 || digits >= (hex ? 8 : 12))
                return false;
            code = code * (hex ? 16 : 10) + value;
        }
        ++p; // ';'
        return digits > 0 && code > 0 && code <= 0x10ffff && ! (code >= 0xd800 && code <= 0xdfff);
    }

    // From after "<" of a start tag to after its ">" or "/>".
    bool element()
    {
        if (! name() || ! countItem() || depth + 1 > maxXmlNestingDepth)
            return false;

        for (;;)
        {
            skipWhitespace();
            if (startsWith ("/>"))
            {
                p += 2;
                return true;
            }
            if (*p == '>')
            {
                ++p;
                ++depth;
                return true;
            }
            if (! name() || ! countItem())
                return false;

            skipWhitespace();
            if (*p != '=')
                return false;
            ++p;
            skipWhitespace();
            const auto quote = *p;
            if (quote != '"' && quote != '\'')
                return false;
            ++p;
            const auto valueStart = p;
            juce::int64 entities = 0;
            for (;;)
            {
                const auto c = *p;
                if (c == 0)
                    return false;
                if (c == quote)
                {
                    // Each entity and each plain run after one is an append that copies the value so far.
                    const auto valueBytes = (juce::int64) (p.getAddress() - valueStart.getAddress());
                    attributeCopyBytes += (2 * entities + 1) * valueBytes;
                    if (attributeCopyBytes > maxXmlAttributeCopyBytes)
                        return false;
                    ++p;
                    break;
                }
                if (c == '&')
                {
                    ++entities;
                    if (! entity())
                        return false;
                }
                else
                {
                    ++p;
                }
            }
        }
    }

    // One piece of an open element's content: text, a comment, a CDATA section, a child
    // element or the closing tag.
    bool content()
    {
        const auto c = *p;
        if (c == 0)
            return false;
        if (c == '&')
            return entity();
        if (c != '<')
        {
            ++p;
            return true;
        }

        if (startsWith ("<!--"))
        {
            p += 4;
            return skipPast ("-->");
        }
        if (startsWith ("<![CDATA["))
        {
            p += 9;
            return skipPast ("]]>");
        }
        if (startsWith ("</"))
        {
            p += 2;
            if (! name())
                return false;
            skipWhitespace();
            if (*p != '>')
                return false;
            ++p;
            --depth;
            return true;
        }

        ++p;
        return element(); // a processing instruction, a declaration or a bare "<" fails here
    }
};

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
    if (text.isEmpty() || text.getNumBytesAsUTF8() > (size_t) maxXmlTextBytes || ! isWellFormedUTF8 (text)
        || ! XmlShapeScanner (text).documentFits())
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
