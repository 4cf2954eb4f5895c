/*
 * Parses XML settings values through the guarded reader, then refuses trees that cannot be written
 * back on one line and device-setup numbers longer than maxDeviceSetupNumberChars, returning null
 * on any refusal.
 */
#include "StoredXmlValue.h"

#include "common/SafeXmlParsing.h"

namespace juce::kestrum_standalone
{
bool canBeWrittenOnOneLine (const XmlElement& element)
{
    // The guarded reader bounds the depth, so the recursion is bounded too.
    bool hasText = false, hasElements = false;
    for (auto* child : element.getChildIterator())
    {
        if (child->isTextElement())
        {
            hasText = true;
        }
        else
        {
            hasElements = true;
            // A single bad descendant fails the whole tree at once, without checking its siblings.
            if (! canBeWrittenOnOneLine (*child))
                return false;
        }
    }
    // Text alone, elements alone or no children at all passes.
    return ! (hasText && hasElements);
}

std::unique_ptr<XmlElement> parseStoredXmlValue (const String& text)
{
    auto xml = kestrum::state::parseXmlSafely (text);
    if (xml == nullptr || ! canBeWrittenOnOneLine (*xml))
        return {};

    // A missing attribute reads as empty, so its length 0 passes.
    for (const auto* number : { "audioDeviceInChans", "audioDeviceOutChans", "audioDeviceRate", "audioDeviceBufferSize" })
        if (xml->getStringAttribute (number).length() > maxDeviceSetupNumberChars)
            return {};
    return xml;
}
} // namespace juce::kestrum_standalone
