// The first byte picks the reader, the rest is its input: even -> a host state chunk into a live
// processor, odd -> preset bytes into a parameter tree.
#include "common/SafeXmlParsing.h"
#include "processor/KestrumAmpAudioProcessor.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace
{
juce::ScopedJuceInitialiser_GUI* juceRuntime = nullptr;
KestrumAmpAudioProcessor* processor = nullptr;

int depthOf (const juce::XmlElement& element)
{
    int deepest = 0;
    for (auto* child : element.getChildIterator())
        deepest = std::max (deepest, depthOf (*child));
    return deepest + 1;
}

// Whatever the guarded parser lets through stays within its nesting limit, as the parser
// itself reads the text: a scan that reads a construct differently from the parser shows here.
void checkGuardedParse (const std::uint8_t* data, int size)
{
    const auto xml = kestrum::state::parseBinaryOrTextXml (data, size, true);
    if (xml != nullptr && depthOf (*xml) > kestrum::state::maxXmlNestingDepth + 1)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // A private home, so the readers never see the real user folders.
    char pattern[] = "/tmp/kestrum-fuzz-home-XXXXXX";
    if (::mkdtemp (pattern) != nullptr)
    {
        ::setenv ("HOME", pattern, 1);
        ::setenv ("XDG_CONFIG_HOME", (std::string (pattern) + "/.config").c_str(), 1);
    }

    // Kept until the process ends: tearing JUCE down from static destructors races its own
    // shutdown list.
    juceRuntime = new juce::ScopedJuceInitialiser_GUI();
    processor = new KestrumAmpAudioProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (std::size_t) std::numeric_limits<int>::max())
        return 0;

    const auto* body = data + 1;
    const auto bodySize = (int) (size - 1);
    checkGuardedParse (body, bodySize);
    if ((data[0] & 1) == 0)
    {
        processor->setStateInformation (body, bodySize);
        juce::MemoryBlock chunk;
        processor->getStateInformation (chunk);
    }
    else
    {
        juce::ValueTree tree;
        if (processor->parsePresetData (body, bodySize, tree))
            (void) processor->createPresetText (tree);
    }
    return 0;
}
