/*
 * Moves samples from one producer thread to one consumer thread through a ring with two atomic
 * indices. push copies into the free slots after writeIndex, in up to two pieces, then publishes
 * writeIndex with release. pop reads up to the writeIndex it loads with acquire, then publishes
 * the new readIndex. Each side writes only its own index, so the two never lock.
 */
#include "TunerSampleFifo.h"

#include <algorithm>
#include <cstring>

// A negative capacity becomes 0. push then stores nothing and counts every sample as dropped, and
// pop returns 0.
TunerSampleFifo::TunerSampleFifo (int capacityToUse)
    : capacity (std::max (0, capacityToUse)),
      storage ((size_t) capacity, 0.0f)
{
}

void TunerSampleFifo::push (const float* samples, int n) noexcept
{
    if (samples == nullptr || n <= 0)
        return;

    const auto r = readIndex.load (std::memory_order_acquire);
    const auto w = writeIndex.load (std::memory_order_relaxed);
    // Example: capacity 8, r = 2 and w = 6 leave 4 free slots; minus the slot kept empty, 3 can be
    // written.
    const auto freeSlots = r - w + (w >= r ? capacity : 0);
    const auto k = std::min (freeSlots - 1, n);

    int stored = 0;

    if (k > 0)
    {
        const auto d = std::min (k, capacity - w);
        std::memcpy (storage.data() + w, samples, (size_t) d * sizeof (float));

        const auto e = std::min (k - d, r);
        if (e > 0)
            std::memcpy (storage.data(), samples + d, (size_t) e * sizeof (float));

        stored = d + e;
        writeIndex.store ((w + stored) % capacity, std::memory_order_release);
    }

    // A partly stored block counts its missing samples and one overflow event.
    if (stored < n)
    {
        droppedSamples.fetch_add (n - stored, std::memory_order_relaxed);
        overflowEvents.fetch_add (1, std::memory_order_relaxed);
    }
}

int TunerSampleFifo::getNumReady() const noexcept
{
    const auto r = readIndex.load (std::memory_order_relaxed);
    const auto w = writeIndex.load (std::memory_order_acquire);
    const auto available = w - r;
    return available < 0 ? available + capacity : available;
}

int TunerSampleFifo::pop (float* destination, int maxSamples) noexcept
{
    if (destination == nullptr || maxSamples <= 0 || capacity <= 0)
        return 0;

    const auto r = readIndex.load (std::memory_order_relaxed);
    const auto w = writeIndex.load (std::memory_order_acquire);
    // Example: capacity 8, r = 6, w = 3 gives 5 samples: 2 from the end of storage, then 3 from
    // the start.
    const auto available = w - r + (w < r ? capacity : 0);
    const auto k = std::min (available, maxSamples);

    if (k <= 0)
        return 0;

    const auto first = std::min (k, capacity - r);
    std::memcpy (destination, storage.data() + r, (size_t) first * sizeof (float));

    if (k > first)
        std::memcpy (destination + first, storage.data(), (size_t) (k - first) * sizeof (float));

    // The release half hands the freed slots to the producer's acquire load of readIndex.
    readIndex.exchange ((r + k) % capacity, std::memory_order_acq_rel);
    return k;
}

void TunerSampleFifo::resetCounters() noexcept
{
    droppedSamples.store (0, std::memory_order_relaxed);
    overflowEvents.store (0, std::memory_order_relaxed);
}
