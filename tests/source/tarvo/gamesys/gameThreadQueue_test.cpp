/*
 * Checks the queue that carries calls from other threads to the game thread. Tests post Record
 * with post_to_game_thread, drain with run_posted_calls and then compare s_ran, which holds what
 * ran and in which order. The drain reads the globals hotkey_context and paused to decide which
 * calls run, so the fixture sets both before each test.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "source/tarvo/gamesys/gameThreadQueue.h"

namespace
{
std::vector<u64> s_ran;

// Packs the first argument into the top 16 bits and the last below it, so 1 and 10 become (1 <<
// 48) | 10. It runs inside the drain on the test's own thread, so s_ran needs no lock.
bool Record(u16 a, void*, u64 b)
{
    s_ran.push_back((u64)a << 48 | b);
    return true;
}

struct QueueTest : ::testing::Test
{
    void SetUp() override
    {
        // Drained before s_ran is cleared, because a leftover call could itself be a Record that
        // adds to it.
        run_posted_calls(); // whatever an earlier test left
        s_ran.clear();
        hotkey_context = HOTKEY_CONTEXT_GAME;
        paused = 0;
    }
    void TearDown() override
    {
        hotkey_context = 0;
        paused = 0;
    }
};
} // namespace

TEST_F(QueueTest, ContextAndPauseFilterDropCalls)
{
    post_to_game_thread(&Record, 1, 10, HOTKEY_CONTEXT_GAME, 0);
    post_to_game_thread(&Record, 2, 20, HOTKEY_CONTEXT_AUTOMAP, 0); // other mode: lost
    post_to_game_thread(&Record, 3, 30, HOTKEY_CONTEXT_GAME | HOTKEY_CONTEXT_AUTOMAP, 0);
    run_posted_calls();
    EXPECT_EQ(s_ran, (std::vector<u64>{(1ull << 48) | 10, (3ull << 48) | 30}));

    // A call posted from the menus for the game view never runs, not even
    // after the game view returns.
    s_ran.clear();
    hotkey_context = HOTKEY_CONTEXT_FRONT_END;
    post_to_game_thread(&Record, 4, 0, HOTKEY_CONTEXT_GAME, 0);
    run_posted_calls();
    hotkey_context = HOTKEY_CONTEXT_GAME;
    run_posted_calls();
    EXPECT_TRUE(s_ran.empty());

    // While paused only calls flagged to run while paused get through.
    paused = 1;
    post_to_game_thread(&Record, 5, 0, HOTKEY_CONTEXT_GAME, 0);
    post_to_game_thread(&Record, 6, 0, HOTKEY_CONTEXT_GAME, 1);
    run_posted_calls();
    EXPECT_EQ(s_ran, (std::vector<u64>{6ull << 48}));
    EXPECT_EQ(posted_calls_in_use(), 0);
}

TEST_F(QueueTest, FourProducersKeepTheirOrderAndEveryCallRunsOnce)
{
    constexpr int kProducers = 4;
    constexpr int kCalls = 5000;
    std::vector<std::thread> threads;
    // The lambda takes p by value, since the loop changes it while the threads start.
    for (int p = 0; p < kProducers; ++p)
        threads.emplace_back(
            [p]
            {
                for (int i = 0; i < kCalls; ++i)
                    post_to_game_thread(&Record, (u16)p, (u64)i, HOTKEY_CONTEXT_GAME, 0);
            });
    // The consumer drains while the producers post.
    for (int round = 0; round < 200; ++round)
        run_posted_calls();
    for (std::thread& t : threads)
        t.join();
    // Run after the joins, so no producer can post behind this last drain.
    run_posted_calls();
    ASSERT_EQ(s_ran.size(), (size_t)kProducers * kCalls);
    // Holds the next index due from each producer. Order is promised within one producer, not
    // between them: (2 << 48) | 5 must be the sixth call seen from producer 2.
    std::vector<i64> next(kProducers, 0);
    for (u64 v : s_ran)
    {
        const int p = (int)(v >> 48);
        const i64 i = (i64)(v & 0xFFFFFFFFFFFFull);
        ASSERT_EQ(i, next[p]) << "producer " << p;
        next[p]++;
    }
    EXPECT_EQ(posted_calls_in_use(), 0);
    EXPECT_GT(posted_calls_spare(), 0);
}
