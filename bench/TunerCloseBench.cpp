#include "processor/KestrumAmpAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

// How long closing the tuner takes while a host keeps playing into it: the tuner thread must
// finish its frame and exit well inside its 1000 ms stop timeout. Reported per close.
static void BM_TunerCloseWhilePlaying (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    KestrumAmpAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, rate, block);
    processor.prepareToPlay (rate, block);

    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        double phase = 0.0;
        while (! stop)
        {
            for (int i = 0; i < block; ++i)
            {
                const auto s = (float) (0.3 * std::sin (phase));
                phase += 2.0 * 3.141592653589793 * 110.0 / rate;
                buffer.setSample (0, i, s);
                buffer.setSample (1, i, s);
            }
            processor.processBlock (buffer, midi);
            std::this_thread::sleep_for (std::chrono::microseconds (2000));
        }
    });

    for (auto _ : state)
    {
        state.PauseTiming();
        processor.startTuner();
        std::this_thread::sleep_for (std::chrono::milliseconds ((int) state.range (0)));
        state.ResumeTiming();
        processor.stopTuner();
    }

    stop = true;
    audio.join();
    processor.releaseResources();
}
BENCHMARK (BM_TunerCloseWhilePlaying)->Arg (20)->Arg (300)->ArgName ("open_ms")->Unit (benchmark::kMillisecond)->Iterations (20);
