#pragma once

#include "presets/SavedDocumentBounds.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace juce::kestrum_standalone
{
// A settings file is a few kB beside the processor's state, which it keeps whole as base64 text;
// anything far beyond that is not one of ours.
inline constexpr int64 maxSettingsFileBytes = 4 * 1024 * 1024 + kestrum::presets::maxStoredStateTextBytes;
// The program keeps a few values and two per audio device used; a file holding far more is no
// settings file of ours.
inline constexpr int maxSettingsValues = 1024;

// What was found at the settings file's path.
struct SettingsDocument
{
    enum class Found
    {
        nothing,     // no entry at that path (a first start)
        values,      // a settings file, read whole
        damaged,     // something there that is no readable settings file
        unreachable  // the path cannot be looked at (no permission, or a file in a folder's place)
    };

    Found found = Found::nothing;
    StringPairArray values { false };
    // Keys of xmlValueKeys whose value could not be parsed; they are left out of values.
    StringArray droppedKeys;
    // Why the path was unreachable: the error number of the failed look.
    int errorNumber = 0;
};

// Reads the settings file: only a regular file of at most maxSettingsFileBytes, read without
// blocking, parsed by the guarded XML reader, with a PROPERTIES root and at most
// maxSettingsValues values. A value named in xmlValueKeys that parseStoredXmlValue does not
// accept is left out (the program parses it), and the other values are kept. A value stored as an
// element is read as that element's one-line text, as the framework does; one that cannot be
// written on one line is left out. The values come sorted by name.
SettingsDocument readSettingsDocument (const File& file, const StringArray& xmlValueKeys);

// The same for bytes already in memory (never nothing or unreachable).
SettingsDocument parseSettingsDocument (const void* data, size_t numBytes, const StringArray& xmlValueKeys);

// The file text for these values. A value is stored as an element only when that element reads
// back as exactly the same text; every other value is stored as it is, in an attribute. Values
// are never re-parsed without the guard and come back exactly as they were set.
std::unique_ptr<XmlElement> createSettingsDocument (const StringPairArray& values);

// The bytes of the settings file for these values, as they are written; empty when the reader
// would refuse them (too large for it, or unreadable), so nothing is written that the next start
// would throw away.
std::optional<std::string> settingsFileBytes (const StringPairArray& values, const StringArray& xmlValueKeys);
} // namespace juce::kestrum_standalone
