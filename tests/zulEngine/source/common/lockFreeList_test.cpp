#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/assertRecorder.h"
#include "zulEngine/source/common/lockFreeList.h"
#include "zulEngine/source/common/refCount.h"
#include "zulEngine/source/common/assertHandler.h"

namespace
{
struct Item
{
    int value = 0;
};
} // namespace

TEST(LockFreeFifo, ManyProducersOneConsumerLoseAndDuplicateNothing)
{
    constexpr int kProducers = 6;
    constexpr int kPerProducer = 20000;
    zulLockFreeFifo<u32> fifo;
    std::atomic<bool> go{false};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back(
            [&, p]
            {
                while (!go)
                    std::this_thread::yield();
                for (int i = 0; i < kPerProducer; ++i)
                    fifo.Push(u32(p) << 24 | u32(i));
            });
    go = true;

    std::vector<int> nextExpected(kProducers, 0);
    int received = 0;
    bool inOrder = true;
    while (received < kProducers * kPerProducer)
    {
        u32 v;
        if (!fifo.Pop(v))
        {
            std::this_thread::yield();
            continue;
        }
        const int p = int(v >> 24), i = int(v & 0xffffff);
        ASSERT_LT(p, kProducers);
        // Each producer's items come out in its order, each exactly once.
        inOrder = inOrder && i == nextExpected[p];
        nextExpected[p] = i + 1;
        ++received;
    }
    for (auto& t : producers)
        t.join();
    EXPECT_TRUE(inOrder);
    for (int p = 0; p < kProducers; ++p)
        EXPECT_EQ(nextExpected[p], kPerProducer);
    u32 extra;
    EXPECT_FALSE(fifo.Pop(extra));
    EXPECT_TRUE(fifo.IsEmpty());
}

TEST(LockFreeFifo, TeardownDropsSharedPayloads)
{
    zulSharedPtr<int> shared(new int(5));
    {
        zulLockFreeFifo<zulSharedPtr<int>> fifo;
        for (int i = 0; i < 3; ++i)
            fifo.Push(shared);
        EXPECT_EQ(fifo.QueuedCount(), 3);
        zulSharedPtr<int> out;
        ASSERT_TRUE(fifo.Pop(out));
        EXPECT_EQ(out.Get(), shared.Get());
        // The old front node went back to the pool as a spare.
        EXPECT_EQ(fifo.QueuedCount(), 2);
        EXPECT_EQ(fifo.SpareCount(), 1);
        // The popped node's payload was cleared: shared + out + two queued.
        EXPECT_EQ(shared.UseCount(), 4u);
    }
    EXPECT_EQ(shared.UseCount(), 1u);
}

TEST(LockFreeList, ConcurrentGetReleaseReusesObjectsAndBalancesCounters)
{
    zulLockFreeList<Item> pool;
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&pool]
            {
                for (int i = 0; i < 5000; ++i)
                {
                    Item* a = pool.Get();
                    Item* b = pool.Get();
                    a->value = i;
                    b->value = -i;
                    pool.Release(b);
                    pool.Release(a);
                }
            });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(pool.UsedCount(), 0);
    // Every object made came back to the pool.
    EXPECT_GE(pool.FreeCount(), 2);

    // Warmed up: a Get hands back a pooled object instead of a new one.
    std::vector<Item*> out;
    const int free = pool.FreeCount();
    for (int i = 0; i < free; ++i)
        out.push_back(pool.Get());
    EXPECT_EQ(pool.FreeCount(), 0);
    for (Item* it : out)
        pool.Release(it);

    zultest::AssertRecorder rec;
    pool.FreePool();
    EXPECT_TRUE(rec.asserts.empty());
    EXPECT_EQ(pool.FreeCount(), 0);
}

TEST(LockFreeList, FreePoolWithObjectsOutFailsAssertion)
{
    zultest::AssertRecorder rec;
    {
        zulLockFreeList<Item> pool;
        Item* kept = pool.Get();
        pool.Release(pool.Get());
        pool.FreePool();
        ASSERT_FALSE(rec.asserts.empty());
        EXPECT_EQ(rec.asserts[0], "m_nUsed.Get() == 0");
        rec.asserts.clear();
        pool.Release(kept);
    }
    EXPECT_TRUE(rec.asserts.empty());
}

// A Get takes several free objects at once and holds the rest for the
// thread's next Gets: freeing the pool must delete those too, while the
// thread that holds them is still alive.
TEST(LockFreeList, FreePoolDeletesWhatALiveThreadHolds)
{
    static std::atomic<int> alive{0};
    struct Counted
    {
        Counted() { ++alive; }
        ~Counted() { --alive; }
    };
    zultest::AssertRecorder rec;
    zulLockFreeList<Counted> pool;
    std::atomic<int> stage{0};
    std::thread holder(
        [&]
        {
            Counted* made[3] = {pool.Get(), pool.Get(), pool.Get()};
            for (Counted* c : made)
                pool.Release(c);
            // Takes all three, hands out one and holds two.
            pool.Release(pool.Get());
            stage = 1;
            while (stage != 2)
                std::this_thread::yield();
        });
    while (stage != 1)
        std::this_thread::yield();
    EXPECT_EQ(alive, 3);
    EXPECT_EQ(pool.FreeCount(), 3);
    pool.FreePool();
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(pool.FreeCount(), 0);
    EXPECT_TRUE(rec.asserts.empty());
    stage = 2;
    holder.join();
}

// Each thread keeps its tokens for a few queues: threads using more queues
// than that in turn, over queues made and destroyed round after round, must
// still move every item once.
TEST(LockFreeQueue, ManyQueuesInTurnAndQueuesReborn)
{
    constexpr int kQueues = 12, kItems = 50;
    for (int round = 0; round < 3; ++round)
    {
        std::vector<std::unique_ptr<zulLockFreeQueue>> queues;
        for (int q = 0; q < kQueues; ++q)
            queues.emplace_back(new zulLockFreeQueue);
        std::thread other(
            [&]
            {
                for (int i = 0; i < kItems; ++i)
                    for (int q = 0; q < kQueues; ++q)
                        queues[q]->Enqueue(reinterpret_cast<void*>(uintptr_t(1 + q)));
            });
        for (int i = 0; i < kItems; ++i)
            for (int q = 0; q < kQueues; ++q)
                queues[q]->Enqueue(reinterpret_cast<void*>(uintptr_t(1 + q)));
        other.join();
        for (int q = 0; q < kQueues; ++q)
        {
            int count = 0;
            void* item = nullptr;
            while (queues[q]->TryDequeue(item))
            {
                EXPECT_EQ(item, reinterpret_cast<void*>(uintptr_t(1 + q)));
                ++count;
            }
            EXPECT_EQ(count, 2 * kItems) << "round " << round << " queue " << q;
        }
    }
}
