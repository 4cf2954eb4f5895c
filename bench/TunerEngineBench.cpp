/*
 * Builds one second of a decaying eight-harmonic 110 Hz tone. It prepares a TunerEngine that reads
 * a FIFO of 0.45 s and writes to a result slot. Each iteration pushes the whole tone in 512-sample
 * blocks and calls the analysis after every push, counting the frames it reports.
 */
#include "tuner/TunerEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// The tuner's analysis over one second of a guitar-like tone, driven synchronously in host-sized
// blocks. "x_realtime" is seconds of audio analysed per second of CPU time.
static void BM_TunerEngine (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const bool fast = state.range (1) != 0;

    std::vector<float> tone ((size_t) rate);
    for (size_t i = 0; i < tone.size(); ++i)
    {
        const auto t = (double) i / rate;
        double v = 0.0;
        for (int h = 1; h <= 8; ++h)
            v += std::sin (2.0 * 3.141592653589793 * 110.0 * h * t + h) * std::exp (-(1.0 + 0.6 * h) * t) / h;
        tone[i] = (float) (0.3 * v);
    }

    TunerSampleFifo fifo ((int) std::lround (0.45 * rate));
    TunerResultSlot slot;
    TunerEngine engine (&fifo, &slot);
    engine.prepare (rate);
    engine.fastMode = fast;
    engine.resetAnalysisState();

    constexpr int block = 512;
    int frames = 0;

    for (auto _ : state)
    {
        for (size_t pos = 0; pos < tone.size(); pos += block)
        {
            // At 48 kHz the last push is short: 48000 - 93×512 = 384 samples. At 192 kHz, 375
            // blocks fit exactly.
            fifo.push (tone.data() + pos, (int) std::min ((size_t) block, tone.size() - pos));
            frames += engine.analyseQueuedSamples();
        }
    }

    benchmark::DoNotOptimize (frames);
    // Each iteration is exactly one second of audio, so iterations per second equal the real-time
    // multiple.
    state.counters["x_realtime"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
    state.counters["frames_per_s"] = benchmark::Counter ((double) frames / (double) state.iterations());
}
BENCHMARK (BM_TunerEngine)->ArgsProduct ({ { 48000, 192000 }, { 1, 0 } })->ArgNames ({ "rate", "fast" })->Unit (benchmark::kMillisecond);
