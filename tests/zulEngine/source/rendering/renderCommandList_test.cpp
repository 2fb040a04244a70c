// Render command lists: frame-memory allocation and its limit, execution
// order across flushes, destruction of captures when commands run or are
// dropped, and the flush hand-off between a recording thread and the main
// thread, also when the main thread is late.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/recordingApp.h"
#include "zulEngine/source/core/stats.h"
#include "zulEngine/source/common/timer.h"
#include "zulEngine/source/rendering/renderCommandList.h"

namespace
{
using zultest::FatalError;
using zultest::RecordingApp;

// Milliseconds move only through Sleep.
class SleepClock : public zulPlatformTimer
{
public:
    void Init() override {}
    // No real time passes here, so seconds of waiting go by in a moment. The counter is atomic
    // because one thread sleeps while the test thread reads the clock.
    void Sleep(u32 ms) override { m_ms.fetch_add(ms); }
    i64 GetMS() override { return m_ms.load(); }
    f64 GetSeconds() override { return (f64)m_ms.load() / 1000.0; }
    // Ticks are nanoseconds, and the counter, the frequency and TicksToMS have to agree on that: 5
    // ms read as 5000000 ticks, which convert back to 5.
    u64 GetPerformanceCounter() override { return (u64)m_ms.load() * 1000000; }
    u64 GetPerformanceFrequency() override { return 1000000000ull; }
    f64 TicksToMS(u64 ticks) override { return (f64)ticks / 1e6; }

private:
    std::atomic<i64> m_ms{0};
};

// The fixture puts a recording application and a hand-moved clock in place of the platform's own
// and gives each test a fresh command list. The test body runs on the main thread; tests that need
// a recording thread start one and join it before they end.
class RenderCommandListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_oldApp = zulPlatform::cApp;
        m_oldTimer = zulPlatform::cTimer;
        zulPlatform::cApp = &app;
        zulPlatform::cTimer = &clock;
        list.reset(new zulRenderCommandList);
        list->Init();
    }
    void TearDown() override
    {
        // The list goes first, while the application and clock it was set up with are still
        // installed.
        list.reset();
        zulPlatform::cApp = m_oldApp;
        zulPlatform::cTimer = m_oldTimer;
    }
    // This follows the current frame index, so a value read before Swap and one read after it
    // belong to different frames.
    u32 Used() const { return list->GetFrame(list->GetFrameIndex()).used.load(); }

    RecordingApp app;
    SleepClock clock;
    std::unique_ptr<zulRenderCommandList> list;

private:
    zulPlatformApp* m_oldApp;
    zulPlatformTimer* m_oldTimer;
};

TEST_F(RenderCommandListTest, AllocationsAdvanceIn128ByteSteps)
{
    EXPECT_EQ(list->GetFrameIndex(), 1);
    struct Case
    {
        u64 size;
        u32 advance;
    };
    // Sizes are rounded up to a multiple of 128, so 129 takes 256 and 1000 takes 8 * 128 = 1024. A
    // size of 0 takes nothing but still has to return an aligned pointer.
    const Case cases[] = {{0, 0}, {1, 128}, {127, 128}, {128, 128}, {129, 256}, {1000, 1024}};
    for (const Case& c : cases)
    {
        const u32 before = Used();
        void* p = list->AllocateFromFrameData(c.size);
        EXPECT_EQ(Used() - before, c.advance) << "size " << c.size;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 128, 0u) << "size " << c.size;
    }
}

TEST_F(RenderCommandListTest, SwapPublishesTheFrameMemoryToTheEngineStats)
{
    list->AllocateFromFrameData(1000);
    // The count is read before Swap, because afterwards Used() would look at the other frame.
    const u32 used = Used();
    list->Swap();
    EXPECT_EQ(list->GetLastFrameMemory(), used);
    EXPECT_EQ(zulEngineStats::RenderCommandMemory().m_bytes, (i32)used);
    EXPECT_STREQ(zulStats::MemoryText(zulEngineStats::RenderCommandMemory().m_bytes),
                 zulStats::MemoryText((i32)used));
}

TEST_F(RenderCommandListTest, FrameMemoryEndsAt64MiB)
{
    const u32 room = zulRenderCommandList::FRAME_MEMORY_SIZE - Used();
    // Rounding down to a multiple of 128 keeps the allocator's own rounding up from passing the
    // end: room for 1000 bytes gives a request of 896.
    const u32 fits = room & ~127u;
    list->AllocateFromFrameData(fits);
    EXPECT_LE(Used(), zulRenderCommandList::FRAME_MEMORY_SIZE);
    // If the frame did not start on a 128-byte step, up to 127 bytes remain. Each branch asks for
    // just more than is left: one byte when the frame is full, 128 otherwise.
    if (Used() == zulRenderCommandList::FRAME_MEMORY_SIZE)
    {
        EXPECT_THROW(list->AllocateFromFrameData(1), FatalError);
    }
    else
    {
        EXPECT_THROW(list->AllocateFromFrameData(128), FatalError);
    }
    // A request larger than any frame is refused without wrapping the count.
    list->Swap();
    const u32 usedAfterSwap = Used();
    try
    {
        // Cut to 32 bits this size would be 128 and would seem to fit, so the limit has to be
        // checked in 64 bits.
        list->AllocateFromFrameData(0x100000000ull + 128);
        ADD_FAILURE() << "an allocation past the frame was accepted";
    }
    catch (const FatalError& e)
    {
        EXPECT_STREQ(e.what(),
                     "zulRenderCommandList::AllocateFromFrameData: Exceeded max allocated memory\n");
    }
    // A refused request must leave the count as it was, or the small allocation that follows could
    // fail as well.
    EXPECT_EQ(Used(), usedAfterSwap);
    EXPECT_NO_THROW(list->AllocateFromFrameData(1));
}

TEST_F(RenderCommandListTest, CommandsRunInOrderOnceAcrossFlushes)
{
    std::vector<int> ran;
    for (int i = 0; i < 3; ++i)
        list->Record([&ran, i] { ran.push_back(i); });
    list->FlushCommands(); // not the game thread: runs now
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    for (int i = 3; i < 5; ++i)
        list->Record([&ran, i] { ran.push_back(i); });
    list->Execute(list->GetFrameIndex());
    list->Execute(list->GetFrameIndex());     // nothing twice
    list->Execute(list->GetFrameIndex() ^ 1); // empty list
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(RenderCommandListTest, CapturesAreReleasedWhenRunAndWhenDropped)
{
    auto executedHeld = std::make_shared<int>(0);
    // The use count shows which captures are still alive: one for the test's own pointer and one
    // for each command that has not been destroyed.
    auto droppedHeld = std::make_shared<int>(0);
    int runs = 0;
    list->Record([executedHeld, &runs] { ++runs; });
    list->Execute(list->GetFrameIndex());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(executedHeld.use_count(), 1);

    // A renderer restart drops both frames' commands without running them.
    list->Record([droppedHeld, &runs] { ++runs; });
    list->Swap();
    list->Record([droppedHeld, &runs] { ++runs; });
    // Swap stands between the two recordings, so each frame holds one capture, and with the test's
    // own pointer that makes 3.
    EXPECT_EQ(droppedHeld.use_count(), 3);
    // The captures have to be destroyed without the commands being run: runs stays at 1 while the
    // use count falls from 3 to 1.
    list->DiscardAll();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(droppedHeld.use_count(), 1);
    EXPECT_EQ(list->GetFrame(0).head, nullptr);
    EXPECT_EQ(list->GetFrame(1).head, nullptr);
}

TEST_F(RenderCommandListTest, RecordingOnlyOffTheMainThreadWhileEnabledAndRunning)
{
    list->SetEnabled(true);
    EXPECT_FALSE(list->ShouldRecord()); // the test runs on the main thread
    // The answer depends on the calling thread, so the question is put on a short-lived one. The
    // join before the read is what makes a plain bool enough.
    auto fromWorker = [&]
    {
        bool result = false;
        std::thread t([&] { result = list->ShouldRecord(); });
        t.join();
        return result;
    };
    EXPECT_TRUE(fromWorker());
    app.SetShuttingDown(true);
    EXPECT_FALSE(fromWorker());
    // Shutdown is taken back first, so that the next refusal can come only from the disabled flag.
    app.SetShuttingDown(false);
    list->SetEnabled(false);
    EXPECT_FALSE(fromWorker());

    // Enqueue runs the work at once where it may not record.
    int ran = 0;
    list->Enqueue([&ran] { ++ran; });
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(list->GetFrame(list->GetFrameIndex()).head, nullptr);
}

TEST_F(RenderCommandListTest, GameThreadFlushWaitsForTheMainThread)
{
    list->SetEnabled(true);
    std::atomic<bool> done{false};
    // A plain vector is enough: the recorder only queues the commands, and the push_back calls run
    // on the test thread inside ServeFlush and Execute.
    std::vector<int> ran;
    std::thread recorder(
        [&]
        {
            list->Record([&ran] { ran.push_back(1); });
            list->RequestFlushAndWait();
            // Recording carries on into the emptied list.
            list->Record([&ran] { ran.push_back(2); });
            done = true;
        });
    // ServeFlush returns false when nothing is pending, so calling it too early would leave the
    // recorder waiting with nobody to serve it.
    while (!list->IsFlushPending())
        std::this_thread::yield();
    EXPECT_FALSE(done.load());
    EXPECT_TRUE(list->ServeFlush());
    // Joining here makes sure the second command is fully recorded before Execute runs the list.
    recorder.join();
    EXPECT_FALSE(list->IsFlushPending());
    EXPECT_FALSE(list->ServeFlush()); // nothing pending any more
    EXPECT_EQ(ran, (std::vector<int>{1}));
    list->Execute(list->GetFrameIndex());
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST_F(RenderCommandListTest, LateMainThreadIsWarnedAboutButNeverRacedWith)
{
    std::atomic<bool> done{false};
    std::thread recorder(
        [&]
        {
            list->Record([] {});
            list->RequestFlushAndWait();
            done = true;
        });
    // Each 1 ms sleep of the waiting thread moves the clock: after 5 s a
    // warning, after 10 s another, and still no return.
    while (app.WarningCount() < 2)
        std::this_thread::yield();
    EXPECT_FALSE(done.load());
    EXPECT_TRUE(list->IsFlushPending());
    {
        // The recorder is still waiting and may add another warning at this moment, so the list is
        // read under its lock.
        std::lock_guard<std::mutex> lock(app.mutex);
        EXPECT_EQ(app.warningList.back(),
                  "zulRenderCommandList::FlushCommands: Hanged for 5 seconds waiting on the main thread\n");
    }
    // Two warnings at 5 seconds each take at least 10000 ms on the fake clock.
    EXPECT_GE(clock.GetMS(), 10000);
    // The flush is still open after the warnings and must be served, or the join below would never
    // return.
    EXPECT_TRUE(list->ServeFlush());
    recorder.join();
    EXPECT_TRUE(done.load());
}
} // namespace
