#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

/** A bounded ring that any number of threads may push into at once while one thread
    (the audio thread) pops. Each slot carries a sequence number and writers claim positions
    with a compare-and-swap, so a push either lands or, when Capacity - 1 items are already
    waiting, is dropped. No push waits for the reader or holds up another push: it only retries,
    with a fresh position, when another push or a pop moved on while it looked. The reader never
    waits for a writer: a slot that is claimed but not yet written reads as "not ready", and the
    items behind it wait until it is written. Items come out in the order their positions were
    claimed. */
template <typename Item, int Capacity>
class LockFreeRing
{
public:
    static_assert (Capacity >= 2, "a ring needs at least one usable slot");

    static constexpr int capacity = Capacity;

    LockFreeRing() noexcept
    {
        for (std::size_t i = 0; i < slots.size(); ++i)
            slots[i].sequence.store ((std::uint64_t) i, std::memory_order_relaxed);
    }

    LockFreeRing (const LockFreeRing&) = delete;
    LockFreeRing& operator= (const LockFreeRing&) = delete;

    /** Adds an item; returns false (and drops it) when Capacity - 1 items are waiting. */
    bool push (const Item& item) noexcept
    {
        auto pos = writePosition.load (std::memory_order_relaxed);

        for (;;)
        {
            // Another push and a pop may have taken pos and moved the reader past it since it was
            // read: then pos is stale, not a sign of a full ring. A fresh position is never
            // behind the reader, which only pops claimed positions.
            const auto waiting = (std::int64_t) (pos - readPosition.load (std::memory_order_acquire));

            if (waiting < 0)
            {
                pos = writePosition.load (std::memory_order_relaxed);
                continue;
            }

            if (waiting >= Capacity - 1)
                return false;   // writePosition is at least pos: at least this many are waiting

            auto& slot = slots[(std::size_t) (pos % Capacity)];
            const auto sequence = slot.sequence.load (std::memory_order_acquire);
            const auto diff = (std::int64_t) (sequence - pos);

            if (diff == 0)
            {
                if (writePosition.compare_exchange_weak (pos, pos + 1, std::memory_order_relaxed))
                {
                    slot.item = item;
                    slot.sequence.store (pos + 1, std::memory_order_release);
                    return true;
                }
                // pos was reloaded by the failed exchange; try the next free position.
            }
            else if (diff < 0)
            {
                return false;   // the reader has not freed this slot yet: full
            }
            else
            {
                pos = writePosition.load (std::memory_order_relaxed);
            }
        }
    }

    /** Takes the oldest ready item into `out`; leaves `out` untouched and returns false when
        nothing is ready. Only one thread may pop. */
    bool pop (Item& out) noexcept
    {
        const auto pos = readPosition.load (std::memory_order_relaxed);
        auto& slot = slots[(std::size_t) (pos % Capacity)];

        if (slot.sequence.load (std::memory_order_acquire) != pos + 1)
            return false;

        out = slot.item;   // the slot keeps its copy until it is overwritten
        slot.sequence.store (pos + Capacity, std::memory_order_release);
        readPosition.store (pos + 1, std::memory_order_release);
        return true;
    }

    /** Number of items pushed and not yet popped, at most Capacity - 1. It counts pushes that
        have claimed a slot but are still writing it, which pop does not return yet; and it is
        a snapshot that pushes and pops on other threads may change as soon as it is taken. */
    int getNumReady() const noexcept
    {
        const auto w = writePosition.load (std::memory_order_acquire);
        const auto r = readPosition.load (std::memory_order_acquire);
        return w > r ? (int) (w - r) : 0;
    }

private:
    struct Slot
    {
        std::atomic<std::uint64_t> sequence { 0 };
        Item item {};
    };

    std::array<Slot, (std::size_t) Capacity> slots;
    alignas (64) std::atomic<std::uint64_t> writePosition { 0 };
    alignas (64) std::atomic<std::uint64_t> readPosition { 0 };
};
