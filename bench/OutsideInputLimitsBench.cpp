// Message-thread work on outside input, each at half its reader's limit and at the limit, in the
// worst shapes found: a parameter value made of one run of characters, an impulse-response path
// of endless "." segments or doubled "/", a stored preset id of tens
// of thousands of letters, tens of thousands of attributes the program does not know, tens of
// thousands of impulse-response files chosen at once or of preset files in a folder, and an
// impulse-response file made of nothing but tiny chunks. Linear work takes twice the time at the
// limit that it takes at half of it.
#include "common/SafeXmlParsing.h"
#include "dsp/UserIRFileReader.h"
#include "pages/UserIRLoader.h"
#include "presetbar/PresetController.h"
#include "presets/PresetList.h"
#include "processor/KestrumAmpAudioProcessor.h"
#include "support/BinaryChunk.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
// Names never used before in this run: the framework keeps every name it is handed, so a name
// repeated from an earlier read would cost it less than a hostile document's does. Grown in a
// std::string: a String appended to thousands of times copies itself each time.
std::string newNamePrefix()
{
    static int round = 0;
    return "n" + std::to_string (++round) + "x";
}

juce::String unknownAttributes (int count)
{
    const auto prefix = newNamePrefix();
    std::string text;
    for (int i = count; --i >= 0;)
        text += " " + prefix + std::to_string (i) + "=\"1\"";
    return juce::String (text);
}

// This many elements the program does not read, of one new name.
juce::String unknownElements (int count)
{
    const auto name = "<" + newNamePrefix() + "/>";
    std::string text;
    for (int i = count; --i >= 0;)
        text += name;
    return juce::String (text);
}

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
    const auto attributes = unknownAttributes (count);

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

juce::File scratchFolder (const char* name)
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

void littleEndian (juce::MemoryOutputStream& out, juce::uint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.writeByte ((char) ((value >> (8 * i)) & 0xff));
}
} // namespace

// Range 0: the value's length in bytes. Range 1, its shape: "1e11111" over and over (0), one run
// of digits (1), of "e" (2), of "-" (3).
static void BM_RestoreStateWithALongValue (benchmark::State& state)
{
    static const char* const shapes[] = { "1e11111", "1", "e", "-" };
    const auto unit = juce::String (shapes[state.range (1)]);
    KestrumAmpAudioProcessor source;
    juce::MemoryBlock chunk;
    source.getStateInformation (chunk);
    auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    xml->getChildByAttribute ("id", "inputGain")->setAttribute ("value", juce::String::repeatedString (unit, (int) state.range (0) / unit.length()));
    juce::AudioProcessor::copyXmlToBinary (*xml, chunk);

    KestrumAmpAudioProcessor processor;
    for (auto _ : state)
        processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
}
BENCHMARK (BM_RestoreStateWithALongValue)
    ->ArgsProduct ({ { 437500, 875000, 1750000, 3500000 }, { 0, 1, 2, 3 } })->Unit (benchmark::kMillisecond)->Iterations (3);

// Range 0: the state's size in bytes, its reader's bound or half of it; range 1: the shape of its
// one impulse-response path, which cabinet 1 names and the bank holds: "/." over and over (0) or
// "/" (1), before a file's name.
static void BM_RestoreStateWithAnEndlessImpulseResponsePath (benchmark::State& state)
{
    const auto unit = juce::String (state.range (1) == 0 ? "/." : "/");
    auto xml = juce::parseXML (stateText());
    xml->getChildByAttribute ("id", "inputGain")->setAttribute ("value", "7");
    xml->deleteAllChildElementsWithTagName ("KestrumUserIRState");
    auto* bank = xml->createNewChildElement ("KestrumUserIRState");
    bank->setAttribute ("schemaVersion", 1);
    bank->setAttribute ("cab1UseUser", "1");
    bank->setAttribute ("cab1UserIndex", 1);
    bank->setAttribute ("cab1UserPath", "");
    auto* entry = bank->createNewChildElement ("ir");
    entry->setAttribute ("path", "");

    const auto format = juce::XmlElement::TextFormat().singleLine();
    const auto pathBytes = ((int) state.range (0) - (int) xml->toString (format).getNumBytesAsUTF8() - 64) / 2;
    const auto path = juce::String::repeatedString (unit, pathBytes / unit.length()) + "/ir.wav";
    bank->setAttribute ("cab1UserPath", path);
    entry->setAttribute ("path", path);
    const auto chunk = kestrum::test::binaryChunkOf (xml->toString (format));

    KestrumAmpAudioProcessor processor;
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    if (processor.apvts.getRawParameterValue ("inputGain")->load() != 7.0f)
    {
        state.SkipWithError ("the state was refused");
        return;
    }
    for (auto _ : state)
        processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
}
BENCHMARK (BM_RestoreStateWithAnEndlessImpulseResponsePath)
    ->ArgsProduct ({ { kestrum::state::maxXmlTextBytes / 2, kestrum::state::maxXmlTextBytes }, { 0, 1 } })
    ->Unit (benchmark::kMillisecond)->Iterations (3);

// One paint of the preset bar's name with a stored id of this many letters.
static void BM_PaintPresetBarWithLongId (benchmark::State& state)
{
    BlankPresetStore store;
    juce::Component parent;
    parent.setSize (992, 720);
    Orvane::presets::Controller controller (store, parent, {}, {});
    controller.getBar().setBounds (272, 88, 448, 40);
    controller.setCurrentPreset ("User/" + juce::String::repeatedString ("W", (int) state.range (0)), false);

    auto& display = controller.getBar().getDisplayButton();
    juce::Image image (juce::Image::ARGB, display.getWidth(), display.getHeight(), true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        display.paintEntireComponent (g, false);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_PaintPresetBarWithLongId)->Arg (32000)->Arg (64000)->Unit (benchmark::kMillisecond)->Iterations (3);

// Range 0: the unknown attributes on the root (0) or on a parameter entry (1); range 1: how many.
// A save after the restore, the cost every later save pays.
static void BM_SaveAfterRestoringUnknownAttributes (benchmark::State& state)
{
    const auto chunk = stateWithUnknownAttributes (state.range (0) == 1, true, (int) state.range (1));
    KestrumAmpAudioProcessor processor;
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    juce::MemoryBlock saved;
    for (auto _ : state)
        processor.getStateInformation (saved);
}
BENCHMARK (BM_SaveAfterRestoringUnknownAttributes)
    ->ArgsProduct ({ { 0, 1 }, { 15000, 30000 } })->Unit (benchmark::kMillisecond)->Iterations (3);

// The same states restored without a usable clean snapshot, so the restore takes a new one; the
// names are new at every restore, as in a stream of hostile states.
static void BM_RestoreUnknownAttributesWithoutCleanSnapshot (benchmark::State& state)
{
    KestrumAmpAudioProcessor processor;
    for (auto _ : state)
    {
        state.PauseTiming();
        const auto chunk = stateWithUnknownAttributes (state.range (0) == 1, false, (int) state.range (1));
        state.ResumeTiming();
        processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    }
}
BENCHMARK (BM_RestoreUnknownAttributesWithoutCleanSnapshot)
    ->ArgsProduct ({ { 0, 1 }, { 15000, 30000 } })->Unit (benchmark::kMillisecond)->Iterations (3);

// Range 0: how many names the program does not read, new at every read, as attributes of one
// element (range 1: 0), how many elements of one new name (1), or a third as many entries of one
// parameter, each of three items (2). The preset is read and picked (its tree applied as the
// preset store applies it), then saved.
static void BM_PickAndSaveAPresetWithUnknownNames (benchmark::State& state)
{
    const auto base = stateText();
    KestrumAmpAudioProcessor processor;
    juce::MemoryBlock saved;
    for (auto _ : state)
    {
        state.PauseTiming();
        const auto count = (int) state.range (0);
        const auto unknown = state.range (1) == 0 ? "<note" + unknownAttributes (count) + "/>"
                             : state.range (1) == 1 ? unknownElements (count)
                                                    : juce::String::repeatedString ("<PARAM id=\"inputGain\" value=\"1\"/>", count / 3);
        const auto text = base.replaceFirstOccurrenceOf ("</KestrumAmpParameters>", unknown + "</KestrumAmpParameters>");
        state.ResumeTiming();
        juce::ValueTree tree;
        if (! processor.parsePresetData (text.toRawUTF8(), (int) text.getNumBytesAsUTF8(), tree))
        {
            state.SkipWithError ("the preset was refused");
            return;
        }
        processor.apvts.replaceState (tree);
        processor.getStateInformation (saved);
    }
}
BENCHMARK (BM_PickAndSaveAPresetWithUnknownNames)
    ->ArgsProduct ({ { 15000, 30000 }, { 0, 1, 2 } })->Unit (benchmark::kMillisecond)->Iterations (3);

// This many impulse-response files chosen at once in one folder, with long names (the names need
// not exist: the choice is gathered from them, and the folder's listing adds nothing).
static void BM_GatherChosenFiles (benchmark::State& state)
{
    const auto folder = scratchFolder ("kestrum-gather-bench");
    const auto padding = juce::String::repeatedString ("n", 200);
    juce::Array<juce::File> chosen;
    for (int i = 0; i < (int) state.range (0); ++i)
        chosen.add (folder.getChildFile (padding + juce::String (i) + ".wav"));

    for (auto _ : state)
    {
        auto candidates = userirs::gatherCandidates (chosen);
        benchmark::DoNotOptimize (candidates);
    }
    folder.deleteRecursively();
}
BENCHMARK (BM_GatherChosenFiles)->Arg (5000)->Arg (10000)->Arg (20000)->Arg (40000)->Arg (80000)->Unit (benchmark::kMillisecond)->Iterations (3);

// The preset list over a Factory folder of this many files and as many loose files beside the
// folders, all with long names.
static void BM_ListManyPresetFiles (benchmark::State& state)
{
    const auto root = scratchFolder ("kestrum-list-bench");
    const auto factory = root.getChildFile ("Factory");
    factory.createDirectory();
    const auto padding = juce::String::repeatedString ("p", 200);
    for (int i = 0; i < (int) state.range (0); ++i)
    {
        factory.getChildFile (padding + juce::String (i) + ".orv").create();
        root.getChildFile (padding + juce::String (i) + "x.orv").create();
    }

    for (auto _ : state)
    {
        auto library = Orvane::presets::buildPresetLibrary (root, ".orv", "/", [] (const juce::String&) { return false; });
        benchmark::DoNotOptimize (library);
    }
    root.deleteRecursively();
}
BENCHMARK (BM_ListManyPresetFiles)->Arg (2500)->Arg (5000)->Arg (10000)->Arg (20000)->Unit (benchmark::kMillisecond)->Iterations (3);

// A WAV impulse response of this many bytes in all, made of empty chunks of unknown kinds before
// one short block of samples: the reader steps over each.
static void BM_ReadImpulseResponseOfTinyChunks (benchmark::State& state)
{
    juce::MemoryOutputStream body;
    body.write ("WAVE", 4);
    body.write ("fmt ", 4);
    littleEndian (body, 16, 4);
    littleEndian (body, 1, 2);     // integer samples
    littleEndian (body, 1, 2);     // mono
    littleEndian (body, 48000, 4); // rate
    littleEndian (body, 96000, 4); // bytes a second
    littleEndian (body, 2, 2);     // block alignment
    littleEndian (body, 16, 2);    // bits
    const auto samples = 64;
    while ((juce::int64) body.getDataSize() + 8 + 8 + 2 * samples + 8 < state.range (0))
    {
        body.write ("junq", 4);
        littleEndian (body, 0, 4);
    }
    body.write ("data", 4);
    littleEndian (body, 2 * samples, 4);
    for (int i = 0; i < samples; ++i)
        littleEndian (body, (juce::uint32) (i == 0 ? 16000 : 100), 2);

    juce::MemoryOutputStream file;
    file.write ("RIFF", 4);
    littleEndian (file, (juce::uint32) body.getDataSize(), 4);
    file << body.getMemoryBlock();
    const auto data = file.getMemoryBlock();

    for (auto _ : state)
    {
        const auto result = AmpCore::readUserIRData (data);
        if (result.problem != AmpCore::UserIRFileProblem::none)
        {
            state.SkipWithError ("the file was refused");
            return;
        }
        benchmark::DoNotOptimize (result);
    }
}
BENCHMARK (BM_ReadImpulseResponseOfTinyChunks)->Arg (1572864)->Arg (3145728)->Unit (benchmark::kMillisecond)->Iterations (3);
