#pragma once

#include <cstddef>

namespace kestrum::test
{
// Counts heap allocations, frees and mutex locks made on the current thread while armed: arm it
// around audio-thread code to prove that code real-time safe. The test executable replaces the
// global operator new/delete and, outside sanitizer builds, interposes malloc and
// pthread_mutex_lock to feed it (sanitizer builds own those themselves; there only operator new
// and delete are counted and locks() stays 0).
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter() noexcept;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    std::size_t allocations() const noexcept;
    std::size_t frees() const noexcept;
    std::size_t locks() const noexcept;

    // True when malloc and locks are interposed too (not in sanitizer builds).
    static bool countsMallocAndLocks() noexcept;

private:
    std::size_t startAllocs, startFrees, startLocks;
    bool wasArmed;
};

// Totals of what several measured calls did, e.g. many processBlock calls on an audio thread.
struct RealTimeTally
{
    std::size_t allocations = 0, frees = 0, locks = 0;

    template <typename Fn>
    void measure (Fn&& fn)
    {
        ScopedAllocationCounter counter;
        fn();
        allocations += counter.allocations();
        frees += counter.frees();
        locks += counter.locks();
    }
};
} // namespace kestrum::test
