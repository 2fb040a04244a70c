/*
 * Drives a worker thread that runs its Run override when signalled, and futures that carry a
 * result from one thread to another. CountingThread supplies Run and exposes atomics through which
 * a test can hold, watch or break a pass. The worker tests call Start first, then pair Signal with
 * Wait before reading the pass count. The future tests either let zulAsync make the call or
 * complete a shared state by hand, and collect the value through Get.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/assertRecorder.h"
#include "zulEngine/source/common/async.h"
#include "zulEngine/source/common/assertHandler.h"

namespace
{
// Counts passes; the first pass can be held at a gate so that signals arrive
// while Run is executing.
class CountingThread : public zulWorkThread
{
public:
    std::atomic<int> passes{0};
    std::atomic<bool> holdFirst{false};
    std::atomic<bool> inFirst{false};
    std::atomic<bool> gate{false};
    std::atomic<bool> throwNext{false};

    int Run() override
    {
        // The pass is numbered before the throw check, so a pass that throws is counted too.
        const int n = ++passes;
        if (throwNext)
            throw std::runtime_error("boom");
        if (n == 1 && holdFirst)
        {
            // Raised before spinning, so a test that has seen it knows its next signals arrive
            // during the pass and not before it.
            inFirst = true;
            while (!gate)
                std::this_thread::yield();
        }
        return n;
    }
};

void WaitFor(const std::atomic<bool>& flag)
{
    while (!flag)
        std::this_thread::yield();
}
} // namespace

TEST(WorkThread, EachSignalRunsOnePassAndWaitReturnsWhenIdle)
{
    CountingThread t;
    ASSERT_TRUE(t.Start("test_work", 0x20000));
    EXPECT_TRUE(t.IsRunning());
    EXPECT_EQ(t.GetName(), "test_work");
    for (int i = 1; i <= 50; ++i)
    {
        // Signalled right after Start (and after each Wait): never lost.
        t.Signal();
        // Without this wait, several signals could merge into one pass and the count would fall
        // behind i.
        t.Wait();
        ASSERT_EQ(t.passes.load(), i);
    }
    t.Stop();
    EXPECT_FALSE(t.IsRunning());
    EXPECT_FALSE(t.HasFailed());
}

TEST(WorkThread, SignalsDuringRunCollapseIntoOneMorePass)
{
    CountingThread t;
    t.holdFirst = true;
    ASSERT_TRUE(t.Start("test_work", 0x20000));
    t.Signal();
    WaitFor(t.inFirst);
    t.Signal();
    t.Signal();
    // Both extra signals are already in when the gate opens, so the total is 1 held pass + 1
    // merged pass = 2, not 3.
    t.gate = true;
    t.Wait();
    EXPECT_EQ(t.passes.load(), 2);
}

TEST(WorkThread, StopIsHarmlessUnstartedOrRepeated)
{
    CountingThread never;
    never.Stop();
    never.Stop();
    EXPECT_FALSE(never.IsRunning());

    CountingThread t;
    ASSERT_TRUE(t.Start("test_work", 0x20000));
    t.Stop();
    t.Stop();
    EXPECT_EQ(t.passes.load(), 0);
}

TEST(WorkThread, ExceptionFromRunEndsThreadAsFailed)
{
    CountingThread t;
    ASSERT_TRUE(t.Start("test_work", 0x20000));
    t.throwNext = true;
    t.Signal();
    // Wait has to return although the pass ended in an exception; otherwise the test would hang
    // here.
    t.Wait();
    EXPECT_TRUE(t.HasFailed());
    EXPECT_FALSE(t.IsRunning());
    t.Stop(); // nothing left to stop
}

TEST(WorkThread, StartAgainAfterStopRunsAFreshThread)
{
    CountingThread t;
    ASSERT_TRUE(t.Start("first", 0x20000));
    t.Signal();
    t.Wait();
    t.Stop();
    ASSERT_TRUE(t.Start("second", 0x20000));
    t.Signal();
    t.Wait();
    // The counter belongs to the object and not to the thread, so one pass per start adds up to 2.
    EXPECT_EQ(t.passes.load(), 2);
    EXPECT_EQ(t.GetName(), "second");
}

namespace
{
// Not atomic: the worker writes it before returning, and the test reads it only after Get has
// returned.
std::thread::id g_asyncThread;
bool OpenSomething(std::string name, int value)
{
    g_asyncThread = std::this_thread::get_id();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return name == "movie.ogv" && value == 7;
}
} // namespace

TEST(Async, ResultCrossesThreadsAndGetRepeats)
{
    for (const auto& c :
         {std::make_pair(std::string("movie.ogv"), true), std::make_pair(std::string("x"), false)})
    {
        g_asyncThread = std::thread::id();
        zulFuture<bool> f = zulAsync(&OpenSomething, c.first, 7);
        EXPECT_EQ(f.Get(), c.second);
        EXPECT_TRUE(f.IsComplete());
        EXPECT_EQ(f.Get(), c.second);
        EXPECT_NE(g_asyncThread, std::this_thread::get_id());
    }
}

TEST(Async, ManyCallsInFlightAllComplete)
{
    // Declared before the futures and captured by reference, so it outlives them.
    std::atomic<int> sum{0};
    std::vector<zulFuture<bool>> futures;
    for (int i = 1; i <= 16; ++i)
        futures.push_back(zulAsync(
            [&sum](int v)
            {
                sum += v;
                return v % 2 == 0;
            },
            i));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(futures[i].Get(), (i + 1) % 2 == 0);
    // 1 + 2 + ... + 16 = 16 * 17 / 2 = 136, so no call was dropped or run twice.
    EXPECT_EQ(sum.load(), 136);
}

TEST(Future, StateCompletedOnAnotherThreadWakesGet)
{
    zulSharedPtr<zulFutureState<void*>> state(new zulFutureState<void*>);
    zulFuture<void*> f(state);
    int target = 0;
    std::thread completer(
        [state, &target]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            state->Complete(&target);
        });
    EXPECT_EQ(f.Get(), &target);
    // Destroying a std::thread that is still joinable would terminate the program.
    completer.join();
}

TEST(Future, AssertionsOnMisuse)
{
    zultest::AssertRecorder rec;
    {
        zulSharedPtr<zulFutureState<bool>> state(new zulFutureState<bool>);
        {
            // The inner scope destroys the future while the state is still incomplete, which
            // raises the first assertion. The recorder returns, so the test carries on.
            zulFuture<bool> f(state);
        } // destroyed before completion
        ASSERT_EQ(rec.asserts.size(), 1u);
        EXPECT_EQ(rec.asserts[0], "m_pState->IsComplete()");
        state->Complete(true);
        state->Complete(false);
        ASSERT_EQ(rec.asserts.size(), 2u);
        EXPECT_EQ(rec.asserts[1], "!IsComplete()");
    }
    rec.asserts.clear();
    zulFuture<bool> empty;
    // The handler returns, so Get carries on; only the assertion matters.
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(rec.asserts.size(), 0u);
}
