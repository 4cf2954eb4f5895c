/*
 * Times the cabinet convolution stage in two setups. The first runs up to four CabIRSlot instances
 * the way the channel engines do. The second pits one CabIREngine convolver against
 * juce::dsp::Convolution on the first factory impulse response. Both share a 48 kHz rate, the
 * fillNoise input and the reportRealtime counter, which divides seconds of audio processed by
 * wall-clock time.
 */
#include "dsp/CabIREngine.h"
#include "dsp/CabIRSlot.h"
#include "dsp/FactoryIRCatalogue.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>

namespace
{
constexpr double benchRate = 48000.0;

// Each sample lies in [−0.1, 0.1), drawn from the caller's generator, so a fixed seed repeats the
// sequence.
void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& rng)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, 0.2f * (rng.nextFloat() - 0.5f));
}

void reportRealtime (benchmark::State& state, int block)
{
    const double audioSeconds = (double) state.iterations() * block / benchRate;
    state.counters["x_realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
} // namespace

// The cabinet stage as the channel engines run it: range(0) = block size, range(1) = cabinets per
// channel (1 or 2), range(2) = channels (1 mono, 2 dual routing).
static void BM_CabinetStage (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const int cabinets = (int) state.range (1);
    const int channels = (int) state.range (2);
    const juce::dsp::ProcessSpec spec { benchRate, (juce::uint32) block, 1 };

    // Four slots are enough because cabinets × channels is at most 2 × 2.
    std::array<std::unique_ptr<CabIRSlot>, 4> slots;
    for (int i = 0; i < cabinets * channels; ++i)
    {
        slots[(size_t) i] = std::make_unique<CabIRSlot>();
        slots[(size_t) i]->configure (spec);
        // Each slot gets a distinct argument: 1, 6, 11 and 16 for slots 0 to 3.
        slots[(size_t) i]->prepare (1 + 5 * i);
    }

    juce::AudioBuffer<float> input (1, block), work (1, block);
    juce::Random rng (1);

    for (auto _ : state)
    {
        fillNoise (input, rng);
        for (int ch = 0; ch < channels; ++ch)
            for (int c = 0; c < cabinets; ++c)
            {
                // Work is reset from the same input before every slot, so each slot processes the
                // fresh block rather than the previous slot's output. The slot index is ch ×
                // cabinets + c; with two cabinets, channel 1's first cabinet is slot 2.
                work.copyFrom (0, 0, input, 0, 0, block);
                juce::dsp::AudioBlock<float> view (work);
                slots[(size_t) (ch * cabinets + c)]->process (juce::dsp::ProcessContextReplacing<float> (view));
                benchmark::DoNotOptimize (work.getReadPointer (0));
            }
    }

    reportRealtime (state, block);
}
// The product gives 3 × 2 × 1 = 6 mono cases, and the three Args calls add the dual routing with
// two cabinets, for 9 in all.
BENCHMARK (BM_CabinetStage)
    ->ArgNames ({ "block", "cabinets", "channels" })
    ->ArgsProduct ({ { 64, 128, 512 }, { 1, 2 }, { 1 } })
    ->Args ({ 64, 2, 2 })->Args ({ 128, 2, 2 })->Args ({ 512, 2, 2 })
    ->Unit (benchmark::kMicrosecond);

// One convolver with a shipped response: ours (0) or, for comparison, JUCE's uniform one (1).
static void BM_CabinetConvolver (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const bool juceConvolver = state.range (1) != 0;
    const juce::dsp::ProcessSpec spec { benchRate, (juce::uint32) block, 1 };
    // Both convolvers load this same first factory entry, so they are compared on one response.
    const auto& entry = getFactoryIRList().front();

    auto ours = CabIREngine::makeConvolver();
    juce::dsp::Convolution reference;
    if (juceConvolver)
    {
        reference.prepare (spec);
        reference.loadImpulseResponse (entry.data, (size_t) entry.size, juce::dsp::Convolution::Stereo::no,
                                       juce::dsp::Convolution::Trim::yes, 0, juce::dsp::Convolution::Normalise::yes);
        reference.prepare (spec); // installs the queued response here
    }
    else
    {
        // Only our convolver is loaded in this branch; the JUCE one stays unprepared because it is
        // never called.
        CabIREngine::loadFromMemory (*ours, spec, entry.data, (size_t) entry.size);
    }

    juce::AudioBuffer<float> buffer (1, block);
    juce::Random rng (2);

    for (auto _ : state)
    {
        fillNoise (buffer, rng);
        juce::dsp::AudioBlock<float> view (buffer);
        const juce::dsp::ProcessContextReplacing<float> context (view);
        if (juceConvolver)
            reference.process (context);
        else
            ours->process (context);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportRealtime (state, block);
}
// The product gives 3 block sizes × 2 convolvers = 6 cases.
BENCHMARK (BM_CabinetConvolver)
    ->ArgNames ({ "block", "juce" })
    ->ArgsProduct ({ { 64, 128, 512 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);
