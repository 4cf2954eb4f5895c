// The guarded XML reader on the largest real documents and on hostile ones within its bounds.
#include "common/SafeXmlParsing.h"
#include "processor/KestrumAmpAudioProcessor.h"
#include "support/UserIRBanks.h"

#include <benchmark/benchmark.h>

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

static void BM_SafeXmlTagWithManyAttributes (benchmark::State& state)
{
    static const auto text = []
    {
        juce::String t ("<r");
        for (int i = 0; i < kestrum::state::maxXmlItems - 1; ++i)
            t << " a" << i << "=\"&amp;'&quot;\"";
        return t + "/>";
    }();
    readAndCheck (state, text);
}
BENCHMARK (BM_SafeXmlTagWithManyAttributes)->Unit (benchmark::kMillisecond);
