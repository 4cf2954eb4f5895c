#include "dsp/UnmudProcessor.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

// The low-mid cut as the processor runs it: one stage per channel, run as a pair, unlinked, on repeated plucks of
// a low note loud enough that the cut keeps attacking and releasing. Reported as a multiple of real
// time ("x_realtime") for the stereo pair.
static void BM_Unmud (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    const auto block = (int) state.range (0);

    std::array<UnmudProcessor, 2> stages;
    for (auto& stage : stages)
    {
        stage.prepare (rate);
        stage.setStereoLink (0.0f);
        stage.setRange (12.0f);
        stage.setAmount (1.0f);
        stage.setThreshold (-6.0f);
    }

    // One second of plucks, a new one every half second, fading over it.
    std::vector<float> source ((size_t) rate);
    juce::Random rng (3);
    for (size_t i = 0; i < source.size(); ++i)
    {
        const auto t = (double) (i % 24000) / rate;
        source[i] = (float) (0.9 * std::exp (-6.0 * t) * std::sin (juce::MathConstants<double>::twoPi * 98.0 * t))
                    + 0.02f * (rng.nextFloat() - 0.5f);
    }

    juce::AudioBuffer<float> buffer (2, block);
    size_t position = 0;

    const auto run = [&]
    {
        for (int i = 0; i < block; ++i)
        {
            const auto x = source[(position + (size_t) i) % source.size()];
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, 0.8f * x);
        }
        position = (position + (size_t) block) % source.size();
        juce::dsp::AudioBlock<float> whole (buffer);
        UnmudProcessor::processPair (stages[0], whole.getSingleChannelBlock (0), stages[1], whole.getSingleChannelBlock (1));
    };

    for (int i = 0; i < (int) rate / block; ++i)
        run();

    for (auto _ : state)
    {
        run();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const double audioSeconds = (double) state.iterations() * block / rate;
    state.counters["x_realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_Unmud)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
