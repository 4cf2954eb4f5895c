/*
 * Turns what a user typed into a user-preset file name, or refuses it. cleanTypedName turns unsafe
 * characters into spaces and strips endings. sanitisePresetName then refuses dot-only and device
 * names, caps the length with capLength and refuses what the id rules would change.
 * describeRefusedPresetName repeats those steps in the same order to name the one that refused.
 */
#include "PresetNameSanitiser.h"

#include "PresetLocations.h"

namespace Orvane::presets
{
namespace
{
// Control characters (C0, DEL, C1) and the bidirectional embeddings, overrides and isolates,
// which would show a name reversed or scrambled in file listings.
bool isControlOrBidiOverride (juce::juce_wchar c)
{
    return c < 32 || (c >= 0x7f && c <= 0x9f) || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

bool isReplaced (juce::juce_wchar c)
{
    return isControlOrBidiOverride (c) || juce::CharacterFunctions::isWhitespace (c) || juce::String ("/\\:*?\"<>|").containsChar (c);
}

bool isReservedDeviceName (const juce::String& text)
{
    // The stem runs to the first dot, so "con.txt" and "Com1.x" are reserved, while "COM0" and
    // ".con" are not.
    const auto stem = (text.startsWithChar ('.') ? juce::String() : text.upToFirstOccurrenceOf (".", false, false)).trim().toUpperCase();
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
        return true;
    return stem.length() == 4 && (stem.startsWith ("COM") || stem.startsWith ("LPT")) && stem.getLastCharacter() >= '1'
        && stem.getLastCharacter() <= '9';
}

// The longest prefix of at most maxCharacters characters whose UTF-8 form fits maxBytes.
juce::String capLength (const juce::String& text, int maxCharacters, size_t maxBytes)
{
    juce::String result;
    size_t bytes = 0;
    int count = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty() && count < maxCharacters; ++count)
    {
        const auto c = p.getAndAdvance();
        const auto size = juce::CharPointer_UTF8::getBytesRequiredFor (c);
        // Stops at the first character that would overflow, so a multi-byte character is never
        // split; count caps the characters separately.
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        result += juce::String::charToString (c);
    }
    return result;
}
// The typed name with a ".orv" ending dropped, unsafe characters made spaces and trailing dots
// and spaces gone; no length cap and no refusal yet.
juce::String cleanTypedName (const juce::String& name)
{
    auto text = name.trim();
    if (text.endsWithIgnoreCase (kestrum::presets::presetFileExtension))
        text = text.dropLastCharacters (4).trim();

    juce::String replaced;
    bool inRun = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (isReplaced (c))
        {
            if (! inRun)
                replaced += " ";
            inRun = true;
        }
        else
        {
            replaced += juce::String::charToString (c);
            inRun = false;
        }
    }
    text = replaced.trim();

    // "Pad. ." loses its trailing dots and spaces and becomes "Pad".
    while (text.isNotEmpty() && (text.endsWithChar ('.') || text.endsWithChar (' ')))
        text = text.dropLastCharacters (1).trimEnd();
    return text.trim();
}

bool breaksIdRules (const juce::String& text)
{
    const auto id = juce::String (kestrum::presets::userPackName) + "/" + text;
    // A name still ending in ".orv", as "x.orv.orv" does after one ending is dropped, changes
    // under normalisation and is refused.
    return text.contains ("..") || kestrum::presets::normalisePresetId (id) != id;
}
} // namespace

juce::String sanitisePresetName (const juce::String& name)
{
    auto text = cleanTypedName (name);
    // These refusals are checked before capping, on the whole cleaned name.
    if (text.isEmpty() || text == "." || text == ".." || isReservedDeviceName (text))
        return {};

    text = capLength (text, maxPresetNameCharacters, (size_t) maxPresetNameBytes).trim();
    // Capping can leave a new trailing dot or space, so they are removed again.
    while (text.endsWithChar ('.'))
        text = text.dropLastCharacters (1).trimEnd();
    if (text.isEmpty() || text == "." || text == "..")
        return {};

    // What the id rules would refuse or read differently ("a..b", "x.orv") is refused here too.
    if (breaksIdRules (text))
        return {};
    return text;
}

juce::String describeRefusedPresetName (const juce::String& name)
{
    if (name.trim().isEmpty())
        return "Enter a preset name to continue.";

    const auto text = cleanTypedName (name);
    if (text.isEmpty() || text == "." || text == "..")
        return "A preset name needs more than dots, spaces and the characters / \\ : * ? \" < > |. Enter another name.";
    if (isReservedDeviceName (text))
        return "\"" + text.upToFirstOccurrenceOf (".", false, false).trim()
               + "\" is a name some systems keep for a device. Enter another name.";
    if (text.contains (".."))
        return "A preset name cannot contain two dots in a row (\"..\"). Enter another name.";
    // With "..", slashes and edge spaces already ruled out, the only id-rule breach left is a
    // ".orv" ending.
    if (breaksIdRules (capLength (text, maxPresetNameCharacters, (size_t) maxPresetNameBytes).trim()))
        return "A preset name cannot end in \"" + juce::String (kestrum::presets::presetFileExtension) + "\". Enter another name.";
    // Reached, for example, when the first 64 characters are only dots and single spaces, which
    // capping and trimming strip to nothing.
    return "This name cannot be used for a preset. Enter another name.";
}
} // namespace Orvane::presets
