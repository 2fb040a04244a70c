/*
 * Exercises the job system from outside: each fixture test picks a worker count, starts the
 * system, creates batches, adds jobs to numbered groups, dispatches them and waits. The jobs touch
 * only atomics or data owned by the test, so the test reads results after Wait, WaitAll or an
 * inline Dispatch has returned. Settings, the job statistics and the held-job flags are shared by
 * the whole process, so tests restore them, reset them or compare against earlier readings.
 * Warnings and asserts are captured by scoped recorders that must be in place before the call that
 * raises them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/assertRecorder.h"
#include "tests/support/recordingApp.h"
#include "zulEngine/source/common/assertHandler.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/jobSystem.h"
#include "zulEngine/source/core/stats.h"

namespace
{
// Starts the job system with a given jobs_concurrentThreads for one test.
class JobSystemTest : public ::testing::Test
{
protected:
    // The setting is written before Init so that the worker count is chosen from it. To change the
    // count, the system has to be shut down and started again.
    void StartWith(const char* threads)
    {
        Cvar_Set("jobs_concurrentThreads", threads);
        zul::cJobSystem->Init();
    }
    void TearDown() override
    {
        // Some tests have already shut the system down themselves, so this may be the second
        // Shutdown in a row.
        zul::cJobSystem->Shutdown();
        // Console variables outlive the fixture. Without this a test that asked for no workers, or
        // switched jobs off, would change how later tests in the same process run.
        Cvar_Set("jobs_concurrentThreads", "-1");
        Cvar_Set("jobs_enable", "1");
    }
};

// One counter per job rather than one total: a job run twice and another skipped would cancel out
// in a sum, but show up here as two wrong entries.
struct Counters
{
    std::unique_ptr<std::atomic<int>[]> runs;
    explicit Counters(int n) : runs(new std::atomic<int>[n])
    {
        // Before C++20 a default-constructed atomic holds no defined value, so each one is stored
        // to explicitly.
        for (int i = 0; i < n; ++i)
            runs[i] = 0;
    }
};

// The data pointer must be a std::atomic<int> that lives until the batch has finished.
void CountRun(void* data)
{
    static_cast<std::atomic<int>*>(data)->fetch_add(1);
}

TEST(JobWorkers, CountFollowsSettingAndHardware)
{
    // A setting of -1 takes half the hardware threads: 8 gives 4, and 1 gives 0 by integer
    // division. Other settings are capped by the hardware, so 20 on 8 gives 8. An unknown count of
    // 0 still allows one worker when asked for: 3 on 0 gives 1.
    struct
    {
        i32 setting;
        u32 hardware;
        u32 workers;
    } cases[] = {{2, 8, 2}, {-1, 8, 4}, {20, 8, 8}, {0, 8, 0}, {-1, 1, 0}, {-1, 0, 0}, {3, 0, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(zulJobs::WorkerCountFor(c.setting, c.hardware), c.workers)
            << c.setting << " " << c.hardware;
}

TEST_F(JobSystemTest, LargeBatchRunsEveryJobExactlyOnceWithAnyWorkerCount)
{
    constexpr int kJobs = 10000;
    for (const char* threads : {"0", "1", "8"})
    {
        StartWith(threads);
        // Same cap as in the table above: "8" on a machine with 4 threads expects 4 workers, and a
        // hardware count reported as 0 is raised to 1.
        const u32 expectedWorkers =
            std::min<u32>(atoi(threads), std::max(1u, std::thread::hardware_concurrency()));
        EXPECT_EQ(zul::cJobSystem->GetWorkerCount(), expectedWorkers) << threads;
        Counters c(kJobs);
        zulJobBatch* batch = zul::cJobSystem->CreateBatch("test", kJobs, 1, true);
        // The counters are not reset between rounds, so after round 2 each must read 3. Adding
        // again after Wait also shows that a finished batch starts out empty.
        for (int round = 0; round < 3; ++round)
        {
            for (int i = 0; i < kJobs; ++i)
                batch->AddJob(&CountRun, &c.runs[i], 0);
            batch->Dispatch();
            batch->Wait();
            EXPECT_TRUE(batch->IsDone());
            EXPECT_FALSE(batch->IsInFlight());
            int wrong = 0;
            // Wrong entries are summed first, so a failure prints one line instead of up to 10000.
            for (int i = 0; i < kJobs; ++i)
                wrong += c.runs[i] != round + 1;
            EXPECT_EQ(wrong, 0) << "workers " << threads << " round " << round;
        }
        zul::cJobSystem->DestroyBatch(batch);
        // Ends this run so that the next pass can start with another worker count.
        zul::cJobSystem->Shutdown();
    }
}

// More jobs than the ring holds, over a few dispatches: the cells go round
// more than once and every job still runs once per dispatch.
TEST_F(JobSystemTest, RingGoesRoundAndEveryJobStillRunsOnce)
{
    constexpr int kJobs = 60000;
    StartWith("2");
    Counters c(kJobs);
    zulJobBatch* batch = zul::cJobSystem->CreateBatch("wrap", kJobs, 1, true);
    for (int round = 0; round < 5; ++round)
    {
        for (int i = 0; i < kJobs; ++i)
            batch->AddJob(&CountRun, &c.runs[i], 0);
        batch->Dispatch();
        batch->Wait();
        int wrong = 0;
        for (int i = 0; i < kJobs; ++i)
            wrong += c.runs[i] != round + 1;
        // Stops at the first bad round, because the running totals would be off in each later one
        // too.
        ASSERT_EQ(wrong, 0) << "round " << round;
    }
    zul::cJobSystem->DestroyBatch(batch);
    zul::cJobSystem->Shutdown();
}

// A job of group g checks that every job of the earlier groups has finished.
struct GroupJob
{
    // Points at an array with one counter per group, shared by all jobs of the round.
    std::atomic<int>* finished; // per group
    int group;
    int perGroup;
    std::atomic<int>* violations;
};
// A job of group 2 expects finished[0] and finished[1] to be at 200 already; each group that falls
// short adds one violation.
void RunGroupJob(void* data)
{
    GroupJob* j = static_cast<GroupJob*>(data);
    for (int g = 0; g < j->group; ++g)
        if (j->finished[g].load() != j->perGroup)
            j->violations->fetch_add(1);
    // Giving up the time slice before counting leaves room for a later group to start too soon,
    // which makes a broken group order easier to catch.
    std::this_thread::yield();
    j->finished[j->group].fetch_add(1);
}

TEST_F(JobSystemTest, GroupsRunInOrderAndBatchIsReusable)
{
    StartWith("4");
    constexpr int kGroups = 3, kPer = 200;
    zulJobBatch* batch = zul::cJobSystem->CreateBatch("groups", kPer, kGroups, false);
    for (int round = 0; round < 2; ++round)
    {
        // These counters and the job vector live for one round only, so WaitAll has to return
        // before the scope ends.
        std::atomic<int> finished[kGroups];
        for (auto& f : finished)
            f = 0;
        std::atomic<int> violations{0};
        std::vector<GroupJob> jobs;
        // The batch keeps pointers to the elements. Reserving all 600 up front stops push_back
        // from moving them.
        jobs.reserve(kGroups * kPer);
        for (int g = 0; g < kGroups; ++g)
            for (int i = 0; i < kPer; ++i)
            {
                jobs.push_back({finished, g, kPer, &violations});
                batch->AddJob(&RunGroupJob, &jobs.back(), g);
            }
        batch->Dispatch();
        zul::cJobSystem->WaitAll();
        EXPECT_EQ(violations.load(), 0);
        for (auto& f : finished)
            EXPECT_EQ(f.load(), kPer);
    }
    // Idle and empty again: dispatching now runs nothing and is done at once.
    batch->Dispatch();
    EXPECT_TRUE(batch->IsDone());
    zul::cJobSystem->DestroyBatch(batch);
}

TEST_F(JobSystemTest, DisabledJobsAndEmptyBatchesRunOnTheCaller)
{
    StartWith("2");
    zulJobBatch* batch = zul::cJobSystem->CreateBatch("inline", 8, 2, true);
    batch->Dispatch();
    EXPECT_TRUE(batch->IsDone());

    // Changed while the system is running with workers, so it is this setting and not the worker
    // count that moves the job onto the caller.
    Cvar_Set("jobs_enable", "0");
    std::thread::id ran;
    auto record = [](void* p) { *static_cast<std::thread::id*>(p) = std::this_thread::get_id(); };
    // Placed in group 1 while group 0 stays empty, so an empty group must not stop the later one.
    batch->AddJob(record, &ran, 1);
    batch->Dispatch();
    // Inline: finished before Dispatch returned, on this thread.
    EXPECT_TRUE(batch->IsDone());
    EXPECT_EQ(ran, std::this_thread::get_id());
    zul::cJobSystem->DestroyBatch(batch);
}

TEST_F(JobSystemTest, FullGroupDropsJobAndBadGroupAsserts)
{
    StartWith("2");
    zulJobBatch* batch = zul::cJobSystem->CreateBatch("small", 2, 1, true);
    std::atomic<int> runs{0};
    // The batch holds two jobs per group, so the third is dropped.
    for (int i = 0; i < 3; ++i)
        batch->AddJob(&CountRun, &runs, 0);
    // Installed after the overfilling loop, so the one assert expected below belongs to the bad
    // group number.
    zultest::AssertRecorder rec;
    // With one group only index 0 is valid.
    batch->AddJob(&CountRun, &runs, 1);
    ASSERT_EQ(rec.asserts.size(), 1u);
    EXPECT_EQ(rec.asserts[0], "dwGroup < m_dwNumGroups");
    batch->Dispatch();
    batch->Wait();
    EXPECT_EQ(runs.load(), 2);
    zul::cJobSystem->DestroyBatch(batch);
}

TEST_F(JobSystemTest, DestroyedBatchSlotsAreReusedAndWaitAllSkipsThem)
{
    StartWith("2");
    zulJobBatch* a = zul::cJobSystem->CreateBatch("a", 4, 1, true);
    zulJobBatch* b = zul::cJobSystem->CreateBatch("b", 4, 1, true);
    zul::cJobSystem->DestroyBatch(a);
    zul::cJobSystem->DestroyBatch(a); // unknown now: nothing happens
    zulJobBatch* c = zul::cJobSystem->CreateBatch("c", 4, 1, true);
    std::atomic<int> runs{0};
    c->AddJob(&CountRun, &runs, 0);
    b->AddJob(&CountRun, &runs, 0);
    c->Dispatch();
    b->Dispatch();
    // The slot of the destroyed batch must not keep this from returning, and both live batches
    // must be done: one run each.
    zul::cJobSystem->WaitAll();
    EXPECT_EQ(runs.load(), 2);
    zul::cJobSystem->DestroyBatch(b);
    zul::cJobSystem->DestroyBatch(c);
}

// A job that holds its batch in flight until the test lets it go.
std::atomic<bool> g_release{false};
std::atomic<int> g_heldRuns{0};
// Counts only after its release, so a wait that returned too early would show as a lower number.
void HeldJob(void*)
{
    while (!g_release.load())
        std::this_thread::yield();
    g_heldRuns.fetch_add(1);
}

// A batch in flight is neither dispatched again nor changed: a second
// Dispatch is refused with a warning, AddJob waits for the end first.
TEST_F(JobSystemTest, BatchInFlightRefusesDispatchAndAddWaits)
{
    zultest::ScopedRecordingApp capture;
    StartWith("2");
    zulJobBatch* batch = zul::cJobSystem->CreateBatch("held", 4, 1, true);
    // Globals keep their values when the test is repeated in one process; a leftover true would
    // let the job finish at once.
    g_release = false;
    g_heldRuns = 0;
    batch->AddJob(&HeldJob, nullptr, 0);
    batch->Dispatch();
    ASSERT_TRUE(batch->IsInFlight());
    batch->Dispatch();
    EXPECT_TRUE(
        capture.app.Warned("zulJobBatchLocal::Dispatch: Attempted to dispatch held while already in flight"));

    // Release has to come from another thread because this one is about to block in AddJob. The
    // delay lets AddJob find the batch still in flight, which is what triggers the stall warning.
    std::thread releaser(
        []
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            g_release = true;
        });
    batch->AddJob(&HeldJob, nullptr, 0); // waits for the held job
    // Joined before the checks, since destroying a joinable std::thread ends the program.
    releaser.join();
    EXPECT_TRUE(
        capture.app.Warned("zulJobBatchLocal::AddJob: held is already executing - stalling until finished"));
    // Only the first job has run: AddJob waited for it and then stored the second without starting
    // it.
    EXPECT_EQ(g_heldRuns.load(), 1);
    EXPECT_FALSE(batch->IsInFlight());
    batch->Dispatch(); // the job added after the wait runs in the next dispatch
    batch->Wait();
    EXPECT_EQ(g_heldRuns.load(), 2);
    zul::cJobSystem->DestroyBatch(batch);
}

// Sleeps long enough for the timer to read clearly above zero.
void SleepJob(void*)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
}

TEST_F(JobSystemTest, StatJobsCountsBatchesAndTimesEachOne)
{
    StartWith("2");
    zultest::ScopedRecordingApp capture;
    Cmd_ExecuteString("stat");
    EXPECT_NE(capture.app.printed.find("jobs\n"), std::string::npos);
    zulStatGroup* group = nullptr;
    ASSERT_TRUE(zulStatGroup::GetRegistry().Find("jobs", group));
    EXPECT_STREQ(group->m_title.CStr(), "Job System");
    zulStatSimpleCounter& batches = zulJobStats::Batches();
    // The group lists just the batch counter; the timers of single batches hang below it as
    // children.
    ASSERT_EQ(group->m_stats.Length(), 1u);
    EXPECT_EQ(group->m_stats[0], &batches);

    // The counter covers the whole process, so later checks are relative to these readings.
    const u32 before = batches.m_value;
    const u32 childrenBefore = batches.m_children.Length();
    zulJobBatch* timed = zul::cJobSystem->CreateBatch("Timed Batch", 4, 1, false);
    // The last argument keeps a batch out of the timers: two batches raise the counter by 2 but
    // add one child.
    zulJobBatch* quiet = zul::cJobSystem->CreateBatch("Quiet Batch", 4, 1, true);
    EXPECT_EQ(batches.m_value, before + 2);
    ASSERT_EQ(batches.m_children.Length(), childrenBefore + 1);
    zulStatPerformanceTimer* timer =
        static_cast<zulStatPerformanceTimer*>(batches.m_children[batches.m_children.Length() - 1]);
    EXPECT_STREQ(timer->m_name.CStr(), "Timed Batch");

    // Switched on through the command, the batch's timer measures its run.
    ASSERT_FALSE(group->m_bEnabled);
    // The command toggles the group, so it must be off beforehand; the second call below switches
    // it off again.
    Cmd_ExecuteString("stat jobs");
    EXPECT_TRUE(timer->IsEnabled());
    timed->AddJob(&SleepJob, nullptr, 0);
    timed->Dispatch();
    timed->Wait();
    EXPECT_GT(timer->Value(), 0.0);
    Cmd_ExecuteString("stat jobs");
    EXPECT_FALSE(timer->IsEnabled());

    zul::cJobSystem->DestroyBatch(timed);
    zul::cJobSystem->DestroyBatch(quiet);
    // Destroying the batches takes back both their count and the timer child.
    EXPECT_EQ(batches.m_value, before);
    EXPECT_EQ(batches.m_children.Length(), childrenBefore);
}
} // namespace
