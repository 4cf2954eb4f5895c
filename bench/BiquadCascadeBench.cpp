/*
 * Times Biquad::processCascade against processCascadePair on two channels of fixed noise. The
 * cascade length N is a template argument, instantiated for 1, 2, 3, 8 and 10 sections. The
 * per-channel section pointer arrays are what both entry points take.
 */
#include "dsp/common/Biquad.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using kestrum::dsp::Biquad;

// Two channels through a cascade of N peak sections, 48 kHz: one cascade after the other (paired 0)
// or both in one paired pass (paired 1). Arguments: block size, paired.
template <size_t N>
static void BM_BiquadCascade (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const bool paired = state.range (1) != 0;

    std::array<std::array<Biquad, N>, 2> filters;
    std::array<std::array<Biquad*, N>, 2> sections;
    for (size_t c = 0; c < 2; ++c)
        for (size_t k = 0; k < N; ++k)
        {
            // The second argument grows with the section and the channel. For example, k = 2 on
            // channel 1 gives 310, so no two sections share a value.
            filters[c][k].setPeak (48000.0, 100.0f * (float) (k + 1) + 10.0f * (float) c, 0.7f, 1.5f);
            sections[c][k] = &filters[c][k];
        }

    // Denormals are flushed while this is in scope, so decaying filter state cannot slow later
    // iterations and skew the timings.
    juce::ScopedNoDenormals noDenormals;
    // The noise holds both channels back to back: the first block of samples is for the left
    // channel and the rest for the right.
    std::vector<float> noise ((size_t) (2 * block)), left ((size_t) block), right ((size_t) block);
    juce::Random rng (1);
    for (auto& x : noise)
        x = rng.nextFloat() - 0.5f;

    for (auto _ : state)
    {
        // Both channels are restored from the noise each iteration because the cascades filter in
        // place.
        std::copy (noise.begin(), noise.begin() + block, left.begin());
        std::copy (noise.begin() + block, noise.end(), right.begin());
        if (paired)
            Biquad::processCascadePair<N> (sections[0], left.data(), sections[1], right.data(), block);
        else
        {
            Biquad::processCascade<N> (sections[0], left.data(), block);
            Biquad::processCascade<N> (sections[1], right.data(), block);
        }
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    // Items here are samples per channel, so the reported rate is one channel's samples per
    // second, whichever mode runs.
    state.SetItemsProcessed ((int64_t) state.iterations() * block);
}
BENCHMARK_TEMPLATE (BM_BiquadCascade, 1)->ArgNames ({ "block", "paired" })->ArgsProduct ({ { 64, 512 }, { 0, 1 } });
BENCHMARK_TEMPLATE (BM_BiquadCascade, 2)->ArgNames ({ "block", "paired" })->ArgsProduct ({ { 64, 512 }, { 0, 1 } });
BENCHMARK_TEMPLATE (BM_BiquadCascade, 3)->ArgNames ({ "block", "paired" })->ArgsProduct ({ { 64, 512 }, { 0, 1 } });
BENCHMARK_TEMPLATE (BM_BiquadCascade, 8)->ArgNames ({ "block", "paired" })->ArgsProduct ({ { 64, 512 }, { 0, 1 } });
BENCHMARK_TEMPLATE (BM_BiquadCascade, 10)->ArgNames ({ "block", "paired" })->ArgsProduct ({ { 64, 512 }, { 0, 1 } });
