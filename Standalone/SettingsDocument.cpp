#include "SettingsDocument.h"

#include "common/SafeXmlParsing.h"
#include "platform/BoundedFileRead.h"
#include "platform/PlatformFiles.h"

namespace juce::kestrum_standalone
{
namespace
{
constexpr const char* documentTag = "PROPERTIES";
constexpr const char* valueTag = "VALUE";
constexpr const char* nameAttribute = "name";
constexpr const char* valueAttribute = "val";

const XmlElement::TextFormat oneLine = XmlElement::TextFormat().singleLine().withoutHeader();

SettingsDocument damaged() { return { SettingsDocument::Found::damaged }; }
} // namespace

SettingsDocument readSettingsDocument (const File& file, const StringArray& xmlValueKeys)
{
    if (! kestrum::platform::existsAtAll (file))
        return {};

    const auto bytes = kestrum::platform::readWholeRegularFile (file, maxSettingsFileBytes);
    if (! bytes.has_value())
        return damaged();

    const auto document = kestrum::state::parseXmlSafely (String::fromUTF8 (static_cast<const char*> (bytes->getData()),
                                                                            (int) bytes->getSize()));
    if (document == nullptr || ! document->hasTagName (documentTag))
        return damaged();

    SettingsDocument result { SettingsDocument::Found::values };
    for (auto* e : document->getChildWithTagNameIterator (valueTag))
    {
        const auto name = e->getStringAttribute (nameAttribute);
        if (name.isEmpty())
            continue;
        if (auto* child = e->getFirstChildElement())
            result.values.set (name, child->toString (oneLine));
        else
            result.values.set (name, e->getStringAttribute (valueAttribute));
    }

    for (const auto& key : xmlValueKeys)
    {
        const auto value = result.values.getValue (key, {});
        if (value.isNotEmpty() && kestrum::state::parseXmlSafely (value) == nullptr)
            return damaged();
    }
    return result;
}

std::unique_ptr<XmlElement> createSettingsDocument (const StringPairArray& values)
{
    auto document = std::make_unique<XmlElement> (documentTag);
    for (int i = 0; i < values.size(); ++i)
    {
        const auto& value = values.getAllValues()[i];
        auto* e = document->createNewChildElement (valueTag);
        e->setAttribute (nameAttribute, values.getAllKeys()[i]);

        if (value.startsWithChar ('<'))
            if (auto element = kestrum::state::parseXmlSafely (value); element != nullptr && element->toString (oneLine) == value)
            {
                e->addChildElement (element.release());
                continue;
            }
        e->setAttribute (valueAttribute, value);
    }
    return document;
}
} // namespace juce::kestrum_standalone
