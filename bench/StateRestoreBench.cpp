// setStateInformation on the host's thread with chunks a careless host, a broken project or an
// attacker could hand over, up to 16 MB, and with impulse-response lists that name big files.
#include "processor/KestrumAmpAudioProcessor.h"
#include "support/BinaryChunk.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <unistd.h>

namespace
{
constexpr size_t chunkBytes = 16 * 1024 * 1024;

// The document element with body repeated until the chunk is about size bytes.
juce::String filled (const juce::String& body, size_t size, const juce::String& close = {})
{
    const auto count = (int) ((size - 64) / (body.getNumBytesAsUTF8() + close.getNumBytesAsUTF8()));
    return "<KestrumAmpParameters>" + juce::String::repeatedString (body, count) + juce::String::repeatedString (close, count)
           + "</KestrumAmpParameters>";
}

// The largest file the bank takes: 2.7 s of 24-bit stereo at 192 kHz, about 3.1 MB.
juce::File largestImpulseResponse (const juce::File& folder)
{
    const auto file = folder.getChildFile ("big.wav");
    if (file.existsAsFile())
        return file;
    const int length = (int) (2.7 * 192000.0);
    juce::AudioBuffer<float> audio (2, length);
    for (int i = 0; i < length; ++i)
        for (int c = 0; c < 2; ++c)
            audio.setSample (c, i, 0.5f * std::exp (-0.0001f * (float) i) * (c == 0 ? 1.0f : -0.5f));
    auto stream = file.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 192000.0, 2, 24, {}, 0));
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, length);
    return file;
}

// A real saved state whose bank lists that many entries of the paths, in turn.
juce::MemoryBlock stateListing (const juce::StringArray& paths, int entries)
{
    KestrumAmpAudioProcessor source;
    juce::MemoryBlock chunk;
    source.getStateInformation (chunk);
    auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    auto* bank = xml->getChildByName ("KestrumUserIRState");
    bank->setAttribute ("cab1UseUser", "1");
    bank->setAttribute ("cab1UserIndex", "1");
    for (int i = 0; i < entries; ++i)
        bank->createNewChildElement ("ir")->setAttribute ("path", paths[i % paths.size()]);
    juce::AudioProcessor::copyXmlToBinary (*xml, chunk);
    return chunk;
}

juce::File benchFolder()
{
    static const auto folder = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kestrum-restore-bench");
        f.createDirectory();
        return f;
    }();
    return folder;
}

// 512 distinct names of the largest file (hard links, so the disk holds it once).
juce::StringArray distinctNamesOfTheLargestFile()
{
    const auto original = largestImpulseResponse (benchFolder());
    juce::StringArray paths;
    for (int i = 0; i < 512; ++i)
    {
        const auto link = benchFolder().getChildFile ("link" + juce::String (i) + ".wav");
        if (! link.existsAsFile())
            ::link (original.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8());
        paths.add (link.getFullPathName());
    }
    return paths;
}

juce::MemoryBlock chunkOfKind (int kind)
{
    switch (kind)
    {
        case 0: return kestrum::test::binaryChunkOf (filled ("<a b=\"</\">", chunkBytes, "</a>"));          // hidden nesting
        case 1: return kestrum::test::binaryChunkOf (filled ("<a>", chunkBytes, "</a>"));                   // plain nesting
        case 2: return kestrum::test::binaryChunkOf (filled ("<PARAM id=\"x\" value=\"1\"/>", chunkBytes)); // flat, 16 MB
        case 3: return kestrum::test::binaryChunkOf (filled ("<PARAM id=\"eq1k\" value=\"" + juce::String::repeatedString ("1", 4000) + "\"/>",
                                        4 * 1024 * 1024 - 1024)); // largest accepted text
        case 4: return stateListing ({ largestImpulseResponse (benchFolder()).getFullPathName() }, 1000);
        case 5: return stateListing (distinctNamesOfTheLargestFile(), 512);
        case 6: return kestrum::test::binaryChunkOf ("<KestrumAmpParameters>" + juce::String::repeatedString ("<PARAM id=\"x\"/>", 8190)
                                                     + juce::String::repeatedString ("<j/>", 16300) + "</KestrumAmpParameters>");
        default: break;
    }
    KestrumAmpAudioProcessor source;
    juce::MemoryBlock chunk;
    source.getStateInformation (chunk);
    return chunk;
}
} // namespace

// Range 0: 0 = 16 MB of nesting hidden behind "</" in attribute values, 1 = 16 MB of plain
// nesting, 2 = 16 MB of flat elements, 3 = the largest text the parser accepts (4 MB), 4 = one
// 3.1 MB impulse response listed 1000 times, 5 = 512 distinct 3.1 MB impulse responses,
// 6 = as many elements as the reader takes, the unknown ones behind the entries, 7 = a real saved
// state. Every kind must finish well within a second.
static void BM_RestoreHostileChunk (benchmark::State& state)
{
    const auto chunk = chunkOfKind ((int) state.range (0));
    KestrumAmpAudioProcessor processor;
    for (auto _ : state)
        processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    state.counters["chunk_MB"] = (double) chunk.getSize() / (1024.0 * 1024.0);
}
BENCHMARK (BM_RestoreHostileChunk)->DenseRange (0, 7)->Unit (benchmark::kMillisecond)->Iterations (3);
