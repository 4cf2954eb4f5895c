/*
 * Tests the preset name rules. Typed names are either cleaned or refused, where refused means an
 * empty result. Every accepted name must map straight to its own User file. Names are capped both
 * by character count and by UTF-8 bytes. Each refusal must get a message naming the rule it
 * breaks.
 */
#include "presets/PresetLocations.h"
#include "presets/PresetNameSanitiser.h"

#include <gtest/gtest.h>

using Orvane::presets::sanitisePresetName;

TEST (PresetNameSanitiser, CleansOrRefusesTypedNames)
{
    // Each pair holds the typed name and the expected result, where empty means refused. Forbidden
    // characters and controls become single spaces, and a trailing ".orv" in any case is dropped.
    // Reserved device names are refused even with an extension, while "CON1" and "COM10" pass.
    const std::pair<const char*, const char*> cases[] = {
        { "  My Rock.orv  ", "My Rock" }, { "Lead.ORV", "Lead" }, { "a:b*c", "a b c" }, { "a / b", "a b" },
        { "Clean...", "Clean" }, { "tab\there\nnow", "tab here now" }, { "x?\"<>|y", "x y" }, { "CON1", "CON1" },
        { "COM10", "COM10" }, { ".con", ".con" }, { "Crunch", "Crunch" },
        // refused
        { "///", "" }, { "...", "" }, { "  ", "" }, { "", "" }, { "con", "" }, { "Com1.txt", "" }, { "LPT9", "" },
        { "nul.orv", "" }, { "a..b", "" }, { "..x", "" }, { "x.orv.orv", "" },
        // DEL, C1 controls and bidirectional overrides and isolates, which scramble listings
        { "a\x7f" "b", "a b" }, { "\x7f", "" }, { "a\xc2\x85" "b", "a b" }, { "evil\xe2\x80\xaegpj.exe", "evil gpj.exe" },
        { "\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad", "" }, { "x\xe2\x81\xa6y\xe2\x81\xa9", "x y" },
        { "\xe2\x81\xa7\xe2\x81\xa8", "" }, { "caf\xc3\xa9 \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", "caf\xc3\xa9 \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d" },
    };
    // Both sides are decoded from UTF-8 so the multi-byte rows compare as characters, and the
    // typed bytes are printed with any failure.
    for (const auto& [typed, safe] : cases)
        EXPECT_EQ (sanitisePresetName (juce::String::fromUTF8 (typed)), juce::String::fromUTF8 (safe)) << typed;
}

TEST (PresetNameSanitiser, EveryAcceptedNameIsAUserPresetId)
{
    for (const auto* typed : { "a..b", "x. .y", "My Preset", "v1.2", "..", "a.orv.orv", " .orv", "\\\\server" })
    {
        const auto safe = sanitisePresetName (typed);
        // Refused names have no file to map, so only accepted ones are checked.
        if (safe.isEmpty())
            continue;
        // The path must be exactly "User/" plus the name plus ".orv", so getFileForPreset must not
        // rewrite any name the sanitiser lets through.
        const auto file = kestrum::presets::getFileForPreset (juce::File ("/presets"), "User/" + safe);
        EXPECT_EQ (file.getFullPathName(), "/presets/User/" + safe + ".orv") << typed;
    }
}

TEST (PresetNameSanitiser, CapsCharactersAndUtf8Bytes)
{
    const auto seventy = juce::String::repeatedString ("abcdefghij", 7);
    EXPECT_EQ (sanitisePresetName (seventy), seventy.substring (0, 64));
    // Cutting at 64 characters leaves 63 "a" and a trailing space, which is then trimmed, so the
    // result has 63 characters.
    EXPECT_EQ (sanitisePresetName (juce::String::repeatedString ("a", 63) + " b"), juce::String::repeatedString ("a", 63));

    // 64 four-byte characters would make a 260-byte file name.
    const auto guitar = juce::String::fromUTF8 ("\xf0\x9f\x8e\xb8");
    const auto safe = sanitisePresetName (juce::String::repeatedString (guitar, 64));
    // Only whole four-byte characters fit within maxPresetNameBytes, so no character is split.
    EXPECT_EQ (safe, juce::String::repeatedString (guitar, Orvane::presets::maxPresetNameBytes / 4));
    const auto fileName = safe + ".orv";
    EXPECT_LE (fileName.getNumBytesAsUTF8(), 255u);
    // The hidden temporary file written beside it has room as well.
    EXPECT_LE (fileName.getNumBytesAsUTF8() + 22, 255u);
}

// Every name the sanitiser refuses has a reason of its own: only a blank entry is asked for a
// name, and no refusal falls through to the reason that names no rule.
TEST (PresetNameSanitiser, EveryRefusalSaysWhichRuleTheNameBreaks)
{
    using Orvane::presets::describeRefusedPresetName;
    const char* refused[] = { "///", "...", "..", ".", "con", "Com1.txt", "LPT9", "nul.orv", "a..b", "..x", "x.orv.orv",
                              "../../tmp/x", "\x7f", "\xe2\x81\xa7\xe2\x81\xa8", "a.orv.orv", "*?*" };
    for (const auto* typed : refused)
    {
        const auto name = juce::String::fromUTF8 (typed);
        // This is asserted first, so a refusal message is never checked for a name that was
        // accepted.
        ASSERT_TRUE (sanitisePresetName (name).isEmpty()) << typed;
        const auto why = describeRefusedPresetName (name);
        EXPECT_NE (why, "Enter a preset name to continue.") << typed;
        EXPECT_FALSE (why.startsWith ("This name cannot be used")) << typed;
    }
    // Only empty or whitespace-only input gets the prompt to enter a name.
    for (const auto* blank : { "", "   ", "\t" })
        EXPECT_EQ (describeRefusedPresetName (blank), "Enter a preset name to continue.");
}
