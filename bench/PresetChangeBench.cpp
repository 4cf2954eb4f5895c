// The audio thread's worst block while presets change: each iteration loads the next factory
// preset the way the editor does (its document through setStateInformation, then the message
// thread's update), then plays blocks of noise and times each one.
#include "presets/FactoryPresetInstaller.h"
#include "processor/KestrumAmpAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <ctime>

namespace
{
// CPU time of this thread, so that a busy machine's preemptions do not count as a slow block.
double threadMicroseconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1.0e6 + (double) t.tv_nsec * 1.0e-3;
}

std::vector<juce::MemoryBlock> factoryPresetChunks (KestrumAmpAudioProcessor& processor)
{
    std::vector<juce::MemoryBlock> chunks;
    for (const auto& file : kestrum::presets::listEmbeddedFilesWithSuffix (".orv"))
    {
        juce::ValueTree tree;
        if (! processor.parsePresetData (file.data, file.size, tree))
            continue;
        if (auto xml = tree.createXml())
        {
            chunks.emplace_back();
            juce::AudioProcessor::copyXmlToBinary (*xml, chunks.back());
        }
    }
    return chunks;
}
} // namespace

// Range 0: block size at 48 kHz. Counters: the worst block and the mean block in microseconds of
// the thread's CPU time, and the worst as a share of the block's real-time budget.
static void BM_WorstBlockDuringPresetChange (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    const int block = (int) state.range (0);
    constexpr int blocksPerPreset = 48;

    KestrumAmpAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, rate, block);
    processor.prepareToPlay (rate, block);
    const auto chunks = factoryPresetChunks (processor);

    juce::AudioBuffer<float> buffer (2, block);
    juce::Random rng (1);
    juce::MidiBuffer midi;
    double worst = 0.0, total = 0.0;
    long long blocks = 0;
    size_t next = 0;

    for (auto _ : state)
    {
        const auto& chunk = chunks[next++ % chunks.size()];
        processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
        processor.handleUpdateNowIfNeeded();

        for (int b = 0; b < blocksPerPreset; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (ch, i, 0.2f * (rng.nextFloat() - 0.5f));

            const auto start = threadMicroseconds();
            processor.processBlock (buffer, midi);
            const auto took = threadMicroseconds() - start;
            benchmark::DoNotOptimize (buffer.getReadPointer (0));

            worst = std::max (worst, took);
            total += took;
            ++blocks;
            if (b == 8)
                processor.handleUpdateNowIfNeeded(); // the cabinets' convolvers arrive meanwhile
        }
    }

    state.counters["worst_block_us"] = worst;
    state.counters["mean_block_us"] = total / (double) std::max (1LL, blocks);
    state.counters["worst_of_budget"] = worst / (1.0e6 * block / rate);
}
BENCHMARK (BM_WorstBlockDuringPresetChange)->Arg (128)->Unit (benchmark::kMillisecond)->Iterations (70);
