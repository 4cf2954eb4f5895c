#include "dsp/ShortRoom.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <vector>

// The short room on the cabinet signal at 48 kHz, its level at rest above 0; reported as a
// multiple of real time ("x_realtime").
static void BM_ShortRoom (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    const auto block = (int) state.range (0);
    kestrum::amp::ShortRoom room;
    room.prepare (rate);
    room.setMix (0.3f);

    std::vector<float> data ((size_t) block), scratch ((size_t) block);
    juce::Random rng (1);

    for (auto _ : state)
    {
        for (auto& x : data)
            x = 0.2f * (rng.nextFloat() - 0.5f);
        room.process (data.data(), scratch.data(), block, 0.3f);
        benchmark::DoNotOptimize (data.data());
    }

    state.counters["x_realtime"] = benchmark::Counter ((double) state.iterations() * block / rate, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_ShortRoom)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
