#include "dsp/TarkoDrive.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// The two-mode drive pedal alone, mono, at 48 kHz, on a tone with a few harmonics at a guitar's
// level; reported as a multiple of real time ("x_realtime").
// Arguments: block size, mode (0 or 1), drive (0 to 10).
static void BM_DrivePedal (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    const int block = (int) state.range (0);
    kestrum::amp::TarkoDrive::Settings settings;
    settings.mode1 = state.range (1) != 0;
    settings.drive = (float) state.range (2);

    kestrum::amp::TarkoDrive pedal;
    pedal.prepare (rate, block);
    pedal.reset();

    // One second of input, played round.
    std::vector<float> input ((size_t) rate);
    for (size_t i = 0; i < input.size(); ++i)
    {
        const double t = (double) i / rate, w = 2.0 * 3.14159265358979 * 110.0 * t;
        input[i] = (float) (0.25 * (std::sin (w) + 0.5 * std::sin (2.0 * w + 1.0) + 0.25 * std::sin (4.0 * w + 2.0)));
    }
    std::vector<float> buffer ((size_t) block);
    size_t position = 0;
    const auto fill = [&]
    {
        for (auto& v : buffer)
        {
            v = input[position];
            position = (position + 1) % input.size();
        }
    };
    // Past the drive ramp and the mode's settling.
    for (int i = 0; i < (int) (rate / block); ++i)
    {
        fill();
        pedal.process (buffer.data(), block, settings);
    }

    for (auto _ : state)
    {
        fill();
        pedal.process (buffer.data(), block, settings);
        benchmark::DoNotOptimize (buffer.data());
    }

    const double audioSeconds = (double) state.iterations() * block / rate;
    state.counters["x_realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_DrivePedal)
    ->ArgNames ({ "block", "mode", "drive" })
    ->ArgsProduct ({ { 128, 512 }, { 0, 1 }, { 5, 10 } })
    ->Unit (benchmark::kMicrosecond);
