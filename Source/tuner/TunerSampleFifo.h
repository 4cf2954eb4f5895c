#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

// Single-producer single-consumer ring of input samples for the tuner: the audio thread writes,
// the tuner thread reads. One slot always stays empty.
struct TunerSampleFifo
{
    explicit TunerSampleFifo (int capacityToUse)
        : capacity (capacityToUse > 0 ? capacityToUse : 1), storage ((size_t) capacity, 0.0f)
    {
    }

    const int capacity;
    std::atomic<int> readIndex { 0 };
    std::atomic<int> writeIndex { 0 };
    std::vector<float> storage;
    std::atomic<std::int64_t> droppedSamples { 0 };
    std::atomic<std::int64_t> overflowEvents { 0 };
};
