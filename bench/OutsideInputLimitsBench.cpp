// Message-thread work on outside input at the largest size each reader takes: a parameter value
// made of exponents, a stored preset id of tens of thousands of letters, attributes the program
// does not know, and tens of thousands of impulse-response files chosen at once.
#include "pages/UserIRLoader.h"
#include "presetbar/PresetController.h"
#include "processor/KestrumAmpAudioProcessor.h"
#include "support/BinaryChunk.h"

#include <benchmark/benchmark.h>

namespace
{
juce::String stateText()
{
    KestrumAmpAudioProcessor source;
    juce::MemoryBlock chunk;
    source.getStateInformation (chunk);
    return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize())->toString();
}

// A saved state with this many attributes of made-up names on the root (or on one parameter
// entry), its clean snapshot kept or declared invalid.
juce::MemoryBlock stateWithUnknownAttributes (bool onParameterEntry, bool cleanSnapshotValid, int count)
{
    juce::String attributes;
    for (int i = count; --i >= 0;)
        attributes << " x" << i << "=\"1\"";

    auto text = stateText();
    text = onParameterEntry ? text.replaceFirstOccurrenceOf ("<PARAM id=\"inputGain\"", "<PARAM id=\"inputGain\"" + attributes)
                            : text.replaceFirstOccurrenceOf ("<KestrumAmpParameters", "<KestrumAmpParameters" + attributes);
    if (! cleanSnapshotValid)
        text = text.replaceFirstOccurrenceOf ("cleanSnapshotValid=\"1\"", "cleanSnapshotValid=\"0\"");
    return kestrum::test::binaryChunkOf (text);
}

struct BlankPresetStore : Orvane::presets::Provider
{
    juce::File getPresetsRoot() override { return {}; }
    juce::File getFileForPreset (const juce::String&) override { return {}; }
    bool loadPreset (const juce::String&) override { return false; }
    bool savePreset (const juce::String&, bool) override { return false; }
    bool deletePreset (const juce::String&) override { return false; }
    bool isReadOnly (const juce::String&) override { return true; }
};
} // namespace

// A 3.5 MB state whose one parameter value is "1e11111" over and over, restored.
static void BM_RestoreStateOfExponentRuns (benchmark::State& state)
{
    KestrumAmpAudioProcessor source;
    juce::MemoryBlock chunk;
    source.getStateInformation (chunk);
    auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    xml->getChildByAttribute ("id", "inputGain")->setAttribute ("value", juce::String::repeatedString ("1e11111", 3500000 / 7));
    juce::AudioProcessor::copyXmlToBinary (*xml, chunk);

    KestrumAmpAudioProcessor processor;
    for (auto _ : state)
        processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    state.counters["chunk_MB"] = (double) chunk.getSize() / (1024.0 * 1024.0);
}
BENCHMARK (BM_RestoreStateOfExponentRuns)->Unit (benchmark::kMillisecond)->Iterations (3);

// One paint of the preset bar's name with a stored id of 64,000 letters.
static void BM_PaintPresetBarWithLongId (benchmark::State& state)
{
    BlankPresetStore store;
    juce::Component parent;
    parent.setSize (992, 720);
    Orvane::presets::Controller controller (store, parent, {}, {});
    controller.getBar().setBounds (272, 88, 448, 40);
    controller.setCurrentPreset ("User/" + juce::String::repeatedString ("W", 64000), false);

    auto& display = controller.getBar().getDisplayButton();
    juce::Image image (juce::Image::ARGB, display.getWidth(), display.getHeight(), true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        display.paintEntireComponent (g, false);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_PaintPresetBarWithLongId)->Unit (benchmark::kMillisecond)->Iterations (3);

// Range 0: the 30,000 unknown attributes on the root (0) or on a parameter entry (1). A save
// after the restore, the cost every later save pays.
static void BM_SaveAfterRestoringUnknownAttributes (benchmark::State& state)
{
    const auto chunk = stateWithUnknownAttributes (state.range (0) == 1, true, 30000);
    KestrumAmpAudioProcessor processor;
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    juce::MemoryBlock saved;
    for (auto _ : state)
        processor.getStateInformation (saved);
    state.counters["saved_kB"] = (double) saved.getSize() / 1024.0;
}
BENCHMARK (BM_SaveAfterRestoringUnknownAttributes)->DenseRange (0, 1)->Unit (benchmark::kMillisecond)->Iterations (3);

// The same states restored without a usable clean snapshot, so the restore takes a new one.
static void BM_RestoreUnknownAttributesWithoutCleanSnapshot (benchmark::State& state)
{
    const auto chunk = stateWithUnknownAttributes (state.range (0) == 1, false, 30000);
    KestrumAmpAudioProcessor processor;
    for (auto _ : state)
        processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
}
BENCHMARK (BM_RestoreUnknownAttributesWithoutCleanSnapshot)->DenseRange (0, 1)->Unit (benchmark::kMillisecond)->Iterations (3);

// 40,000 impulse-response files chosen at once in one folder (the names need not exist: the
// choice is gathered from their names, and the folder's listing adds nothing).
static void BM_GatherFortyThousandChosenFiles (benchmark::State& state)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kestrum-gather-bench");
    folder.createDirectory();
    juce::Array<juce::File> chosen;
    for (int i = 0; i < 40000; ++i)
        chosen.add (folder.getChildFile ("cab " + juce::String (i) + ".wav"));

    for (auto _ : state)
    {
        auto candidates = userirs::gatherCandidates (chosen);
        benchmark::DoNotOptimize (candidates);
    }
    folder.deleteRecursively();
}
BENCHMARK (BM_GatherFortyThousandChosenFiles)->Unit (benchmark::kMillisecond)->Iterations (3);

// A preset holding an element the program does not read with 30,000 attributes: picked (its tree
// applied as the preset store applies it), then a save, the cost every later save pays.
static void BM_SaveAfterPickingAPresetWithAnUnknownElement (benchmark::State& state)
{
    juce::String attributes;
    for (int i = 30000; --i >= 0;)
        attributes << " x" << i << "=\"1\"";
    const auto text = stateText().replaceFirstOccurrenceOf ("</KestrumAmpParameters>", "<note" + attributes + "/></KestrumAmpParameters>");

    KestrumAmpAudioProcessor processor;
    juce::ValueTree tree;
    if (! processor.parsePresetData (text.toRawUTF8(), (int) text.getNumBytesAsUTF8(), tree))
    {
        state.SkipWithError ("the preset was refused");
        return;
    }
    processor.apvts.replaceState (tree);
    juce::MemoryBlock saved;
    for (auto _ : state)
        processor.getStateInformation (saved);
}
BENCHMARK (BM_SaveAfterPickingAPresetWithAnUnknownElement)->Unit (benchmark::kMillisecond)->Iterations (3);
