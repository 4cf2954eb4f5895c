#include "SettingsDocument.h"

#include "StoredXmlValue.h"
#include "common/SafeXmlParsing.h"
#include "platform/BoundedFileRead.h"
#include "platform/PlatformFiles.h"

#include <cerrno>
#include <map>
#include <optional>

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

    const auto document = kestrum::state::parseXmlSafely (String::fromUTF8 (static_cast<const char*> (data), (int) numBytes), nullptr,
                                                          maxSettingsFileBytes);
    if (document == nullptr || ! document->hasTagName (documentTag))
        return damaged();

    // Gathered in a map: a StringPairArray looks every key up in a list. A later value of a
    // name replaces the earlier one; none marks a value that could not be read.
    std::map<String, std::optional<String>> values;
    int count = 0;
    for (auto* e : document->getChildWithTagNameIterator (valueTag))
    {
        // Far more values than the program has keys is no file of ours.
        if (++count > maxSettingsValues)
            return damaged();
        const auto name = e->getStringAttribute (nameAttribute);
        if (name.isEmpty())
            continue;
        if (auto* child = e->getFirstChildElement())
            values[name] = canBeWrittenOnOneLine (*child) ? std::optional<String> (child->toString (oneLine)) : std::nullopt;
        else
            values[name] = e->getStringAttribute (valueAttribute);
    }

    for (const auto& key : xmlValueKeys)
        if (const auto found = values.find (key); found != values.end() && found->second.has_value()
                                                   && found->second->isNotEmpty() && parseStoredXmlValue (*found->second) == nullptr)
            found->second.reset();

    SettingsDocument result { SettingsDocument::Found::values };
    std::map<String, String> readable;
    for (auto& [name, value] : values)
    {
        if (value.has_value())
            readable.emplace (name, std::move (*value));
        else
            result.droppedKeys.add (name);
    }
    result.values.addMap (readable);
    return result;
}

std::unique_ptr<XmlElement> createSettingsDocument (const StringPairArray& values)
{
    auto document = std::make_unique<XmlElement> (documentTag);
    // Prepended from the last: appending walks the list of children every time.
    for (int i = values.size(); --i >= 0;)
    {
        const auto& value = values.getAllValues()[i];
        auto* e = new XmlElement (valueTag);
        document->prependChildElement (e);
        e->setAttribute (nameAttribute, values.getAllKeys()[i]);

        if (value.startsWithChar ('<'))
            if (auto element = kestrum::state::parseXmlSafely (value); element != nullptr && canBeWrittenOnOneLine (*element)
                                                                      && element->toString (oneLine) == value)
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
