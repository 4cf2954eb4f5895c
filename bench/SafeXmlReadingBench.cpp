// The guarded XML reader on the largest real documents and on hostile ones within its bounds.
#include "common/SafeXmlParsing.h"
#include "processor/KestrumAmpAudioProcessor.h"
#include "support/UserIRBanks.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
// A saved state whose bank holds 512 paths of 200 Cyrillic letters: every letter is a character
// reference, twice over in the clean snapshot.
juce::String cyrillicBankState()
{
    KestrumAmpAudioProcessor processor;
    juce::StringArray names;
    for (int i = 0; i < 512; ++i)
    {
        juce::String name;
        for (int j = 0; j < 200; ++j)
            name << juce::String::charToString ((juce::juce_wchar) (0x0430 + (i + j) % 32));
        names.add (name + juce::String (i));
    }
    kestrum::test::installNamedBank (processor, names);
    processor.setPresetBaseline ("User/Cyrillic");
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    return *kestrum::state::unwrapBinaryXmlText (chunk.getData(), (int) chunk.getSize());
}

void readAndCheck (benchmark::State& state, const juce::String& text)
{
    for (auto _ : state)
    {
        auto xml = kestrum::state::parseXmlSafely (text);
        if (xml == nullptr)
            state.SkipWithError ("refused");
        benchmark::DoNotOptimize (xml);
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
}
} // namespace

static void BM_SafeXmlCyrillicBankState (benchmark::State& state)
{
    static const auto text = cyrillicBankState();
    readAndCheck (state, text);
}
BENCHMARK (BM_SafeXmlCyrillicBankState)->Unit (benchmark::kMillisecond);

static void BM_SafeXmlAttributeOfReferences (benchmark::State& state)
{
    static const auto text = "<r t=\"" + juce::String::repeatedString ("&#1076;", 500000) + "\"/>";
    readAndCheck (state, text);
}
BENCHMARK (BM_SafeXmlAttributeOfReferences)->Unit (benchmark::kMillisecond);

// Range 0: how many of the item bound's attributes, in elements of as many attributes as names may
// be handed to the framework, all with entities in their values.
static void BM_SafeXmlElementsFullOfAttributes (benchmark::State& state)
{
    const auto text = [&state]
    {
        // Grown in a std::string: a String appended to thousands of times copies itself each time.
        std::string t ("<r>");
        const auto perElement = kestrum::state::maxXmlNames - 2; // "r" and "e" are names too
        for (int written = 0; written + perElement + 1 < (int) state.range (0);)
        {
            t += "<e";
            for (int i = 0; i < perElement; ++i, ++written)
                t += " a" + std::to_string (i) + "=\"&amp;'&quot;\"";
            t += "/>";
            ++written;
        }
        return juce::String (t + "</r>");
    }();
    readAndCheck (state, text);
}
BENCHMARK (BM_SafeXmlElementsFullOfAttributes)->Arg (16384)->Arg (32767)->Unit (benchmark::kMillisecond);

// Range 0: how many attributes of names never seen before on one tag, read by a reader that takes
// two names; the names are new at every read, as in a stream of hostile documents.
static void BM_SafeXmlNewNamesLeftOut (benchmark::State& state)
{
    static int round = 0;
    const kestrum::state::XmlAttributeNames taken { "id", "value" };
    for (auto _ : state)
    {
        state.PauseTiming();
        std::string text ("<r");
        const auto prefix = " n" + std::to_string (++round) + "x";
        for (int i = 0; i < (int) state.range (0); ++i)
            text += prefix + std::to_string (i) + "=\"1\"";
        const juce::String document (text + "/>");
        state.ResumeTiming();
        auto xml = kestrum::state::parseXmlSafely (document, &taken);
        if (xml == nullptr)
            state.SkipWithError ("refused");
        benchmark::DoNotOptimize (xml);
    }
}
BENCHMARK (BM_SafeXmlNewNamesLeftOut)->Arg (16383)->Arg (32767)->Unit (benchmark::kMillisecond)->Iterations (3);
