#include "processor/KestrumAmpAudioProcessor.h"

#include <benchmark/benchmark.h>

// The whole processBlock, stereo; reported as a multiple of real time ("x_realtime").
static void BM_ProcessBlock (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const int block = (int) state.range (1);

    KestrumAmpAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, rate, block);
    processor.prepareToPlay (rate, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::Random rng (1);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                buffer.setSample (ch, i, 0.2f * (rng.nextFloat() - 0.5f));
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const double audioSeconds = (double) state.iterations() * block / rate;
    state.counters["x_realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_ProcessBlock)->ArgsProduct ({ { 44100, 48000 }, { 64, 128, 512 } })->Unit (benchmark::kMicrosecond);
