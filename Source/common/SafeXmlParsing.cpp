#include "SafeXmlParsing.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kestrum::state
{
namespace
{
// Reads the subset in one pass and builds the tree as the framework's parser would build it
// from the same text, refusing everything else. Nothing here grows faster than the text: no
// recursion, values and text gathered in streams, children collected and linked at the close.
class XmlTreeReader
{
public:
    explicit XmlTreeReader (const juce::String& text) : p (text.getCharPointer()) {}

    // The document element, or null. What follows it is never looked at.
    std::unique_ptr<juce::XmlElement> readDocument()
    {
        if (! skipProlog() || *p != '<')
            return {};
        ++p;

        bool selfClosing = false;
        auto root = startTag (selfClosing);
        if (root == nullptr || selfClosing)
            return root;
        open.push_back ({ std::move (root), {} });

        while (! open.empty())
        {
            if (startsWith ("</"))
            {
                p += 2;
                if (! closeTag())
                    return {};
                auto closed = std::move (open.back());
                open.pop_back();
                // Prepending keeps linking linear; appending walks the list every time.
                for (auto child = closed.children.rbegin(); child != closed.children.rend(); ++child)
                    closed.element->prependChildElement (child->release());
                if (open.empty())
                    return std::move (closed.element);
                open.back().children.push_back (std::move (closed.element));
            }
            else if (startsWith ("<![CDATA["))
            {
                p += 9;
                const auto start = p;
                const auto length = p.indexOf (juce::CharPointer_ASCII ("]]>"));
                if (length < 0)
                    return {};
                p += length;
                addChild (juce::XmlElement::createTextElement (juce::String (start, p)));
                p += 3;
            }
            else if (*p == '<' && ! startsWith ("<!--"))
            {
                ++p;
                auto child = startTag (selfClosing);
                if (child == nullptr)
                    return {};
                if (selfClosing)
                    addChild (child.release());
                else
                    open.push_back ({ std::move (child), {} });
            }
            else if (! characterBlock())
            {
                return {};
            }
        }
        return {};
    }

private:
    struct OpenElement
    {
        std::unique_ptr<juce::XmlElement> element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    juce::String::CharPointerType p;
    std::vector<OpenElement> open;
    int items = 0;
    juce::MemoryOutputStream gathered;

    struct Attribute
    {
        juce::String::CharPointerType nameStart, nameEnd;
        juce::String value;
    };
    std::vector<Attribute> attributes;
    static constexpr size_t fewAttributes = 16;
    static constexpr size_t bytesPerStepToPlace = 16; // a copied byte against a step along the attribute list

    void addChild (juce::XmlElement* child) { open.back().children.emplace_back (child); }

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

    // One of the five named entities (in any case) or a character reference to a code point
    // other than 0 and the surrogates; 0 for anything else.
    juce::juce_wchar entity()
    {
        ++p; // '&'
        static constexpr std::pair<const char*, char> named[] = {
            { "amp;", '&' }, { "quot;", '"' }, { "apos;", '\'' }, { "lt;", '<' }, { "gt;", '>' }
        };
        for (const auto& [text, character] : named)
        {
            const auto length = (int) std::strlen (text);
            if (p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (text), length) == 0)
            {
                p += length;
                return (juce::juce_wchar) character;
            }
        }

        if (*p != '#')
            return 0;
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
                return 0;
            code = code * (hex ? 16 : 10) + value;
        }
        ++p; // ';'
        if (digits == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return 0;
        return (juce::juce_wchar) code;
    }

    // From after "<" of a start tag to after its ">" or "/>": the element with its attributes.
    std::unique_ptr<juce::XmlElement> startTag (bool& selfClosing)
    {
        const auto nameStart = p;
        if (! name() || ! countItem() || (int) open.size() + 1 > maxXmlNestingDepth)
            return {};
        const auto nameEnd = p;

        attributes.clear();
        for (;;)
        {
            skipWhitespace();
            if (startsWith ("/>"))
            {
                p += 2;
                selfClosing = true;
                break;
            }
            if (*p == '>')
            {
                ++p;
                selfClosing = false;
                break;
            }

            const auto attributeStart = p;
            if (! name() || ! countItem())
                return {};
            const auto attributeEnd = p;

            skipWhitespace();
            if (*p != '=')
                return {};
            ++p;
            skipWhitespace();
            if (! quotedValue())
                return {};
            attributes.push_back ({ attributeStart, attributeEnd, gathered.toUTF8() });
        }

        if (attributes.size() > fewAttributes)
            return elementWithManyAttributes (nameStart, nameEnd);

        auto element = std::make_unique<juce::XmlElement> (nameStart, nameEnd);
        for (const auto& attribute : attributes)
            element->setAttribute (juce::Identifier (attribute.nameStart, attribute.nameEnd), attribute.value);
        // A repeated name overwrote its first value: no well-formed document does that.
        if ((size_t) element->getNumAttributes() != attributes.size())
            return {};
        return element;
    }

    // The element's own setAttribute walks all attributes before it, so a tag with thousands would
    // take seconds. The framework's parser appends them in constant time: it reads a start tag
    // rewritten with the values as they are, which it copies once each. A value that needs
    // entities (an "&", or both quote marks) costs the parser a copy of the value so far at each
    // one; where that costs more than walking to its place, it is set afterwards instead.
    std::unique_ptr<juce::XmlElement> elementWithManyAttributes (juce::String::CharPointerType nameStart,
                                                                 juce::String::CharPointerType nameEnd)
    {
        const auto bytesBetween = [] (juce::String::CharPointerType start, juce::String::CharPointerType end)
        { return std::string_view (start.getAddress(), (size_t) (end.getAddress() - start.getAddress())); };

        std::unordered_set<std::string_view> names;
        for (const auto& attribute : attributes)
            if (! names.insert (bytesBetween (attribute.nameStart, attribute.nameEnd)).second)
                return {};

        juce::MemoryOutputStream tag;
        const auto writeBytes = [&tag] (std::string_view bytes) { tag.write (bytes.data(), bytes.size()); };
        tag << "<";
        writeBytes (bytesBetween (nameStart, nameEnd));

        std::vector<size_t> setAfterwards;
        for (size_t i = 0; i < attributes.size(); ++i)
        {
            const auto& attribute = attributes[i];
            const std::string_view value (attribute.value.toRawUTF8(), attribute.value.getNumBytesAsUTF8());
            const auto count = [value] (char c) { return (size_t) std::count (value.begin(), value.end(), c); };
            const auto ampersands = count ('&'), doubleQuotes = count ('"'), singleQuotes = count ('\'');
            const bool escapeQuotes = doubleQuotes > 0 && singleQuotes > 0;
            const char quote = (doubleQuotes > 0 && ! escapeQuotes) ? '\'' : '"';
            const auto entities = ampersands + (escapeQuotes ? doubleQuotes : 0);

            tag << " ";
            writeBytes (bytesBetween (attribute.nameStart, attribute.nameEnd));
            tag << "=" << quote;
            if (entities > 0 && (2 * entities + 1) * value.size() > bytesPerStepToPlace * i)
            {
                setAfterwards.push_back (i);
            }
            else
            {
                for (const auto c : value)
                {
                    if (c == '&')
                        tag << "&amp;";
                    else if (c == '"' && escapeQuotes)
                        tag << "&quot;";
                    else
                        tag.writeByte (c);
                }
            }
            tag << quote;
        }
        tag << "/>";

        auto element = juce::XmlDocument::parse (tag.toUTF8());
        if (element == nullptr || (size_t) element->getNumAttributes() != attributes.size())
            return {};
        for (const auto i : setAfterwards)
            element->setAttribute (juce::Identifier (attributes[i].nameStart, attributes[i].nameEnd), attributes[i].value);
        return element;
    }

    // A quoted attribute value, gathered as written with its entities resolved.
    bool quotedValue()
    {
        const auto quote = *p;
        if (quote != '"' && quote != '\'')
            return false;
        ++p;

        gathered.reset();
        for (;;)
        {
            const auto c = *p;
            if (c == 0)
                return false;
            if (c == quote)
            {
                ++p;
                return true;
            }
            if (c == '&')
            {
                const auto character = entity();
                if (character == 0)
                    return false;
                gathered.appendUTF8Char (character);
                continue;
            }

            const auto runStart = p;
            while (*p != quote && *p != '&' && *p != 0)
                ++p;
            gathered.write (runStart.getAddress(), (size_t) (p.getAddress() - runStart.getAddress()));
        }
    }

    // Text, entities and comments up to the next markup. As in the framework's parser the text
    // keeps its white space, line ends become "\n", and text of white space only is dropped.
    bool characterBlock()
    {
        gathered.reset();
        bool hasContent = false;
        for (;;)
        {
            const auto c = *p;
            if (c == '<')
            {
                if (! startsWith ("<!--"))
                    break;
                p += 4;
                if (! skipPast ("-->"))
                    return false;
                continue;
            }
            if (c == 0)
                return false;
            if (c == '&')
            {
                const auto character = entity();
                if (character == 0)
                    return false;
                gathered.appendUTF8Char (character);
                hasContent = hasContent || ! juce::CharacterFunctions::isWhitespace (character);
                continue;
            }

            for (;; ++p)
            {
                auto next = *p;
                if (next == '\r')
                {
                    next = '\n';
                    if (p[1] == '\n')
                        continue;
                }
                if (next == '<' || next == '&' || next == 0)
                    break;
                gathered.appendUTF8Char (next);
                hasContent = hasContent || ! juce::CharacterFunctions::isWhitespace (next);
            }
        }

        if (hasContent)
            addChild (juce::XmlElement::createTextElement (gathered.toUTF8()));
        return true;
    }

    // From after "</" to after ">".
    bool closeTag()
    {
        if (! name())
            return false;
        skipWhitespace();
        if (*p != '>')
            return false;
        ++p;
        return true;
    }
};
} // namespace

bool isWellFormedUTF8 (const juce::String& text)
{
    return isWellFormedUTF8 (text.toRawUTF8());
}

bool isWellFormedUTF8 (const char* text)
{
    if (text == nullptr)
        return false;
    const auto* s = reinterpret_cast<const unsigned char*> (text);
    const auto isTail = [] (unsigned char c) { return (c & 0xc0) == 0x80; };
    while (*s != 0)
    {
        const auto lead = *s;
        if (lead < 0x80)
        {
            ++s;
            continue;
        }
        // The lowest and highest second byte each lead allows rule out the overlong forms, the
        // surrogates and everything beyond U+10FFFF.
        int tails = 0;
        unsigned char low = 0x80, high = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf)       tails = 1;
        else if (lead == 0xe0)                  { tails = 2; low = 0xa0; }
        else if (lead == 0xed)                  { tails = 2; high = 0x9f; }
        else if (lead >= 0xe1 && lead <= 0xef)  tails = 2;
        else if (lead == 0xf0)                  { tails = 3; low = 0x90; }
        else if (lead == 0xf4)                  { tails = 3; high = 0x8f; }
        else if (lead >= 0xf1 && lead <= 0xf3)  tails = 3;
        else                                    return false;

        if (s[1] < low || s[1] > high)
            return false;
        for (int i = 2; i <= tails; ++i)
            if (! isTail (s[i]))
                return false;
        s += tails + 1;
    }
    return true;
}

std::unique_ptr<juce::XmlElement> parseXmlSafely (const juce::String& text)
{
    if (text.isEmpty() || text.getNumBytesAsUTF8() > (size_t) maxXmlTextBytes || ! isWellFormedUTF8 (text))
        return {};
    return XmlTreeReader (text).readDocument();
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
