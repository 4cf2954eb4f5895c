/*
 * Times the oversampled curve code from AntialiasedCurvePair on fixed random input. BM_CurveMean
 * runs a whole tanh mean through two AntialiasedCurve objects, either one after the other or
 * through the pair entry point. It selects the instruction set first and restores the earlier
 * choice afterwards. BM_HalfBandPair times only the paired up- and downsampling filters, passing a
 * pass-through curve.
 */
#include "dsp/AntialiasedCurvePair.h"

#include <juce_core/juce_core.h>

#include <benchmark/benchmark.h>

// One oversampled curve (the overdrive's tanh) over a block, on the baseline instructions (arg 0)
// or AVX (arg 1), single or as a pair; reported as a multiple of real time at 48 kHz.
static void BM_CurveMean (benchmark::State& state)
{
    const int block = (int) state.range (2);
    const auto instructions = state.range (0) != 0 ? kestrum::amp::MeanInstructions::avx : kestrum::amp::MeanInstructions::sse2;
    const bool paired = state.range (1) != 0;
    // The instruction choice is global, so the one active before is kept and reinstated after the
    // timed loop; without that, later benchmarks would inherit this case's choice.
    const auto loaded = kestrum::amp::meanInstructions();
    // A false return means the requested instructions cannot be used here, and the case is
    // reported as skipped.
    if (! kestrum::amp::selectMeanInstructions (instructions))
    {
        state.SkipWithError ("no AVX here");
        return;
    }

    kestrum::amp::AntialiasedCurve a, b;
    a.prepare (block);
    b.prepare (block);
    std::vector<float> input ((size_t) block), x ((size_t) block), y ((size_t) block);
    juce::Random rng (1);
    for (auto& v : input)
        v = 2.0f * (rng.nextFloat() - 0.5f);
    const kestrum::amp::means::Tanh mean { 2.0f };

    for (auto _ : state)
    {
        // Both vectors are restored from the input each iteration because processMean overwrites
        // them in place.
        x = input;
        y = input;
        if (paired)
            kestrum::amp::AntialiasedCurvePair::processMean (a, b, x.data(), y.data(), block, mean);
        else
        {
            a.processMean (x.data(), block, mean);
            b.processMean (y.data(), block, mean);
        }
        benchmark::DoNotOptimize (x.data());
        benchmark::DoNotOptimize (y.data());
    }
    kestrum::amp::selectMeanInstructions (loaded);
    // The counter counts one channel's samples at 48 kHz, whether the pair or the two single calls
    // ran.
    state.counters["x_realtime"] = benchmark::Counter ((double) state.iterations() * block / 48000.0, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_CurveMean)
    ->ArgNames ({ "avx", "paired", "block" })
    ->ArgsProduct ({ { 0, 1 }, { 0, 1 }, { 64, 128, 512 } })
    ->Unit (benchmark::kMicrosecond);

// The two channels' half-band filters alone over a block of 512, as a pair: the plumbing every
// paired curve runs around its mean. Arg: 0 up and back down, 1 up only, 2 down only.
static void BM_HalfBandPair (benchmark::State& state)
{
    constexpr int block = 512, factor = kestrum::amp::OversampledCurve::factor;
    // Part 0 sets both flags, part 1 only up, and part 2 only down.
    const bool up = state.range (0) != 2, down = state.range (0) != 1;
    kestrum::amp::OversampledCurve a, b;
    a.prepare (block);
    b.prepare (block);
    std::vector<float> input ((size_t) block), x ((size_t) block), y ((size_t) block);
    std::vector<float> upA ((size_t) (factor * block)), upB ((size_t) (factor * block));
    juce::Random rng (1);
    for (auto& v : input)
        v = 2.0f * (rng.nextFloat() - 0.5f);
    // Each input sample is repeated factor times in upA and negated in upB, so the down-only case
    // starts from oversampled data; with a factor of 2, entries 0 and 1 both come from input[0].
    for (size_t k = 0; k < upA.size(); ++k)
        upA[k] = input[k / factor], upB[k] = -input[k / factor];
    // An identity curve leaves only the filtering to be timed.
    const auto same = [] (float v) { return v; };

    for (auto _ : state)
    {
        x = input;
        y = input;
        if (up)
            kestrum::amp::OversampledCurvePair::upsample (a, b, x.data(), y.data(), upA.data(), upB.data(), block, same, same);
        if (down)
            kestrum::amp::OversampledCurvePair::downsample (a, b, upA.data(), upB.data(), x.data(), y.data(), block, same, same);
        benchmark::DoNotOptimize (x.data());
        benchmark::DoNotOptimize (y.data());
        benchmark::DoNotOptimize (upA.data());
        benchmark::DoNotOptimize (upB.data());
    }
    state.counters["x_realtime"] = benchmark::Counter ((double) state.iterations() * block / 48000.0, benchmark::Counter::kIsRate);
}
// DenseRange(0, 2) gives the three parts as three cases.
BENCHMARK (BM_HalfBandPair)->ArgName ("part")->DenseRange (0, 2)->Unit (benchmark::kMicrosecond);
