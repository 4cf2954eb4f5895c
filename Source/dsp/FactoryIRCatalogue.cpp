/*
 * Builds the process-wide list of embedded WAV impulse responses from the resource table. Each
 * entry points into the table and gets a display name and a sort key. A name with the numbered
 * prefix and only digits before its extension is ordered by that number, and every other name
 * comes after all numbered ones. The list is sorted once and kept in a function-local static.
 */
#include "FactoryIRCatalogue.h"

#include "WavHeaderCheck.h"
#include "common/EmbeddedResources.h"

#include <algorithm>
#include <limits>

namespace
{
    constexpr int unnumberedKey = std::numeric_limits<int>::max();
    const char* const numberedPrefix = "Orv Cab ";
}

int factoryIRSortKey (const juce::String& sourceFileName)
{
    // The prefix match is case-sensitive, while the ".wav" ending may be in any case.
    if (! sourceFileName.startsWith (numberedPrefix) || ! sourceFileName.endsWithIgnoreCase (".wav"))
        return unnumberedKey;

    auto text = sourceFileName.fromFirstOccurrenceOf (numberedPrefix, false, false);
    const auto extension = text.lastIndexOf (".wav");

    if (extension >= 0)
        text = text.substring (0, extension);

    text = text.trim();

    // Trimming lets "Orv Cab 12 .wav" give 12. An all-zero number such as "00" counts as 0, which
    // std::max below lifts to key 1.
    if (! text.containsOnly ("0123456789"))
        return unnumberedKey;

    // Saturate instead of overflowing on absurdly long digit runs.
    std::int64_t value = 0;

    for (auto c : text)
    {
        value = value * 10 + (c - '0');

        // value stays below the int maximum before each step, so the 64-bit product cannot
        // overflow. Once it reaches that maximum, the name sorts with the unnumbered ones.
        if (value >= unnumberedKey)
            return unnumberedKey;
    }

    return std::max (1, (int) value);
}

juce::String factoryIRDisplayName (const juce::String& sourceFileName)
{
    return sourceFileName.upToLastOccurrenceOf (".", false, false).trim();
}

bool addFactoryIR (std::vector<FactoryIR>& list, const char* sourceFileName, const char* data, int size)
{
    if (sourceFileName == nullptr)
        return false;

    const auto fileName = juce::String::fromUTF8 (sourceFileName);

    if (! fileName.endsWithIgnoreCase (".wav") || data == nullptr || size <= 0)
        return false;

    if (! isUsableWavHeader (data, (std::size_t) size))
        return false;

    list.push_back ({ data, (std::uint64_t) size, factoryIRDisplayName (fileName), factoryIRSortKey (fileName) });
    return true;
}

void sortFactoryIRList (std::vector<FactoryIR>& list)
{
    // Numbered entries sort by their number, so 2 comes before 10. Entries with equal keys,
    // including all unnumbered ones, fall back to natural name order. std::sort leaves equal names
    // in no set order.
    std::sort (list.begin(), list.end(), [] (const FactoryIR& a, const FactoryIR& b)
    {
        if (a.sortKey != b.sortKey)
            return a.sortKey < b.sortKey;

        return a.name.compareNatural (b.name) < 0;
    });
}

void buildFactoryIRList (std::vector<FactoryIR>& list)
{
    namespace res = kestrum::resources;

    const auto count = res::getNumResources();
    // Clamping to zero keeps a negative count from turning into a huge size_t.
    list.reserve ((std::size_t) std::max (0, count));

    for (int i = 0; i < count; ++i)
    {
        const auto* resourceName = res::getResourceNameAt (i);
        const auto* sourceFileName = res::getNamedResourceOriginalFilename (resourceName);

        if (sourceFileName == nullptr || ! juce::String::fromUTF8 (sourceFileName).endsWithIgnoreCase (".wav"))
            continue;

        int size = 0;
        const auto* data = res::getNamedResource (resourceName, size);
        addFactoryIR (list, sourceFileName, data, size);
    }

    sortFactoryIRList (list);
}

const std::vector<FactoryIR>& getFactoryIRList()
{
    // The static is initialised once, in a thread-safe way, and every later call returns the same
    // vector.
    static const std::vector<FactoryIR> list = []
    {
        std::vector<FactoryIR> built;
        buildFactoryIRList (built);
        return built;
    }();

    return list;
}
