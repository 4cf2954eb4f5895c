/*
 * Each benchmark builds one rack unit, or the whole RackFx, and hands runBench two lambdas that
 * capture it by reference, so the unit's state carries from call to call. The setup lambda runs
 * once with the ProcessSpec and the process lambda runs on every block. runBench feeds stereo
 * noise, plays about half a second untimed, then times one block per iteration. rackSettings
 * supplies the snapshot, and each benchmark takes its own copy.
 */
#include "dsp/RackFx.h"
#include "dsp/ParameterSnapshot.h"

#include <benchmark/benchmark.h>

// The rack's units and the whole rack at 48 kHz, stereo, every unit on and sounding; reported as
// a multiple of real time ("x_realtime").
namespace
{
constexpr double benchRate = 48000.0;

// Switches all three units on with audible values. Fields not set here keep ParameterSnapshot's
// defaults.
ParameterSnapshot rackSettings()
{
    ParameterSnapshot s;
    s.delayRackOn = s.reverbRackOn = s.chorusRackOn = true;
    s.delayRackTime = 380.0f;
    s.delayRackFeedback = 0.6f;
    s.delayRackMix = 0.35f;
    s.delayRackStereoMode = true;
    s.reverbRackDecay = 0.6f;
    s.reverbRackTail = 0.5f;
    s.reverbRackMix = 0.3f;
    s.chorusRackMix = 0.5f;
    s.chorusRackRate = 0.8f;
    return s;
}

// Setup is called before any processing. Process then gets a fresh AudioBlock view over the same
// two-channel buffer each time and works in place.
template <typename Setup, typename Process>
void runBench (benchmark::State& state, Setup&& setup, Process&& process)
{
    const auto block = (int) state.range (0);
    // The block size is both the prepared maximum and every processed length (64 or 512), on two
    // channels.
    const juce::dsp::ProcessSpec spec { benchRate, (juce::uint32) block, 2 };
    setup (spec);

    juce::AudioBuffer<float> buffer (2, block);
    juce::Random rng (1);

    // Past the switch-on waits and fades, so the measured blocks do the full work.
    for (int i = 0; i < (int) (0.5 * benchRate) / block; ++i)
    {
        // The warm-up runs 24000 samples divided by the block with integer division: 375 blocks at
        // 64, and 46 at 512, which is about 0.49 s.
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < block; ++n)
                buffer.setSample (ch, n, 0.2f * (rng.nextFloat() - 0.5f));
        process (juce::dsp::AudioBlock<float> (buffer), spec);
    }

    for (auto _ : state)
    {
        // The noise is new for every measured block and lies in [-0.1, 0.1). The generator
        // continues the warm-up's sequence.
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < block; ++n)
                buffer.setSample (ch, n, 0.2f * (rng.nextFloat() - 0.5f));
        process (juce::dsp::AudioBlock<float> (buffer), spec);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // Each iteration adds block/48000 seconds of audio. kIsRate divides this by elapsed time: for
    // example, 1000 iterations of 512 give 10.67 s of audio.
    const double audioSeconds = (double) state.iterations() * block / benchRate;
    state.counters["x_realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
} // namespace

static void BM_RackDelay (benchmark::State& state)
{
    RackDelay delay;
    auto snap = rackSettings();
    double tempo = 120.0;
    runBench (state,
              [&] (const juce::dsp::ProcessSpec& spec)
              {
                  delay.prepare (spec);
                  // The delay and the chorus get their parameters only here in setup, so their
                  // timed blocks exclude any parameter work.
                  delay.setParameters (snap, spec.sampleRate, tempo, {});
              },
              [&] (juce::dsp::AudioBlock<float> b, const juce::dsp::ProcessSpec& spec) { delay.process (b, spec.sampleRate, false, true); });
}

static void BM_RackChorus (benchmark::State& state)
{
    RackChorus chorus;
    auto snap = rackSettings();
    runBench (state,
              [&] (const juce::dsp::ProcessSpec& spec)
              {
                  chorus.prepare (spec);
                  chorus.setParameters (snap);
              },
              [&] (juce::dsp::AudioBlock<float> b, const juce::dsp::ProcessSpec&) { chorus.process (b); });
}

static void BM_RackReverb (benchmark::State& state)
{
    RackReverb reverb;
    auto snap = rackSettings();
    runBench (state,
              [&] (const juce::dsp::ProcessSpec& spec)
              {
                  reverb.prepare (spec);
                  reverb.setParameters (snap, spec.sampleRate);
              },
              [&] (juce::dsp::AudioBlock<float> b, const juce::dsp::ProcessSpec& spec)
              {
                  reverb.setParameters (snap, spec.sampleRate); // re-read every block while active
                  reverb.process (b, spec.sampleRate);
              });
}

static void BM_RackWhole (benchmark::State& state)
{
    RackFx rack;
    auto snap = rackSettings();
    runBench (state,
              [&] (const juce::dsp::ProcessSpec& spec)
              {
                  rack.prepare (spec);
                  rack.setParameters (snap, spec);
              },
              [&] (juce::dsp::AudioBlock<float> b, const juce::dsp::ProcessSpec& spec)
              {
                  // The whole rack re-reads the snapshot every block, as the reverb does, so that
                  // cost is part of the measured time.
                  rack.setParameters (snap, spec);
                  rack.process (juce::dsp::ProcessContextReplacing<float> (b), spec, snap);
              });
}

BENCHMARK (BM_RackDelay)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_RackChorus)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_RackReverb)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_RackWhole)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
