// Several threads push into one of the plug-in's queues while one reader pops, the way host
// automation, the message thread and a state load all push parameter changes and generation
// requests for the audio thread. The queue is kept so shallow that no push may be refused, so a
// refused push is a lost item: a change the audio thread never hears of. Built with
// ThreadSanitizer (scripts/sanitize.sh) this also shows that the slots are handed over without
// a data race.
//
// Each test pushes a fixed number of items, whatever TARVOLIN_STRESS_ITERATIONS says.

#include "processor/GambleQueue.h"
#include "processor/ParameterManager.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
constexpr int writers = 4;
constexpr int pushesPerWriter = 500000;

/** Each writer waits until fewer than this many of its own items are in the queue before it
    pushes, so at most writers * inFlightPerWriter items are ever waiting. */
constexpr int inFlightPerWriter = 3;

struct Tally
{
    int lost = 0;         // pushes refused although the queue was far from full
    int received = 0;     // items popped
    int outOfOrder = 0;   // items not after their writer's previous one: late, repeated or foreign
    int stalled = 0;      // writers that gave up waiting for their accepted items to come out
};

/** Waits until fewer than inFlightPerWriter of a writer's accepted items are still in the
    queue. Returns false if that takes seconds, as when an accepted item never comes out. */
bool waitForReader (const std::atomic<int>& popped, int accepted)
{
    if (accepted - popped.load (std::memory_order_acquire) < inFlightPerWriter)
        return true;

    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds (10);

    while (accepted - popped.load (std::memory_order_acquire) >= inFlightPerWriter)
    {
        if (std::chrono::steady_clock::now() > giveUpAt)
            return false;

        std::this_thread::yield();
    }

    return true;
}

/** Sends pushesPerWriter numbered items from each writer through a Queue while one reader pops
    as fast as it can. `encode` makes the queue's item for a number, `decode` reads it back. */
template <typename Queue, typename Encode, typename Decode>
Tally sendThroughShallowQueue (Encode encode, Decode decode)
{
    static_assert (writers * inFlightPerWriter < Queue::capacity - 1,
                   "the queue must never fill, so that every refused push is a loss");

    Queue queue;
    std::array<std::atomic<int>, writers> popped {};   // per writer; only the reader adds
    std::atomic<int> writersDone { 0 };
    std::atomic<int> lost { 0 };
    std::atomic<int> stalled { 0 };
    Tally tally;

    std::thread reader ([&]
    {
        std::array<int, writers> last;
        last.fill (-1);
        auto item = encode (0);

        for (;;)
        {
            const bool writing = writersDone.load() < writers;

            while (queue.pop (item))
            {
                ++tally.received;
                const int number = decode (item);
                const int w = number / pushesPerWriter, n = number % pushesPerWriter;

                if (number < 0 || w >= writers)
                {
                    ++tally.outOfOrder;
                    continue;
                }

                if (n <= last[(size_t) w])
                    ++tally.outOfOrder;

                last[(size_t) w] = n;
                popped[(size_t) w].store (popped[(size_t) w].load (std::memory_order_relaxed) + 1,
                                          std::memory_order_release);
            }

            if (! writing)
                break;
        }
    });

    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back ([&, w]
        {
            int accepted = 0;

            for (int n = 0; n < pushesPerWriter; ++n)
            {
                if (! waitForReader (popped[(size_t) w], accepted))
                {
                    stalled.fetch_add (1);
                    break;
                }

                if (queue.push (encode (w * pushesPerWriter + n)))
                    ++accepted;
                else
                    lost.fetch_add (1, std::memory_order_relaxed);
            }

            writersDone.fetch_add (1);
        });

    for (auto& t : threads)
        t.join();
    reader.join();

    tally.lost = lost.load();
    tally.stalled = stalled.load();
    return tally;
}

void expectEveryItemOnceInOrder (const Tally& tally)
{
    EXPECT_EQ (tally.lost, 0) << "of " << writers * pushesPerWriter << " pushes, with at most "
                              << writers * inFlightPerWriter << " items waiting";
    EXPECT_EQ (tally.received, writers * pushesPerWriter);
    EXPECT_EQ (tally.outOfOrder, 0);
    EXPECT_EQ (tally.stalled, 0);
}
}

TEST (LockFreeRingStress, ChangedIdQueueKeepsEveryChangeFromConcurrentWriters)
{
    expectEveryItemOnceInOrder (sendThroughShallowQueue<ChangedIdQueue> (
        [] (int number) { return juce::String (number); },
        [] (const juce::String& id) { return id.getIntValue(); }));
}

TEST (LockFreeRingStress, GambleQueueKeepsEveryRequestFromConcurrentWriters)
{
    static_assert (writers * pushesPerWriter <= (1 << 24), "every number must be a float exactly");

    expectEveryItemOnceInOrder (sendThroughShallowQueue<GambleQueue> (
        [] (int number) { return GambleRequest { (float) number, Requested }; },
        [] (const GambleRequest& request) { return (int) request.seed; }));
}
