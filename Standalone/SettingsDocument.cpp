#include "SettingsDocument.h"

#include "common/SafeXmlParsing.h"
#include "platform/BoundedFileRead.h"
#include "platform/PlatformFiles.h"

#include <cerrno>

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
    // Only a missing entry is a first start; a folder that cannot be searched is not.
    if (const auto error = kestrum::platform::lookUpError (file); error != 0)
    {
        if (error == ENOENT)
            return {};
        SettingsDocument unreachable { SettingsDocument::Found::unreachable };
        unreachable.errorNumber = error;
        return unreachable;
    }

    const auto bytes = kestrum::platform::readWholeRegularFile (file, maxSettingsFileBytes);
    if (! bytes.has_value())
        return damaged();
    return parseSettingsDocument (bytes->getData(), bytes->getSize(), xmlValueKeys);
}

SettingsDocument parseSettingsDocument (const void* data, size_t numBytes, const StringArray& xmlValueKeys)
{
    if (numBytes == 0 || (int64) numBytes > maxSettingsFileBytes)
        return damaged();

    const auto document = kestrum::state::parseXmlSafely (String::fromUTF8 (static_cast<const char*> (data), (int) numBytes));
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
        {
            result.values.remove (StringRef (key));
            result.droppedKeys.add (key);
        }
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

std::optional<std::string> settingsFileBytes (const StringPairArray& values, const StringArray& xmlValueKeys)
{
    // The framework's writer escapes every non-ASCII character as a six-byte reference, so the
    // text can be several times the size of its values: it is measured as written.
    auto bytes = createSettingsDocument (values)->toString().toStdString();
    if ((int64) bytes.size() > maxSettingsFileBytes)
        return std::nullopt;
    const auto reread = parseSettingsDocument (bytes.data(), bytes.size(), xmlValueKeys);
    if (reread.found != SettingsDocument::Found::values || ! reread.droppedKeys.isEmpty())
        return std::nullopt;
    return bytes;
}
} // namespace juce::kestrum_standalone
