#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

// Single-producer single-consumer ring of samples from the audio thread to the tuner's analysis
// thread. The producer never waits: what does not fit is dropped and counted. One slot always
// stays empty, so the ring holds at most capacity - 1 samples.
class TunerSampleFifo
{
public:
    explicit TunerSampleFifo (int capacity);

    // Producer side (audio thread): no allocation, no lock.
    void push (const float* samples, int numSamples) noexcept;

    // Consumer side (analysis thread): copies up to maxSamples of the oldest samples out and
    // frees their slots. Returns how many were copied.
    int pop (float* destination, int maxSamples) noexcept;

    // Samples waiting to be read (a snapshot; the producer may add more at any time).
    int getNumReady() const noexcept;

    int getCapacity() const noexcept { return capacity; }
    std::int64_t getDroppedSamples() const noexcept { return droppedSamples.load (std::memory_order_relaxed); }
    std::int64_t getOverflowEvents() const noexcept { return overflowEvents.load (std::memory_order_relaxed); }
    void resetCounters() noexcept;

private:
    const std::int32_t capacity;
    std::atomic<std::int32_t> readIndex { 0 };   // written only by the consumer
    std::atomic<std::int32_t> writeIndex { 0 };  // written only by the producer
    std::vector<float> storage;
    std::atomic<std::int64_t> droppedSamples { 0 };
    std::atomic<std::int64_t> overflowEvents { 0 };
};
