#include "processor/KestrumAmpAudioProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
void set (KestrumAmpAudioProcessor& p, const char* id, float realValue)
{
    if (auto* param = p.apvts.getParameter (id))
        param->setValueNotifyingHost (param->convertTo0to1 (realValue));
}

// Every stage that can run: the three pedals, both cabinets with blend and room, the equaliser,
// unmud, the whole rack and the limiter.
void switchEverythingOn (KestrumAmpAudioProcessor& p)
{
    for (auto* id : { "pronkPedalOn", "vantoriPedalOn", "tarkoPedalOn", "ampCh1SagOn", "ampCh1Bright", "unmudOn",
                      "delayRackOn", "reverbRackOn", "chorusRackOn", "safeMode" })
        set (p, id, 1.0f);

    set (p, "cabEqBypass", 0.0f);
    set (p, "cabBlend", 0.5f);
    set (p, "shortRoomMix", 0.3f);
    set (p, "gateThreshold", -60.0f);
    set (p, "eq1k", 3.0f);
    set (p, "reverbRackTail", 0.5f);
}
} // namespace

// The whole processBlock, stereo, in the default state (range 2 = 0) or with every stage on
// (range 2 = 1); reported as a multiple of real time ("x_realtime").
static void BM_ProcessBlock (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const int block = (int) state.range (1);
    const bool everything = state.range (2) != 0;

    KestrumAmpAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, rate, block);
    if (everything)
        switchEverythingOn (processor);
    processor.prepareToPlay (rate, block);
    // The cabinet slots install their convolvers on the message thread.
    processor.handleUpdateNowIfNeeded();

    juce::AudioBuffer<float> buffer (2, block);
    juce::Random rng (1);
    juce::MidiBuffer midi;

    // Past the start-up ramps and fades.
    for (int i = 0; i < (int) (rate / block); ++i)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < block; ++s)
                buffer.setSample (ch, s, 0.2f * (rng.nextFloat() - 0.5f));
        processor.processBlock (buffer, midi);
    }

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                buffer.setSample (ch, i, 0.2f * (rng.nextFloat() - 0.5f));
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetLabel (everything ? "every stage on" : "default state");
    const double audioSeconds = (double) state.iterations() * block / rate;
    state.counters["x_realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_ProcessBlock)->ArgsProduct ({ { 44100, 48000 }, { 64, 128, 512 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);
