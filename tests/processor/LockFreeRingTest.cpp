#include "processor/LockFreeRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST (LockFreeRing, KeepsOneSlotFreeAndDropsWhenFull)
{
    LockFreeRing<int, 25> ring;
    int accepted = 0;
    for (int i = 0; i < 40; ++i)
        accepted += ring.push (i) ? 1 : 0;

    EXPECT_EQ (accepted, 24);
    EXPECT_EQ (ring.getNumReady(), 24);

    int value = -1;
    for (int i = 0; i < 24; ++i)
    {
        ASSERT_TRUE (ring.pop (value));
        EXPECT_EQ (value, i);   // oldest first; the dropped pushes left no trace
    }

    value = 99;
    EXPECT_FALSE (ring.pop (value));
    EXPECT_EQ (value, 99);   // an empty pop leaves the output untouched
}

TEST (LockFreeRing, WrapsAroundManyTimes)
{
    LockFreeRing<int, 3> ring;
    int value = 0;
    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_TRUE (ring.push (i));
        ASSERT_TRUE (ring.push (i + 1));
        ASSERT_FALSE (ring.push (-1));
        ASSERT_TRUE (ring.pop (value));
        EXPECT_EQ (value, i);
        ASSERT_TRUE (ring.pop (value));
        EXPECT_EQ (value, i + 1);
    }
}

TEST (LockFreeRing, ConcurrentWritersNeverLoseOrDuplicateAcceptedItems)
{
    // Four writers push tagged items while one reader drains; every accepted item arrives
    // exactly once and each writer's items arrive in the order it pushed them.
    constexpr int writers = 4;
    constexpr int perWriter = 20000;
    LockFreeRing<int, 64> ring;
    std::atomic<int> acceptedTotal { 0 };
    std::atomic<bool> writing { true };
    std::vector<int> lastSeen (writers, -1);
    std::vector<int> received (writers, 0);
    bool ordered = true;

    std::thread reader ([&]
    {
        int item = 0;
        for (;;)
        {
            const bool wasWriting = writing.load();
            bool any = false;
            while (ring.pop (item))
            {
                any = true;
                const int w = item / perWriter, n = item % perWriter;
                ordered = ordered && n > lastSeen[(size_t) w];
                lastSeen[(size_t) w] = n;
                ++received[(size_t) w];
            }
            if (! wasWriting)
                break;
            if (! any)
                std::this_thread::yield();   // the writers never wait for the reader: let them run
        }
    });

    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back ([&, w]
        {
            for (int n = 0; n < perWriter; ++n)
                if (ring.push (w * perWriter + n))
                    acceptedTotal.fetch_add (1);
        });

    for (auto& t : threads)
        t.join();
    writing = false;
    reader.join();

    int total = 0;
    for (int r : received)
        total += r;

    EXPECT_TRUE (ordered);
    EXPECT_EQ (total, acceptedTotal.load());
    EXPECT_GT (total, 0);
}
