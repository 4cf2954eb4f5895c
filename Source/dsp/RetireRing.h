#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>

// A single-producer/single-consumer ring that carries objects the audio thread no longer needs
// to a thread that may free them. Pushing never allocates, frees or locks; when the ring is full
// the object is counted and left alone (leaked rather than freed on the audio thread). One slot
// always stays empty, so Capacity - 1 objects fit at once.
template <typename Object, std::size_t Capacity = 256>
class RetireRing
{
public:
    static constexpr std::size_t capacity = Capacity;
    static constexpr std::size_t usable = Capacity - 1;

    RetireRing() = default;
    ~RetireRing() { drain(); }

    RetireRing (const RetireRing&) = delete;
    RetireRing& operator= (const RetireRing&) = delete;

    // Producer side (audio thread). Takes ownership when it returns true.
    bool push (Object* object) noexcept
    {
        if (object == nullptr)
            return true;

        const auto write = writeIndex.load (std::memory_order_relaxed);
        const auto next = (write + 1) % Capacity;

        if (next == readIndex.load (std::memory_order_acquire))
        {
            overflows.fetch_add (1, std::memory_order_relaxed);
            return false;
        }

        slots[write].store (object, std::memory_order_relaxed);
        writeIndex.store (next, std::memory_order_release);
        return true;
    }

    // Consumer side: deletes everything pushed so far; returns how many objects were freed.
    std::size_t drain()
    {
        std::size_t freed = 0;
        auto read = readIndex.load (std::memory_order_relaxed);
        const auto write = writeIndex.load (std::memory_order_acquire);

        while (read != write)
        {
            std::unique_ptr<Object> owned (slots[read].exchange (nullptr, std::memory_order_relaxed));
            if (owned != nullptr)
                ++freed;
            owned.reset();
            read = (read + 1) % Capacity;
            readIndex.store (read, std::memory_order_release);
        }

        return freed;
    }

    std::size_t size() const noexcept
    {
        const auto write = writeIndex.load (std::memory_order_acquire);
        const auto read = readIndex.load (std::memory_order_acquire);
        return (write + Capacity - read) % Capacity;
    }

    int overflowCount() const noexcept { return overflows.load (std::memory_order_relaxed); }

private:
    std::array<std::atomic<Object*>, Capacity> slots {};
    std::atomic<std::size_t> writeIndex { 0 }, readIndex { 0 };
    std::atomic<int> overflows { 0 };

    static_assert (Capacity >= 2, "a ring needs at least one usable slot");
    static_assert (std::atomic<std::size_t>::is_always_lock_free, "ring indices must be lock-free");
};
