/*
 * Tests the factory impulse response catalogue. factoryIRSortKey takes the number from names of
 * the form "Orv Cab N.wav" and gives INT_MAX to all other names. factoryIRDisplayName strips the
 * extension and surrounding whitespace. addFactoryIR accepts only .wav data in either case that
 * parses as a WAV file, and stores a pointer to the source bytes. sortFactoryIRList orders by key,
 * then by natural, case-insensitive name. The shipped list built from the embedded resources is
 * then checked against these rules.
 */
#include "dsp/FactoryIRCatalogue.h"
#include "common/EmbeddedResources.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace
{
// The key for names that carry no number, so they sort after every numbered name.
const int unnumbered = INT_MAX;

// A small valid file: mono 16-bit PCM, 48 kHz, two samples.
const unsigned char tinyWav[] = {
    'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E',
    'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0, 0x80, 0xBB, 0, 0, 0, 0x77, 1, 0, 2, 0, 16, 0,
    'd', 'a', 't', 'a', 4, 0, 0, 0, 1, 0, 2, 0,
};

// The catalogue functions take char data, so the unsigned byte table is reinterpreted rather than
// copied.
const char* tinyWavData() { return reinterpret_cast<const char*> (tinyWav); }
const int tinyWavSize = (int) sizeof (tinyWav);

std::vector<juce::String> namesOf (const std::vector<FactoryIR>& list)
{
    std::vector<juce::String> names;
    for (const auto& ir : list)
        names.push_back (ir.name);
    return names;
}
} // namespace

TEST (FactoryIRCatalogue, SortKeys)
{
    // 0 and a missing number both give key 1. A space before ".wav" is allowed, so "12 .wav" gives
    // 12. A lowercase prefix, a missing space or a sign gives no number. 2147483646 is the largest
    // key that still sorts before unnumbered names, and a longer number saturates to INT_MAX.
    const std::vector<std::pair<const char*, int>> table {
        { "Orv Cab 3.wav", 3 },
        { "Orv Cab 12 .wav", 12 },
        { "Orv Cab  7 .WAV.wav", unnumbered },  // "7 .WAV" is not all digits
        { "Orv Cab 0.wav", 1 },
        { "Orv Cab 1.wav", 1 },
        { "Orv Cab 2.wav", 2 },
        { "Orv Cab .wav", 1 },
        { "Orv Cab 3a.wav", unnumbered },
        { "orv cab 3.wav", unnumbered },
        { "Orv Cab 3.WAV", unnumbered },  // passes the suffix test, but the cut is case-sensitive
        { "Orv Cab 3.aif", unnumbered },
        { "Orv Cab3.wav", unnumbered },
        { "Orv Cab -3.wav", unnumbered },
        { "Orv Cab 2147483646.wav", 2147483646 },
        { "Orv Cab 99999999999999999999.wav", unnumbered },  // saturates, no overflow
        { "TOLVEN I.wav", unnumbered },
        { "", unnumbered },
    };

    for (const auto& [name, key] : table)
        EXPECT_EQ (factoryIRSortKey (name), key) << name;
}

TEST (FactoryIRCatalogue, DisplayNames)
{
    // Only the last dot starts the extension, so "A.B.wav" keeps "A.B". Tabs and spaces are
    // trimmed, and a name without a dot is kept as it is.
    const std::vector<std::pair<const char*, const char*>> table {
        { "TOLVEN I.wav", "TOLVEN I" },
        { "Cab A .wav", "Cab A" },
        { "  Cab B\t.WAV", "Cab B" },
        { "A.B.wav", "A.B" },
        { ".wav", "" },
        { "NoDot", "NoDot" },
        { " spaced ", "spaced" },
    };

    for (const auto& [file, display] : table)
        EXPECT_EQ (factoryIRDisplayName (file), juce::String (display)) << file;
}

TEST (FactoryIRCatalogue, AddKeepsOnlyUsableWavFiles)
{
    std::vector<FactoryIR> list;

    // Both ".wav" and ".WAV" are accepted. A null name or data, a size of zero or less, a non-WAV
    // extension or a cut data chunk each add nothing.
    EXPECT_TRUE (addFactoryIR (list, "Lower.wav", tinyWavData(), tinyWavSize));
    EXPECT_TRUE (addFactoryIR (list, "Upper.WAV", tinyWavData(), tinyWavSize));
    EXPECT_FALSE (addFactoryIR (list, nullptr, tinyWavData(), tinyWavSize));
    EXPECT_FALSE (addFactoryIR (list, "Preset.orv", tinyWavData(), tinyWavSize));
    EXPECT_FALSE (addFactoryIR (list, "Wave.wave", tinyWavData(), tinyWavSize));
    EXPECT_FALSE (addFactoryIR (list, "Null.wav", nullptr, tinyWavSize));
    EXPECT_FALSE (addFactoryIR (list, "Empty.wav", tinyWavData(), 0));
    EXPECT_FALSE (addFactoryIR (list, "Negative.wav", tinyWavData(), -5));
    EXPECT_FALSE (addFactoryIR (list, "Short.wav", tinyWavData(), tinyWavSize - 1));  // data chunk cut

    ASSERT_EQ (list.size(), 2u);
    EXPECT_EQ (list[0].name, "Lower");
    EXPECT_EQ (list[0].data, (const void*) tinyWavData());  // points into the source, not a copy
    EXPECT_EQ (list[0].size, (std::uint64_t) tinyWavSize);
    EXPECT_EQ (list[1].name, "Upper");
    // "Upper" has no numbered prefix, so it sorts as unnumbered.
    EXPECT_EQ (list[1].sortKey, unnumbered);
}

TEST (FactoryIRCatalogue, SortsByKeyThenNaturalName)
{
    std::vector<FactoryIR> list;
    for (auto* file : { "zeta.wav", "Orv Cab 12.wav", "Alpha 10.wav", "Orv Cab 3.wav", "alpha 9.wav",
                        "Orv Cab 0.wav", "Beta.wav", "Orv Cab 2.wav", "ALPHA 10b.wav" })
        ASSERT_TRUE (addFactoryIR (list, file, tinyWavData(), tinyWavSize)) << file;

    sortFactoryIRList (list);

    // Numbered names come first, by number. The rest follow in natural, case-insensitive order, so
    // 9 sorts before 10, and "10" before "10b".
    const std::vector<juce::String> expected { "Orv Cab 0", "Orv Cab 2", "Orv Cab 3", "Orv Cab 12",
                                               "alpha 9", "Alpha 10", "ALPHA 10b", "Beta", "zeta" };
    EXPECT_EQ (namesOf (list), expected);
}

TEST (FactoryIRCatalogue, ShippedCatalogueIsInNaturalOrder)
{
    const auto& list = getFactoryIRList();

    const std::vector<juce::String> expected {
        "DUVANE I", "DUVANE II", "ESKAR I", "ESKAR II", "HOLBRAN I", "HOLBRAN II", "HOLBRAN III",
        "KASDRO I", "KASDRO II", "LOBRIX II", "MAROVI I", "MAROVI II", "NUVERA I", "NUVERA II",
        "NUVERA III", "PELUNA I", "RILMO II", "RILMO III", "SORVIK I", "SORVIK II", "SORVIK III",
        "TOLVEN I", "TOLVEN II", "TOLVEN III", "VERUNA I", "VERUNA II",
    };
    EXPECT_EQ (namesOf (list), expected);
    ASSERT_EQ (list.size(), 26u);
    EXPECT_EQ (list[7 - 1].name, "HOLBRAN III");  // default of the second cabinet

    for (const auto& ir : list)
    {
        // None of the shipped names has the numbered prefix, so the list is in plain natural name
        // order.
        EXPECT_EQ (ir.sortKey, unnumbered) << ir.name;

        // Each entry points at the embedded file itself, with its size.
        const auto resourceName = (ir.name + ".wav").replaceCharacter (' ', '_').replaceCharacter ('.', '_');
        int size = 0;
        const auto* data = kestrum::resources::getNamedResource (resourceName.toRawUTF8(), size);
        EXPECT_EQ (ir.data, (const void*) data) << ir.name;
        EXPECT_EQ (ir.size, (std::uint64_t) size) << ir.name;
    }
}
