/*
 * Maps preset ids to files below the presets root and tells read-only ids from writable ones.
 * childOf joins by string and gives the empty File for an unknown root, so every later call
 * returns empty or false instead of resolving a relative path. getFileForPreset normalises an id
 * before checking and joining it.
 */
#include "PresetLocations.h"

#include "platform/PlatformFolders.h"

namespace kestrum::presets
{
juce::File getPresetsRootFolder()
{
    const auto base = platform::userApplicationDataFolder();
    if (! base)
        return {};
    return childOf (*base, "Orvane/Kestrum/Presets");
}

juce::File childOf (const juce::File& root, const juce::String& relativePath)
{
    if (! isKnownFolder (root))
        return {};
    auto base = root.getFullPathName();
    // The slash is added only when missing, so a root ending in "/" gives no "//".
    if (! base.endsWithChar ('/'))
        base << '/';
    return juce::File (base + relativePath);
}

juce::String normalisePresetId (const juce::String& id)
{
    auto text = id.trim().replaceCharacter ('\\', '/');
    // Four characters is the length of ".orv": " Pad.ORV " becomes "Pad".
    if (text.endsWithIgnoreCase (presetFileExtension))
        text = text.dropLastCharacters (4).trim();
    while (text.contains ("//"))
        text = text.replace ("//", "/");

    // File names are case-sensitive here, but "user/a" and "User/a" must be one preset.
    if (text.containsChar ('/'))
    {
        const auto first = text.upToFirstOccurrenceOf ("/", false, false);
        // Only the first segment is respelled: "factory/pad" becomes "Factory/pad".
        for (auto* canonical : { userPackName, factoryPackName })
            if (first.equalsIgnoreCase (canonical))
                text = juce::String (canonical) + text.fromFirstOccurrenceOf ("/", true, false);
    }
    return text;
}

juce::File getFileForPreset (const juce::File& root, const juce::String& id)
{
    if (! isKnownFolder (root))
        return {};

    const auto normalised = normalisePresetId (id);
    if (normalised.isEmpty() || normalised.startsWithChar ('/') || normalised.endsWithChar ('/')
        || normalised.contains ("..") || normalised.containsChar (':'))
        return {};

    // A bare name is a User preset: "Lead" maps to root/User/Lead.orv.
    if (! normalised.containsChar ('/'))
    {
        const auto userFolder = childOf (root, userPackName);
        const auto file = childOf (userFolder, normalised + presetFileExtension);
        return file.isAChildOf (userFolder) ? file : juce::File();
    }

    const auto file = childOf (root, normalised + presetFileExtension);
    return file.isAChildOf (root) ? file : juce::File();
}

bool isReadOnly (const juce::String& id)
{
    const auto text = id.trim().replaceCharacter ('\\', '/');
    // "user/x" is writable, "Factory/x" read-only, a bare "x" writable.
    return text.containsChar ('/') && ! text.startsWithIgnoreCase (juce::String (userPackName) + "/");
}

bool isInsideUserFolder (const juce::File& root, const juce::File& file)
{
    if (! isKnownFolder (root) || file.getFullPathName().isEmpty())
        return false;
    return file.isAChildOf (childOf (root, userPackName));
}
} // namespace kestrum::presets
