/*
 * Tests a fixed-capacity float FIFO whose usable size is one less than its capacity, because one
 * slot always stays empty. A push that does not fit keeps the oldest samples and drops the newest,
 * adding them to a dropped-sample count and adding one overflow event per push. Pops return
 * samples in push order, also across the buffer's end. Under the allocation counter, push neither
 * allocates nor locks.
 */
#include "support/AllocationCounter.h"
#include "tuner/TunerSampleFifo.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace
{
std::vector<float> ramp (int n, float start = 0.0f)
{
    std::vector<float> v ((size_t) n);
    std::iota (v.begin(), v.end(), start);
    return v;
}

// The buffer is sized to the capacity, which is more than the capacity minus one that can ever be
// ready, so a single pop drains the queue; the vector is then cut to the count pop returns.
std::vector<float> popAll (TunerSampleFifo& fifo)
{
    std::vector<float> out ((size_t) fifo.getCapacity());
    out.resize ((size_t) fifo.pop (out.data(), (int) out.size()));
    return out;
}
} // namespace

TEST (TunerSampleFifo, HoldsOneSampleLessThanItsCapacity)
{
    // 0.45 s at 48 kHz.
    TunerSampleFifo fifo (21600);
    const auto input = ramp (30000);

    fifo.push (input.data(), 30000);

    EXPECT_EQ (fifo.getNumReady(), 21599);
    // 30000 pushed into 21599 usable slots leaves 8401 dropped, yet they all come from one call,
    // so only one overflow event is counted.
    EXPECT_EQ (fifo.getDroppedSamples(), 30000 - 21599);
    EXPECT_EQ (fifo.getOverflowEvents(), 1);

    const auto out = popAll (fifo);
    ASSERT_EQ (out.size(), 21599u);
    EXPECT_EQ (out.front(), 0.0f);
    EXPECT_EQ (out.back(), 21598.0f); // the newest samples were the ones dropped
}

TEST (TunerSampleFifo, DropsAndCountsWhatDoesNotFit)
{
    TunerSampleFifo fifo (1000);
    const auto fill = ramp (900);
    fifo.push (fill.data(), 900); // 100 free slots, one of which always stays empty

    const auto block = ramp (512, 5000.0f);
    fifo.push (block.data(), 512);

    EXPECT_EQ (fifo.getNumReady(), 999);
    // After 900 samples only 99 of the 1000 slots are usable, so 512 - 99 = 413 of the block are
    // dropped.
    EXPECT_EQ (fifo.getDroppedSamples(), 413);
    EXPECT_EQ (fifo.getOverflowEvents(), 1);

    fifo.push (block.data(), 10); // full: everything dropped, one more event
    EXPECT_EQ (fifo.getDroppedSamples(), 423);
    EXPECT_EQ (fifo.getOverflowEvents(), 2);

    // Resetting clears only the two counters; the 999 queued samples stay ready.
    fifo.resetCounters();
    EXPECT_EQ (fifo.getDroppedSamples(), 0);
    EXPECT_EQ (fifo.getOverflowEvents(), 0);
    EXPECT_EQ (fifo.getNumReady(), 999);
}

TEST (TunerSampleFifo, EmptyQueueGivesNothing)
{
    TunerSampleFifo fifo (64);
    float out[8] {};
    EXPECT_EQ (fifo.pop (out, 8), 0);
    EXPECT_EQ (fifo.getNumReady(), 0);

    // A null source or a zero count stores nothing and is not counted as dropped.
    fifo.push (nullptr, 5);
    fifo.push (out, 0);
    EXPECT_EQ (fifo.getNumReady(), 0);
    EXPECT_EQ (fifo.getDroppedSamples(), 0);
}

TEST (TunerSampleFifo, DegenerateCapacitiesDropEverything)
{
    // Capacity 0 or 1 leaves no usable slot, so all 16 samples count as dropped and a pop returns
    // nothing.
    for (int capacity : { 0, 1 })
    {
        TunerSampleFifo fifo (capacity);
        const auto input = ramp (16);
        fifo.push (input.data(), 16);
        float out[16] {};
        EXPECT_EQ (fifo.pop (out, 16), 0) << capacity;
        EXPECT_EQ (fifo.getDroppedSamples(), 16) << capacity;
    }
}

TEST (TunerSampleFifo, WrapsAroundKeepingOrder)
{
    TunerSampleFifo fifo (100);
    const auto first = ramp (90);
    fifo.push (first.data(), 90);

    std::vector<float> out (80);
    ASSERT_EQ (fifo.pop (out.data(), 80), 80);

    // 10 samples wait at 80..89; this push goes to 90..99 and then to 0..39.
    const auto second = ramp (50, 1000.0f);
    fifo.push (second.data(), 50);
    EXPECT_EQ (fifo.getDroppedSamples(), 0);
    EXPECT_EQ (fifo.getNumReady(), 60);

    const auto rest = popAll (fifo);
    ASSERT_EQ (rest.size(), 60u);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ (rest[i], 80.0f + (float) i);
    for (size_t i = 0; i < 50; ++i)
        EXPECT_EQ (rest[10 + i], 1000.0f + (float) i);

    // Many small pushes and pops across the end many times over.
    std::vector<float> received;
    float next = 0.0f;
    // Each round pushes 37 samples and drains them, so both ends of the queue keep passing the end
    // of the 100 slots; the ramp continues across rounds, so any lost or reordered sample fails
    // the check below.
    for (int round = 0; round < 50; ++round)
    {
        const auto chunk = ramp (37, next);
        next += 37.0f;
        fifo.push (chunk.data(), 37);
        const auto got = popAll (fifo);
        received.insert (received.end(), got.begin(), got.end());
    }
    ASSERT_EQ (received.size(), 50u * 37u);
    for (size_t i = 0; i < received.size(); ++i)
        ASSERT_EQ (received[i], (float) i);
}

TEST (TunerSampleFifo, PushNeitherAllocatesNorLocks)
{
    TunerSampleFifo fifo (2048);
    const auto block = ramp (512);
    std::vector<float> out (2048);

    // Only the pushes run inside the counter's scope; 20 blocks of 512 into 2047 usable slots take
    // the fill, wrap and overflow paths.
    kestrum::test::ScopedAllocationCounter counter;
    for (int i = 0; i < 20; ++i)
        fifo.push (block.data(), 512); // fills, wraps and overflows
    const auto allocations = counter.allocations();
    const auto locks = counter.locks();

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (locks, 0u);
    EXPECT_GT (fifo.getDroppedSamples(), 0);
}
