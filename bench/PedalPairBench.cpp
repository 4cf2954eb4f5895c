#include "dsp/PronkoCompressor.h"
#include "dsp/TarkoDrive.h"
#include "dsp/VantoriOverdrive.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// One of the three pedals as the dual routing runs it: two chains' pedals paired, at 48 kHz, on
// a tone with a few harmonics at a guitar's level (a little louder on the left); reported as a
// multiple of real time ("x_realtime").
// Arguments: pedal (0 compressor, 1 overdrive, 2 drive pedal in mode 0), block size.
namespace
{
template <typename Pedal, typename Settings>
void runPair (benchmark::State& state, Pedal& a, Pedal& b, const Settings& settings, int block)
{
    constexpr double rate = 48000.0;
    // One second of input, played round.
    std::vector<float> input ((size_t) rate);
    for (size_t i = 0; i < input.size(); ++i)
    {
        const double t = (double) i / rate, w = 2.0 * 3.14159265358979 * 110.0 * t;
        input[i] = (float) (0.25 * (std::sin (w) + 0.5 * std::sin (2.0 * w + 1.0) + 0.25 * std::sin (4.0 * w + 2.0)));
    }
    std::vector<float> left ((size_t) block), right ((size_t) block);
    size_t position = 0;
    const auto fill = [&]
    {
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = input[position];
            right[i] = 0.7f * input[(position + 100) % input.size()];
            position = (position + 1) % input.size();
        }
    };
    // Past the ramps and the filters' settling.
    for (int i = 0; i < (int) (rate / block); ++i)
    {
        fill();
        Pedal::processPair (a, b, left.data(), right.data(), block, settings);
    }

    for (auto _ : state)
    {
        fill();
        Pedal::processPair (a, b, left.data(), right.data(), block, settings);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }

    const double audioSeconds = (double) state.iterations() * block / rate;
    state.counters["x_realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
} // namespace

static void BM_PedalPair (benchmark::State& state)
{
    using namespace kestrum::amp;
    constexpr double rate = 48000.0;
    const int block = (int) state.range (1);
    switch (state.range (0))
    {
        case 0:
        {
            PronkoCompressor a, b;
            for (auto* p : { &a, &b })
            {
                p->prepare (rate, block);
                p->reset();
            }
            runPair (state, a, b, PronkoCompressor::Settings {}, block);
            break;
        }
        case 1:
        {
            VantoriOverdrive a, b;
            const VantoriOverdrive::Settings settings;
            for (auto* p : { &a, &b })
            {
                p->prepare (rate, block);
                p->updateDesigns (rate, settings.tone, settings.bite);
                p->reset();
            }
            runPair (state, a, b, settings, block);
            break;
        }
        default:
        {
            TarkoDrive a, b;
            TarkoDrive::Settings settings;
            settings.drive = 5.0f;
            for (auto* p : { &a, &b })
            {
                p->prepare (rate, block);
                p->reset();
            }
            runPair (state, a, b, settings, block);
            break;
        }
    }
}
BENCHMARK (BM_PedalPair)->ArgNames ({ "pedal", "block" })->ArgsProduct ({ { 0, 1, 2 }, { 128, 512 } })->Unit (benchmark::kMicrosecond);
