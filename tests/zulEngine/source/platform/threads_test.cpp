#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/assertRecorder.h"
#include "zulEngine/source/common/assertHandler.h"
#include "zulEngine/source/platform/generic/threadsGeneric.h"
#include "zulEngine/source/common/threads.h"

namespace
{
zulPlatformThread* T()
{
    return zulPlatform::cThread;
}

// Lets threads reach their blocking call before the test signals them.
void LetWaitersBlock()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

struct WaitArgs
{
    zulSemaphoreHandle semaphore = nullptr;
    zulEventHandle event = nullptr;
    int ms = 0;
    std::atomic<int>* successes = nullptr;
};

int WaitOnSemaphore(void* data)
{
    WaitArgs* a = static_cast<WaitArgs*>(data);
    if (zulPlatform::cThread->WaitSemaphoreTimed(a->semaphore, a->ms))
        a->successes->fetch_add(1);
    return 0;
}

int WaitOnEvent(void* data)
{
    WaitArgs* a = static_cast<WaitArgs*>(data);
    if (zulPlatform::cThread->WaitEvent(a->event, a->ms))
        a->successes->fetch_add(1);
    return 0;
}

std::vector<zulThreadHandle> StartWaiters(int count, zulThreadFunc func, WaitArgs* args)
{
    std::vector<zulThreadHandle> threads;
    for (int i = 0; i < count; ++i)
    {
        threads.push_back(T()->CreateThread("waiter", args, func, 0x10000));
        EXPECT_NE(threads.back(), nullptr);
    }
    return threads;
}

void JoinAll(std::vector<zulThreadHandle>& threads)
{
    for (zulThreadHandle t : threads)
        T()->Join(t);
    threads.clear();
}
} // namespace

TEST(Threads, CreateJoinNameAndIdentity)
{
    struct Probe
    {
        bool isCurrent = false;
        bool inMain = true;
        zulThreadHandle self = nullptr;
        std::atomic<bool> go{false};
    } probe;
    auto body = [](void* data) -> int
    {
        Probe* p = static_cast<Probe*>(data);
        while (!p->go.load())
            std::this_thread::yield();
        p->isCurrent = zulPlatform::cThread->IsCurrentThread(p->self);
        p->inMain = zulPlatform::cThread->IsInMainThread();
        return 42;
    };
    zulThreadHandle t = T()->CreateThread("game_thread", &probe, body, 0x40000);
    ASSERT_NE(t, nullptr);
    probe.self = t;
    probe.go = true;
    EXPECT_STREQ(T()->GetThreadName(t), "game_thread");
    EXPECT_FALSE(T()->IsCurrentThread(t));
    EXPECT_TRUE(T()->IsInMainThread());
    int result = 0;
    T()->Join(t, &result);
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(probe.isCurrent);
    EXPECT_FALSE(probe.inMain);

    EXPECT_EQ(T()->GetThreadName(nullptr), nullptr);
    zulThreadHandle unnamed = T()->CreateThread(
        nullptr, nullptr, [](void*) { return 0; }, 0);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_STREQ(T()->GetThreadName(unnamed), "");
    T()->Join(unnamed);
}

TEST(Threads, ReleasedThreadFreesItselfAndFinishedOneIsNotReleased)
{
    static std::atomic<bool> go{false};
    static std::atomic<bool> done{false};
    go = false;
    done = false;
    zulThreadHandle t = T()->CreateThread(
        "async_anonymous", nullptr,
        [](void*)
        {
            while (!go.load())
                std::this_thread::yield();
            done = true;
            return 0;
        },
        81920);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(T()->Release(t));
    go = true;
    for (int i = 0; i < 60000 && !done.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(done.load());
    // Give the trampoline time to free the record (ASan reports a double free
    // or use after free if Release and the thread's end both freed it).
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    zulThreadHandle finished = T()->CreateThread(
        "quick", nullptr, [](void*) { return 7; }, 0);
    ASSERT_NE(finished, nullptr);
    // Released only once it has ended: released while running, it would free
    // itself and the join below would touch a freed record.
    for (int i = 0; i < 20000 && !zulPlatformThreadGeneric::HasEnded(finished); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(zulPlatformThreadGeneric::HasEnded(finished));
    EXPECT_FALSE(T()->Release(finished));
    int result = 0;
    T()->Join(finished, &result);
    EXPECT_EQ(result, 7);
}

TEST(Threads, MutexIsRecursiveAndTryLockReportsBusy)
{
    zulMutexHandle m = T()->NewMutex();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(T()->LockMutex(m), 0);
    EXPECT_EQ(T()->LockMutex(m, true), 0); // the owner may enter again

    int otherTry = -5;
    std::thread other([&] { otherTry = zulPlatform::cThread->LockMutex(m, true); });
    other.join();
    EXPECT_EQ(otherTry, 1);

    EXPECT_EQ(T()->UnlockMutex(m), 0);
    EXPECT_EQ(T()->UnlockMutex(m), 0);
    std::thread again(
        [&]
        {
            otherTry = zulPlatform::cThread->LockMutex(m, true);
            if (otherTry == 0)
                zulPlatform::cThread->UnlockMutex(m);
        });
    again.join();
    EXPECT_EQ(otherTry, 0);
    T()->DeleteMutex(m);

    EXPECT_EQ(T()->LockMutex(nullptr), -1);
    EXPECT_EQ(T()->UnlockMutex(nullptr), -1);
}

TEST(Threads, SemaphoreCountsAndMaximum)
{
    zulSemaphoreHandle s = T()->NewSemaphore(0, 2);
    EXPECT_FALSE(T()->TryWaitSemaphore(s)); // count 0: no blocking
    EXPECT_FALSE(T()->WaitSemaphoreTimed(s, 20));
    EXPECT_FALSE(T()->ReleaseSemaphore(s, 3)); // beyond the maximum: nothing added
    EXPECT_FALSE(T()->TryWaitSemaphore(s));
    EXPECT_TRUE(T()->ReleaseSemaphore(s, 2));
    EXPECT_FALSE(T()->ReleaseSemaphore(s, 1));
    EXPECT_TRUE(T()->TryWaitSemaphore(s));
    EXPECT_TRUE(T()->WaitSemaphoreTimed(s, -1));
    EXPECT_FALSE(T()->TryWaitSemaphore(s));
    T()->DeleteSemaphore(s);
}

TEST(Threads, SemaphoreReleaseOfNWakesNWaiters)
{
    constexpr int kWaiters = 4;
    zulSemaphoreHandle s = T()->NewSemaphore(0, 16);
    std::atomic<int> successes{0};
    // The time-out is long: only the release wakes a waiter, however late a
    // busy machine runs this thread or the waiters.
    WaitArgs args{s, nullptr, 60000, &successes};
    std::vector<zulThreadHandle> threads = StartWaiters(kWaiters, WaitOnSemaphore, &args);
    LetWaitersBlock();

    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(T()->ReleaseSemaphore(s, kWaiters));
    JoinAll(threads);
    EXPECT_EQ(successes.load(), kWaiters);
    // Woken by the release, not by their time-outs.
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    EXPECT_LT(elapsed, 30000);
    EXPECT_FALSE(T()->TryWaitSemaphore(s));
    T()->DeleteSemaphore(s);
}

TEST(Threads, EventWithoutWaiters)
{
    struct Case
    {
        bool manual;
        int passesAfterOneSet; // WaitEvent(0) successes out of three tries
    } cases[] = {{false, 1}, {true, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.manual ? "manual reset" : "auto reset");
        zulEventHandle e = T()->NewEvent(c.manual);
        EXPECT_FALSE(T()->WaitEvent(e, 0)); // created not signalled
        EXPECT_FALSE(T()->WaitEvent(e, 10));
        T()->SetEvent(e);
        T()->SetEvent(e); // setting twice without a waiter signals once
        int passes = 0;
        for (int i = 0; i < 3; ++i)
            passes += T()->WaitEvent(e, 0) ? 1 : 0;
        EXPECT_EQ(passes, c.passesAfterOneSet);
        T()->SetEvent(e);
        T()->ResetEvent(e);
        EXPECT_FALSE(T()->WaitEvent(e, 0));
        T()->DeleteEvent(e);
    }
}

TEST(Threads, EventWakesOneOrAllWaiters)
{
    for (const bool manual : {false, true})
    {
        SCOPED_TRACE(manual ? "manual reset" : "auto reset");
        zulEventHandle e = T()->NewEvent(manual);
        std::atomic<int> successes{0};
        // The time-out is long: only the event wakes a waiter, however late a
        // busy machine runs this thread or the waiters.
        WaitArgs args{nullptr, e, 60000, &successes};
        std::vector<zulThreadHandle> threads = StartWaiters(3, WaitOnEvent, &args);
        LetWaitersBlock();
        T()->SetEvent(e);
        // A manual-reset event lets every waiter through; an auto-reset one a
        // single waiter a set: one more set for each further waiter.
        for (int woken = 1; !manual && woken <= 3; ++woken)
        {
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (successes.load() < woken && std::chrono::steady_clock::now() < give_up)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // A waiter woken wrongly by the last set would have come by now.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_EQ(successes.load(), woken);
            if (woken < 3)
                T()->SetEvent(e);
        }
        JoinAll(threads);
        EXPECT_EQ(successes.load(), 3);
        // An auto-reset event handed each signal to a waiter and is clear again.
        EXPECT_EQ(T()->WaitEvent(e, 0), manual);
        T()->DeleteEvent(e);
    }
}

TEST(Threads, AutoResetEventPassesOncePerSet)
{
    zulEventHandle request = T()->NewEvent(false);
    zulEventHandle reply = T()->NewEvent(false);
    struct Ctx
    {
        zulEventHandle request, reply;
        int passes = 0;
    } ctx{request, reply};
    constexpr int kRounds = 50;
    zulThreadHandle t = T()->CreateThread(
        "consumer", &ctx,
        [](void* data)
        {
            Ctx* c = static_cast<Ctx*>(data);
            for (int i = 0; i < kRounds; ++i)
            {
                if (zulPlatform::cThread->WaitEvent(c->request, -1))
                    ++c->passes;
                zulPlatform::cThread->SetEvent(c->reply);
            }
            return 0;
        },
        0);
    for (int i = 0; i < kRounds; ++i)
    {
        T()->SetEvent(request);
        ASSERT_TRUE(T()->WaitEvent(reply, 3000));
    }
    T()->Join(t);
    EXPECT_EQ(ctx.passes, kRounds);
    EXPECT_FALSE(T()->WaitEvent(request, 0));
    T()->DeleteEvent(request);
    T()->DeleteEvent(reply);
}

TEST(Threads, ConditionVariable)
{
    zulCondVarHandle cv = T()->NewCondVar();
    zulMutexHandle m = T()->NewMutex();
    EXPECT_EQ(T()->SignalCondVar(nullptr), -1);
    EXPECT_EQ(T()->BroadcastCondVar(nullptr), -1);
    EXPECT_EQ(T()->WaitCondVar(nullptr, m, 0), -1);
    EXPECT_EQ(T()->WaitCondVar(cv, nullptr, 0), -1);

    T()->LockMutex(m);
    EXPECT_EQ(T()->WaitCondVar(cv, m, 20), 0); // time-out
    T()->UnlockMutex(m);

    // A waiter woken by a broadcast under the same mutex sees the flag. It
    // announces itself under the mutex, so once we hold the mutex it waits.
    bool ready = false;
    bool flag = false;
    int woken = -2;
    std::thread waiter(
        [&]
        {
            zulPlatform::cThread->LockMutex(m);
            ready = true;
            while (!flag)
                woken = zulPlatform::cThread->WaitCondVar(cv, m, 3000);
            zulPlatform::cThread->UnlockMutex(m);
        });
    for (;;)
    {
        T()->LockMutex(m);
        if (ready)
            break;
        T()->UnlockMutex(m);
        std::this_thread::yield();
    }
    flag = true;
    EXPECT_EQ(T()->BroadcastCondVar(cv), 0);
    T()->UnlockMutex(m);
    waiter.join();
    EXPECT_EQ(woken, 1);
    T()->DeleteCondVar(cv);
    T()->DeleteMutex(m);
}

TEST(Threads, GenericAffinityCoversEveryProcessor)
{
    zulPlatformThreadAffinity* a = T()->GetAffinity();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetGameThreadMask(), ~0ull);
    EXPECT_EQ(a->GetAudioThreadMask(), ~0ull);
    EXPECT_EQ(a->GetJobThreadMask(), ~0ull);
    EXPECT_EQ(a->GetOtherThreadMask(), ~0ull);
}

// Null handles are reported through the assertion handler with the texts the
// generic body names, and then refused without touching memory.
TEST(Threads, GenericNullHandlesAssertAndAreRefused)
{
    zulPlatformThreadGeneric generic;
    zultest::AssertRecorder rec;
    struct Case
    {
        const char* what;
        bool (*call)(zulPlatformThreadGeneric&);
        const char* condition;
    } cases[] = {
        {"IsCurrentThread", [](zulPlatformThreadGeneric& g) { return g.IsCurrentThread(nullptr); }, "thread"},
        {"SetEvent",
         [](zulPlatformThreadGeneric& g)
         {
             g.SetEvent(nullptr);
             return false;
         },
         "m_pMutex"},
        {"ResetEvent",
         [](zulPlatformThreadGeneric& g)
         {
             g.ResetEvent(nullptr);
             return false;
         },
         "m_pMutex"},
        {"WaitEvent", [](zulPlatformThreadGeneric& g) { return g.WaitEvent(nullptr, -1); }, "m_pMutex"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        rec.asserts.clear();
        EXPECT_FALSE(c.call(generic));
        EXPECT_EQ(rec.asserts.size(), 1u);
        if (!rec.asserts.empty())
        {
            EXPECT_EQ(rec.asserts[0], c.condition);
        }
    }
}
