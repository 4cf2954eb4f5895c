#pragma once

#include <juce_core/juce_core.h>

namespace juce::kestrum_standalone
{
// A settings file is a few kB; anything far beyond that is not one of ours.
inline constexpr int64 maxSettingsFileBytes = 4 * 1024 * 1024;

// What was found at the settings file's path.
struct SettingsDocument
{
    enum class Found
    {
        nothing,  // no entry at that path (a first start)
        values,   // a settings file, read whole
        damaged   // something there that is no readable settings file
    };

    Found found = Found::nothing;
    StringPairArray values { false };
};

// Reads the settings file: only a regular file of at most maxSettingsFileBytes, read without
// blocking, parsed by the guarded XML reader, with a PROPERTIES root. Every value named in
// xmlValueKeys must be empty or a document the guarded reader accepts, since the program parses it.
// A value stored as an element is read as that element's one-line text, as the framework does.
SettingsDocument readSettingsDocument (const File& file, const StringArray& xmlValueKeys);

// The file text for these values. A value is stored as an element only when that element reads
// back as exactly the same text; every other value is stored as it is, in an attribute. Values
// are never re-parsed without the guard and come back exactly as they were set.
std::unique_ptr<XmlElement> createSettingsDocument (const StringPairArray& values);
} // namespace juce::kestrum_standalone
