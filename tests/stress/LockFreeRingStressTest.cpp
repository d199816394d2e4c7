// Several threads push into one of the plug-in's queues while one reader pops, the way host
// automation, the message thread and a state load all push parameter changes and generation
// requests for the audio thread. The queue is kept so shallow that no push may be refused, so a
// refused push is a lost item: a change the audio thread never hears of. Built with
// ThreadSanitizer (scripts/sanitize.sh) this also shows that the slots are handed over without
// a data race.
//
// A thread with nothing to do sleeps until another one moves on, so the test takes seconds however
// few cores it gets. Each test pushes a fixed number of items, whatever TARVOLIN_STRESS_ITERATIONS
// says, unless a slow build or a crowded machine uses up the time allowed for pushing first.

#include "processor/GambleQueue.h"
#include "processor/ParameterManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int writers = 4;
constexpr int pushesPerWriter = 500000;

/** Each writer waits until fewer than this many of its own items are in the queue before it
    pushes, so at most writers * inFlightPerWriter items are ever waiting. */
constexpr int inFlightPerWriter = 3;

/** Writers start no new push after this long. On free cores the pushes are all done well before
    it; under a sanitizer on one busy core it keeps the test to seconds, with fewer items. */
constexpr auto pushingTime = 10s;

/** How long the reader may find accepted items waiting and none coming out before it calls the
    ring stuck. Only the time the reader spends looking counts: a gap between two looks counts
    for at most lookGapCounted, so a machine too busy to run the reader does not make a stall. */
constexpr auto stallLimit = 10s;
constexpr auto lookGapCounted = 10ms;

/** A count that only goes up, which a thread can sleep on until it moves. Adding costs two
    atomic operations while nobody sleeps; the lock is taken only to wake a sleeper. A waiter
    sleeps at once rather than spinning or yielding: on a core shared with busy programs a yield
    can hand the core away for a whole time slice, while a woken sleeper runs promptly. */
class Count
{
public:
    int load() const noexcept { return value.load(); }

    void add (int n)
    {
        value.fetch_add (n);

        if (sleepers.load() > 0)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            moved.notify_all();
        }
    }

    /** Returns once the count is no longer `seen`, or after `limit`. */
    void waitWhileAt (int seen, std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock (mutex);
        sleepers.fetch_add (1);
        moved.wait_for (lock, limit, [&] { return value.load() != seen; });
        sleepers.fetch_sub (1);
    }

private:
    std::atomic<int> value { 0 };
    std::atomic<int> sleepers { 0 };
    std::mutex mutex;
    std::condition_variable moved;
};

struct Tally
{
    int pushed = 0;       // pushes made, accepted or refused
    int lost = 0;         // pushes refused although the queue was far from full
    int received = 0;     // items popped
    int outOfOrder = 0;   // items not after their writer's previous one: late, repeated or foreign
    bool stalled = false; // accepted items stopped coming out
};

/** Sends pushesPerWriter numbered items from each writer through a Queue while one reader pops
    them. `encode` makes the queue's item for a number, `decode` reads it back. */
template <typename Queue, typename Encode, typename Decode>
Tally sendThroughShallowQueue (Encode encode, Decode decode)
{
    static_assert (writers * inFlightPerWriter < Queue::capacity - 1,
                   "the queue must never fill, so that every refused push is a loss");

    Queue queue;
    std::array<std::atomic<int>, writers> accepted {};   // per writer; only that writer adds
    std::array<Count, writers> popped;                    // per writer; only the reader adds
    Count progress;                                       // accepted pushes and finished writers
    std::atomic<int> finished { 0 };
    std::atomic<int> pushed { 0 };
    std::atomic<int> lost { 0 };
    std::atomic<bool> stop { false };
    Tally tally;

    std::thread reader ([&]
    {
        std::array<int, writers> last;
        last.fill (-1);
        auto item = encode (0);
        std::optional<Clock::time_point> lastLook;   // set while items wait and none comes out
        Clock::duration lookedFor {};

        for (;;)
        {
            const int seen = progress.load();
            const bool writing = finished.load() < writers;
            bool any = false;

            while (queue.pop (item))
            {
                any = true;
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
                popped[(size_t) w].add (1);
            }

            if (any)
            {
                lastLook.reset();
                continue;
            }

            // Items whose push has returned and that have not come out, counted per writer so
            // that a repeated or foreign item cannot stand in for a missing one.
            int waiting = 0;
            for (size_t w = 0; w < (size_t) writers; ++w)
                waiting += std::max (0, accepted[w].load() - popped[w].load());

            if (waiting == 0)
            {
                if (! writing)
                    break;

                lastLook.reset();
                progress.waitWhileAt (seen, 1s);
                continue;
            }

            // A push ahead of the waiting items may have claimed its slot and lost its core
            // before writing it: give the core away and look again. A ring that keeps its items
            // that long is stuck.
            const auto now = Clock::now();
            lookedFor = lastLook ? lookedFor + std::min<Clock::duration> (now - *lastLook, lookGapCounted)
                                 : Clock::duration {};
            lastLook = now;

            if (lookedFor > stallLimit)
            {
                tally.stalled = true;
                break;
            }

            std::this_thread::sleep_for (100us);
        }

        stop = true;
    });

    const auto stopPushingAt = Clock::now() + pushingTime;
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back ([&, w]
        {
            auto& mine = popped[(size_t) w];
            int acceptedHere = 0;
            int n = 0;

            for (; n < pushesPerWriter && ! stop.load() && Clock::now() < stopPushingAt; ++n)
            {
                for (int seen = mine.load(); acceptedHere - seen >= inFlightPerWriter && ! stop.load(); seen = mine.load())
                    mine.waitWhileAt (seen, 100ms);

                if (queue.push (encode (w * pushesPerWriter + n)))
                {
                    accepted[(size_t) w].store (++acceptedHere);
                    progress.add (1);
                }
                else
                {
                    lost.fetch_add (1);
                }
            }

            pushed.fetch_add (n);
            finished.fetch_add (1);
            progress.add (1);
        });

    for (auto& t : threads)
        t.join();
    reader.join();

    tally.pushed = pushed.load();
    tally.lost = lost.load();
    return tally;
}

void expectEveryItemOnceInOrder (const Tally& tally)
{
    if (tally.pushed < writers * pushesPerWriter && ! tally.stalled)
        std::cout << "[   NOTE   ] pushing stopped after " << pushingTime.count() << " s, at "
                  << tally.pushed << " of " << writers * pushesPerWriter << " pushes\n";

    EXPECT_EQ (tally.lost, 0) << "of " << tally.pushed << " pushes, with at most "
                              << writers * inFlightPerWriter << " items waiting";
    EXPECT_EQ (tally.received, tally.pushed - tally.lost);
    EXPECT_EQ (tally.outOfOrder, 0);
    EXPECT_FALSE (tally.stalled) << "accepted items stopped coming out for " << stallLimit.count() << " s";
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
