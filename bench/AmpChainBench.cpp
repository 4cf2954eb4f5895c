/*
 * Times AmpChain processing under Google Benchmark. Each case builds a ParameterSnapshot from its
 * arguments and prepares one or two mono chains with it. Every chain is set up in the same order
 * (prepare, setParameters, setFactoryIRIndices, then prepareCabSlots) before any timed call. The
 * timed loop then processes freshly generated noise in place, one block per iteration.
 */
#include "dsp/AmpChain.h"
#include "dsp/ParameterSnapshot.h"

#include <benchmark/benchmark.h>

// One amp chain alone, mono, at 48 kHz; reported as a multiple of real time ("x_realtime").
// Arguments: block size, channel (0 CLEAN, 1 CRUNCH), pedals (0 off, 1 all three on).
static void BM_AmpChain (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    const int block = (int) state.range (0);

    ParameterSnapshot snapshot;
    snapshot.channelSwitch = state.range (1) != 0;
    snapshot.pronkPedalOn = snapshot.vantoriPedalOn = snapshot.tarkoPedalOn = state.range (2) != 0;
    snapshot.shortRoomMix = 0.2f;

    AmpChain chain;
    // The spec gives the rate, the largest block the chain will be handed, and one channel.
    chain.prepare ({ rate, (juce::uint32) block, 1 });
    chain.setParameters (snapshot, rate);
    chain.setFactoryIRIndices (snapshot.cab1Index, snapshot.cab2Index);
    chain.prepareCabSlots (snapshot.cab1Index, snapshot.cab2Index);

    juce::AudioBuffer<float> buffer (1, block);
    juce::Random rng (1);
    juce::dsp::AudioBlock<float> audio (buffer);

    for (auto _ : state)
    {
        // The buffer is refilled every iteration because process replaces it in place; without
        // this, later iterations would run on the chain's own output. Each sample is 0.2 ×
        // (nextFloat − 0.5), so it lies in [−0.1, 0.1), and seed 1 gives every run the same input.
        for (int i = 0; i < block; ++i)
            buffer.setSample (0, i, 0.2f * (rng.nextFloat() - 0.5f));
        chain.process (juce::dsp::ProcessContextReplacing<float> (audio), snapshot);
        // This keeps the compiler from discarding the processed samples as unused.
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // kIsRate divides the value by elapsed time. For example, 10 000 iterations of 512 samples is
    // 106.7 s of audio; if that took 1 s, x_realtime reads about 107.
    const double audioSeconds = (double) state.iterations() * block / rate;
    state.counters["x_realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
// The product yields 2 × 2 × 2 = 8 cases.
BENCHMARK (BM_AmpChain)
    ->ArgNames ({ "block", "crunch", "pedals" })
    ->ArgsProduct ({ { 64, 512 }, { 0, 1 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);

// Two amp chains on one snapshot, as the dual routing runs them: one after the other (paired 0)
// or as a pair (paired 1). Reported as a multiple of real time for the stereo signal.
static void BM_AmpChainPair (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    const int block = (int) state.range (0);
    // Paired is the fourth argument, range(3), after block, crunch and pedals.
    const bool paired = state.range (3) != 0;

    ParameterSnapshot snapshot;
    snapshot.channelSwitch = state.range (1) != 0;
    snapshot.pronkPedalOn = snapshot.vantoriPedalOn = snapshot.tarkoPedalOn = state.range (2) != 0;
    snapshot.shortRoomMix = 0.2f;

    AmpChain left, right;
    // Both chains get the same snapshot and setup, so the serial and paired cases process
    // identical settings.
    for (auto* chain : { &left, &right })
    {
        chain->prepare ({ rate, (juce::uint32) block, 1 });
        chain->setParameters (snapshot, rate);
        chain->setFactoryIRIndices (snapshot.cab1Index, snapshot.cab2Index);
        chain->prepareCabSlots (snapshot.cab1Index, snapshot.cab2Index);
    }

    juce::AudioBuffer<float> buffer (2, block);
    juce::Random rng (1);
    juce::dsp::AudioBlock<float> audio (buffer);
    // These single-channel views share the buffer's memory, so each chain rewrites its own channel
    // in place.
    auto leftBlock = audio.getSingleChannelBlock (0), rightBlock = audio.getSingleChannelBlock (1);
    const juce::dsp::ProcessContextReplacing<float> leftContext (leftBlock), rightContext (rightBlock);

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, 0.2f * (rng.nextFloat() - 0.5f));
        if (paired)
            AmpChain::processPair (left, right, leftContext, rightContext, snapshot);
        else
        {
            left.process (leftContext, snapshot);
            right.process (rightContext, snapshot);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const double audioSeconds = (double) state.iterations() * block / rate;
    state.counters["x_realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
// Block is fixed at 128, which leaves 2 × 2 × 2 = 8 cases.
BENCHMARK (BM_AmpChainPair)
    ->ArgNames ({ "block", "crunch", "pedals", "paired" })
    ->ArgsProduct ({ { 128 }, { 0, 1 }, { 0, 1 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);
