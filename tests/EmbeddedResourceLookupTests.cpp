/*
 * Checks the embedded resource table in kestrum::resources against the files in the source tree.
 * Names that are not resource names find nothing and set size to 0. Each entry's resource name is
 * derived from its original filename, and its bytes equal the file on disk. Indices out of range
 * give null, and entries are grouped by extension in a fixed order.
 */
#include "common/EmbeddedResources.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstring>

namespace res = kestrum::resources;

namespace
{
// The impulse response files in the order the table must hold them.
const char* const shippedImpulseResponses[] = {
    "TOLVEN I.wav", "TOLVEN II.wav", "TOLVEN III.wav", "KASDRO I.wav", "KASDRO II.wav", "PELUNA I.wav",
    "MAROVI I.wav", "MAROVI II.wav", "ESKAR I.wav", "ESKAR II.wav", "DUVANE I.wav", "DUVANE II.wav",
    "RILMO II.wav", "RILMO III.wav", "SORVIK I.wav", "SORVIK II.wav", "SORVIK III.wav", "NUVERA I.wav",
    "NUVERA II.wav", "NUVERA III.wav", "LOBRIX II.wav", "VERUNA I.wav", "VERUNA II.wav", "HOLBRAN I.wav",
    "HOLBRAN II.wav", "HOLBRAN III.wav",
};

const char* const shippedFonts[] = { "JostBlack.ttf", "MontserratBold.ttf", "MontserratLight.ttf", "MontserratMedium.ttf" };

// Non-alphanumerics become '_', and a leading digit gets a '_' in front.
juce::String expectedResourceName (const juce::String& fileName)
{
    // For example, "TOLVEN I.wav" becomes "TOLVEN_I_wav". Non-ASCII letters, at 128 and above,
    // also become '_'.
    juce::String name;
    for (auto c : fileName)
        name << (juce::CharacterFunctions::isLetterOrDigit (c) && c < 128 ? juce::String::charToString (c) : juce::String ("_"));
    return juce::CharacterFunctions::isDigit (name[0]) ? "_" + name : name;
}

juce::File findResourceFile (const juce::String& fileName)
{
    // KESTRUM_SOURCE_DIR comes from the build. The search is recursive and returns the first file
    // with the same name. If none is found it returns an empty File, which fails the load assert
    // in the caller.
    const juce::File root (juce::String (KESTRUM_SOURCE_DIR) + "/Resources");
    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFiles))
        if (entry.getFile().getFileName() == fileName)
            return entry.getFile();
    return {};
}

// Order of the groups in the table: impulse responses, presets, fonts, images.
int groupOf (const juce::String& fileName)
{
    // The suffix test ignores case. Group 4 marks a file of no known kind.
    for (auto [extension, group] : { std::pair { ".wav", 0 }, { ".orv", 1 }, { ".ttf", 2 }, { ".png", 3 } })
        if (fileName.endsWithIgnoreCase (extension))
            return group;
    return 4;
}
} // namespace

TEST (EmbeddedResourceLookup, NamesThatAreNotResourceNamesFindNothing)
{
    const char* const misses[] = {
        nullptr, "", "no_such_resource",
        "TOLVEN I.wav", "JostBlack.ttf",        // source file names, not resource names
        "tolven_i_wav", "TOLVEN_I_WAV", "jostblack_ttf",  // case matters
        "TOLVEN_I_wa", "TOLVEN_I_wav_",
    };

    for (auto* name : misses)
    {
        const auto label = juce::String (name == nullptr ? "(null)" : name);
        // size starts nonzero so the test can show that a miss resets it to 0.
        int size = 12345;
        EXPECT_EQ (res::getNamedResource (name, size), nullptr) << label;
        EXPECT_EQ (size, 0) << label;
        EXPECT_EQ (res::getNamedResourceOriginalFilename (name), nullptr) << label;
    }
}

TEST (EmbeddedResourceLookup, EveryEntryIsFoundWithItsFileBytes)
{
    const auto count = res::getNumResources();
    // 26 impulse responses plus 4 fonts give at least 30 entries.
    ASSERT_GE (count, 30);

    for (int i = 0; i < count; ++i)
    {
        const auto* name = res::getResourceNameAt (i);
        const auto* original = res::getOriginalFilenameAt (i);
        ASSERT_NE (name, nullptr);
        ASSERT_NE (original, nullptr);

        EXPECT_EQ (juce::String (name), expectedResourceName (original)) << original;

        const auto* found = res::getNamedResourceOriginalFilename (name);
        ASSERT_NE (found, nullptr) << name;
        EXPECT_STREQ (found, original);

        int size = 0;
        const auto* data = res::getNamedResource (name, size);
        ASSERT_NE (data, nullptr) << name;

        juce::MemoryBlock onDisk;
        ASSERT_TRUE (findResourceFile (original).loadFileAsData (onDisk)) << original;
        ASSERT_EQ ((size_t) size, onDisk.getSize()) << original;
        EXPECT_EQ (std::memcmp (data, onDisk.getData(), onDisk.getSize()), 0) << original;
    }

    // Both ends just outside the table, -1 and count, must give null.
    EXPECT_EQ (res::getResourceNameAt (-1), nullptr);
    EXPECT_EQ (res::getResourceNameAt (count), nullptr);
    EXPECT_EQ (res::getOriginalFilenameAt (-1), nullptr);
    EXPECT_EQ (res::getOriginalFilenameAt (count), nullptr);
}

TEST (EmbeddedResourceLookup, TableOrderIsImpulseResponsesPresetsFontsImages)
{
    juce::StringArray irs, fonts;
    // Groups may only stay the same or increase along the table. The impulse responses and fonts
    // are compared in full, in table order.
    int previousGroup = 0;

    for (int i = 0; i < res::getNumResources(); ++i)
    {
        const juce::String original (res::getOriginalFilenameAt (i));
        const auto group = groupOf (original);
        EXPECT_GE (group, previousGroup) << original << " is out of its group";
        EXPECT_LT (group, 4) << original << " is of no known kind";
        previousGroup = group;

        if (group == 0)
            irs.add (original);
        else if (group == 2)
            fonts.add (original);
    }

    EXPECT_EQ (irs, juce::StringArray (shippedImpulseResponses, (int) std::size (shippedImpulseResponses)));
    EXPECT_EQ (fonts, juce::StringArray (shippedFonts, (int) std::size (shippedFonts)));
}
