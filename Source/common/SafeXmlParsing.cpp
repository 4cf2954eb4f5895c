/*
 * Checks XML text from outside, optionally unwrapped from the framework's binary wrapper, for size
 * and well-formed UTF-8, then builds an element tree from it in a single forward pass.
 * parseBinaryOrTextXml tries the wrapper first and may fall back to the raw bytes; parseXmlSafely
 * applies the size and encoding checks and hands the text to XmlTreeReader. The reader keeps a
 * stack of open elements, each with its finished children, and links those children into their
 * parent only when its close tag is read. One count of elements and attributes, a set of distinct
 * names and the stack depth bound the work, and breaking any rule makes the whole result null.
 */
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
    // p is the one cursor every helper advances; kept, when not null, names the only attributes to
    // keep.
    XmlTreeReader (const juce::String& text, const XmlAttributeNames* onlyNamed) : p (text.getCharPointer()), kept (onlyNamed) {}

    // The document element, or null. What follows it is never looked at.
    std::unique_ptr<juce::XmlElement> readDocument()
    {
        // A "<!DOCTYPE" passes this test but fails in startTag, since '!' is no name character.
        if (! skipProlog() || *p != '<')
            return {};
        ++p;

        bool selfClosing = false;
        auto root = startTag (selfClosing);
        // A self-closing root is the whole document; otherwise it becomes the bottom of the open
        // stack.
        if (root == nullptr || selfClosing)
            return root;
        open.push_back ({ std::move (root), {} });

        // Each turn consumes one construct: a close tag, a CDATA section, a start tag, or a block
        // of character data that also swallows comments.
        while (! open.empty())
        {
            if (startsWith ("</"))
            {
                p += 2;
                if (! closeTag())
                    return {};
                // Closing pops the innermost open element and links the children it gathered, in
                // document order.
                auto closed = std::move (open.back());
                open.pop_back();
                // Prepending keeps linking linear; appending walks the list every time.
                for (auto child = closed.children.rbegin(); child != closed.children.rend(); ++child)
                    closed.element->prependChildElement (child->release());
                // Only the root empties the stack; any other closed element becomes a finished
                // child of its parent, not linked until that parent closes.
                if (open.empty())
                    return std::move (closed.element);
                open.back().children.push_back (std::move (closed.element));
            }
            else if (startsWith ("<![CDATA["))
            {
                p += 9;
                const auto start = p;
                // The CDATA text is taken verbatim, with no entity or line-end handling; a missing
                // "]]>" makes the document invalid.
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
    // An element whose close tag is still ahead, with its completed children held apart until
    // then.
    struct OpenElement
    {
        std::unique_ptr<juce::XmlElement> element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    juce::String::CharPointerType p;
    std::vector<OpenElement> open;
    // Elements and attributes read so far, checked by countItem against maxXmlItems.
    int items = 0;
    // Reused buffer for the current attribute value or character block, reset before each.
    juce::MemoryOutputStream gathered;

    struct Attribute
    {
        juce::String::CharPointerType nameStart, nameEnd;
        juce::String value;
    };
    // The attributes of the tag being read, names held as cursors into the text; cleared at each
    // start tag.
    std::vector<Attribute> attributes;
    const XmlAttributeNames* kept;
    // Distinct names already given to the framework, as views into the source text, which lives as
    // long as the reader.
    std::unordered_set<std::string_view> namesHandedOn;
    // Up to this many attributes hasRepeatedName compares pairs; above it a hash set keeps the
    // check linear.
    static constexpr size_t fewAttributes = 16;

    // Only called while the stack is non-empty: inside the main loop or from characterBlock, which
    // that loop calls.
    void addChild (juce::XmlElement* child) { open.back().children.emplace_back (child); }

    bool startsWith (const char* literal) const noexcept
    {
        auto q = p;
        // A text shorter than the literal fails at its terminating 0, which no literal character
        // matches.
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
        // Steps past the terminator itself, e.g. 3 characters for "-->".
        p += at + (int) std::strlen (terminator);
        return true;
    }

    static bool isNameChar (juce::juce_wchar c) noexcept
    {
        if (c < 128)
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
                   || c == ':' || c == '.';
        // Above ASCII only letters and digits from U+00A0 up count, so code points 128–159 never
        // do.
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

    // Counts before comparing, so the 32769th item is the one refused.
    bool countItem() noexcept { return ++items <= maxXmlItems; }

    // The declaration, comments and processing instructions before the document element.
    bool skipProlog()
    {
        for (;;)
        {
            // A declaration, comments and processing instructions may come in any order and
            // number; an unterminated one invalidates the document.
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
        // The ';' is part of each pattern and the match ignores case, so "&AMP;" gives '&' but
        // "&ampx" matches nothing and fails.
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
        // Runs to ';'; a non-digit, including the text's terminating 0, returns 0 before the
        // cursor can pass the end.
        for (; *p != ';'; ++p, ++digits)
        {
            const auto value = hex ? juce::CharacterFunctions::getHexDigitValue (*p) : (*p >= '0' && *p <= '9' ? (int) (*p - '0') : -1);
            // Capping at 8 hex or 12 decimal digits keeps code far inside int64 before the range
            // check: 12 nines are under 10^12.
            if (value < 0 || digits >= (hex ? 8 : 12))
                return 0;
            code = code * (hex ? 16 : 10) + value;
        }
        ++p; // ';'
        // "&#;" has no digits and is refused, and "&#0;" yields 0, which callers treat as failure;
        // "&#x41;" gives 0x41.
        if (digits == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return 0;
        return (juce::juce_wchar) code;
    }

    // From after "<" of a start tag to after its ">" or "/>": the element with its attributes.
    std::unique_ptr<juce::XmlElement> startTag (bool& selfClosing)
    {
        const auto nameStart = p;
        // The new element sits at depth open.size() + 1, so with 64 elements open a further child
        // is refused; its name counts as one item.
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
            // Every attribute counts toward maxXmlItems, whether or not the filter keeps it.
            if (! name() || ! countItem())
                return {};
            const auto attributeEnd = p;

            skipWhitespace();
            // Each attribute needs '=' and a quoted value; a bare name makes the document invalid.
            if (*p != '=')
                return {};
            ++p;
            skipWhitespace();
            if (! quotedValue())
                return {};
            // The value is copied out at once, because gathered is reused for the next value.
            attributes.push_back ({ attributeStart, attributeEnd, gathered.toUTF8() });
        }

        // A repeated name: no well-formed document has one.
        if (hasRepeatedName())
            return {};
        // Filtering comes after the repeat check, so a repeated name is refused even if the filter
        // would drop it; dropped names never reach handOn or the element.
        if (kept != nullptr)
            attributes.erase (std::remove_if (attributes.begin(), attributes.end(), [this] (const Attribute& a)
                                              { return std::find (kept->begin(), kept->end(), nameOf (a)) == kept->end(); }),
                              attributes.end());
        // The element name and each kept attribute name go through handOn before any framework
        // object is made from them.
        if (! handOn (nameOf (nameStart, nameEnd)))
            return {};
        for (const auto& attribute : attributes)
            if (! handOn (nameOf (attribute)))
                return {};

        // The element's own setAttribute walks the attributes before it: a tag holds fewer than
        // maxXmlNames of them, so that stays bounded.
        auto element = std::make_unique<juce::XmlElement> (nameStart, nameEnd);
        for (const auto& attribute : attributes)
            element->setAttribute (juce::Identifier (attribute.nameStart, attribute.nameEnd), attribute.value);
        return element;
    }

    static std::string_view nameOf (juce::String::CharPointerType start, juce::String::CharPointerType end)
    {
        // The raw bytes between two cursors into the same String, compared by content.
        return { start.getAddress(), (size_t) (end.getAddress() - start.getAddress()) };
    }

    static std::string_view nameOf (const Attribute& attribute) { return nameOf (attribute.nameStart, attribute.nameEnd); }

    // False once the document has used more names than the framework may be handed.
    bool handOn (std::string_view name)
    {
        // A name already seen always passes; a new one is added and counted, so the 513th distinct
        // name fails.
        return ! namesHandedOn.insert (name).second || namesHandedOn.size() <= (size_t) maxXmlNames;
    }

    bool hasRepeatedName() const
    {
        if (attributes.size() <= fewAttributes)
        {
            // At most 16 attributes here, so at most 120 pairs are compared.
            for (size_t i = 0; i < attributes.size(); ++i)
                for (size_t j = 0; j < i; ++j)
                    if (nameOf (attributes[i]) == nameOf (attributes[j]))
                        return true;
            return false;
        }
        std::unordered_set<std::string_view> names;
        for (const auto& attribute : attributes)
            if (! names.insert (nameOf (attribute)).second)
                return true;
        return false;
    }

    // A quoted attribute value, gathered as written with its entities resolved.
    bool quotedValue()
    {
        // The opening quote, single or double, must also end the value; the other kind may appear
        // inside it.
        const auto quote = *p;
        if (quote != '"' && quote != '\'')
            return false;
        ++p;

        gathered.reset();
        for (;;)
        {
            const auto c = *p;
            // The text ending inside a value makes the document invalid.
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

            // Plain runs are copied as raw bytes, so unlike character data a value keeps its '\r'
            // unchanged.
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
        // Comments are skipped without ending the block, so text on both sides of one joins into a
        // single text element.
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
            // The text ending before the root closes makes the document invalid.
            if (c == 0)
                return false;
            if (c == '&')
            {
                const auto character = entity();
                if (character == 0)
                    return false;
                gathered.appendUTF8Char (character);
                // A white-space character from an entity, such as "&#32;", still counts as no
                // content.
                hasContent = hasContent || ! juce::CharacterFunctions::isWhitespace (character);
                continue;
            }

            for (;; ++p)
            {
                auto next = *p;
                // A '\r' followed by '\n' is skipped so the pair gives one '\n'; a lone '\r'
                // becomes '\n'.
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

        // Blocks of white space only add nothing, so indentation between elements never becomes a
        // text child.
        if (hasContent)
            addChild (juce::XmlElement::createTextElement (gathered.toUTF8()));
        return true;
    }

    // From after "</" to after ">".
    bool closeTag()
    {
        // White space is allowed before '>' but not before the name.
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

// Checks the String's UTF-8 bytes up to their first zero.
bool isWellFormedUTF8 (const juce::String& text)
{
    return isWellFormedUTF8 (text.toRawUTF8());
}

bool isWellFormedUTF8 (const char* text)
{
    // A null pointer counts as ill formed, not as empty.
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

        // E.g. lead 0xe0 needs a second byte of 0xa0 or more, since 0xe0 0x80–0x9f would encode
        // below U+0800; a terminating 0 fails this or the tail test, so a cut sequence never reads
        // past the end.
        if (s[1] < low || s[1] > high)
            return false;
        for (int i = 2; i <= tails; ++i)
            if (! isTail (s[i]))
                return false;
        s += tails + 1;
    }
    return true;
}

std::unique_ptr<juce::XmlElement> parseXmlSafely (const juce::String& text, const XmlAttributeNames* onlyAttributesNamed,
                                                  juce::int64 maxTextBytes)
{
    // Empty, oversized or ill-formed text returns null before any tree is built.
    if (text.isEmpty() || (juce::int64) text.getNumBytesAsUTF8() > maxTextBytes || ! isWellFormedUTF8 (text))
        return {};
    return XmlTreeReader (text, onlyAttributesNamed).readDocument();
}

std::optional<juce::String> unwrapBinaryXmlText (const void* data, int sizeInBytes)
{
    // Nine bytes is the least that holds any text: four of magic, four of length and one of data.
    if (data == nullptr || sizeInBytes < 9)
        return std::nullopt;

    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (bytes[0] != 'V' || bytes[1] != 'C' || bytes[2] != '2' || bytes[3] != '!')
        return std::nullopt;

    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    // Lengths of 0 and of 2^31 or more are refused, so the length fits an int.
    if (length == 0 || length >= 0x80000000u)
        return std::nullopt;

    const auto available = (size_t) sizeInBytes - 8;
    // A length beyond the data is cut to what is present: a 20-byte buffer declaring 100 gives 12
    // bytes of text.
    const auto used = juce::jmin ((size_t) length, available);
    // The bytes are not checked here; parseXmlSafely checks their UTF-8.
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), (int) used);
}

std::unique_ptr<juce::XmlElement> parseBinaryOrTextXml (const void* data, int sizeInBytes, bool allowPlainText,
                                                        const XmlAttributeNames* onlyAttributesNamed, juce::int64 maxTextBytes)
{
    if (data == nullptr || sizeInBytes < 1)
        return {};

    // A wrapper whose text fails to parse falls through to the plain-text attempt when that is
    // allowed.
    if (auto text = unwrapBinaryXmlText (data, sizeInBytes))
        if (auto xml = parseXmlSafely (*text, onlyAttributesNamed, maxTextBytes))
            return xml;

    if (! allowPlainText)
        return {};

    // The length is passed explicitly, so the buffer needs no terminating zero.
    return parseXmlSafely (juce::String::fromUTF8 (static_cast<const char*> (data), sizeInBytes), onlyAttributesNamed, maxTextBytes);
}
} // namespace kestrum::state
