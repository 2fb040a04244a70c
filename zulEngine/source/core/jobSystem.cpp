/*
 * Runs batches of small jobs on a pool of worker threads, or on the submitting thread when there
 * is no pool. A batch is filled group by group, dispatched and waited for, after which it is empty
 * and can be filled again. Dispatch puts the current group's jobs on one shared lock-free ring and
 * releases a shared semaphore; woken workers take jobs until the ring is empty. Whoever finishes a
 * group's last job submits the next group, so groups run in order while the jobs within one may
 * overlap.
 */
#include "zulEngine/source/core/jobSystem.h"
#include "zulEngine/source/core/bind.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "zulEngine/source/common/array.h"
#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/stats.h"
#include "zulEngine/source/common/platformHooks.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/common/threads.h"

// Read again for each group submitted, so switching it off takes effect from the next group on.
static zulCvar jobs_enable(zulCvar::kListed, "jobs_enable", "1",
                           "Enables tasks to be distributed into job threads for performance",
                           CVF_BOOL | CVF_ARCHIVE, 0.f, 1.f, false);
static zulCvar
    jobs_concurrentThreads(zulCvar::kListed, "jobs_concurrentThreads", "-1",
                           "Specifies number of concurrent threads to process jobs. if none specified "
                           "then all jobs are executed immediately. (Requires restart)",
                           CVF_INT | CVF_ARCHIVE, 0.f, 1.f, false);

namespace
{
// Must stay a power of two, since kRingMask turns a position into an index: position 131077 &
// 0x1ffff is cell 5. At 32 bytes a cell the ring spans 4 MiB.
constexpr u32 kRingSize = 0x20000;
constexpr u32 kRingMask = kRingSize - 1;
constexpr u32 kWorkerStack = 0x100000;
constexpr std::size_t kBatchAlign = 128;

class zulJobBatchLocal;

// A cell's sequence is kept less its own index: a ring of zeros is a fresh
// ring, so it comes from zeroed pages that are touched only as it is used.
struct RingCell
{
    // With the index added, this equals the position a writer may claim when the cell is free, and
    // that position + 1 once the job in it is ready to be taken.
    std::atomic<i64> sequence;
    zulJobFunc function;
    void* data;
    zulJobBatchLocal* batch;
};
static_assert(sizeof(RingCell) == 32, "ring cells are 32 bytes");

struct JobCell
{
    zulJobFunc function;
    void* data;
    zulJobBatchLocal* batch;
};
static_assert(sizeof(JobCell) == 24, "job cells are 24 bytes");

// The jobs added so far are those from first up to, not including, nextFree; the group is full
// when nextFree reaches end.
struct GroupHeader
{
    JobCell* first;
    JobCell* end;
    JobCell* nextFree;
    void* reserved;
};
static_assert(sizeof(GroupHeader) == 32, "group headers are 32 bytes");

struct WorkerRecord
{
    i32 index = 0;
    // Read by the worker after each wake-up, before it looks at the ring.
    std::atomic<bool> quit{false};
    // The one semaphore all workers share, not one per worker; Shutdown deletes it once, through
    // the system's handle.
    zulSemaphoreHandle semaphore = nullptr;
    zulThreadHandle thread = nullptr;
    RingCell* ring = nullptr;
};

zulPlatformThread* T()
{
    return zulPlatform::cThread;
}

class zulJobSystemLocal;
zulJobSystemLocal& System();

// One block of memory holds the group headers followed by a fixed run of job cells per group, so
// adding a job allocates nothing. Workers keep a plain pointer to the batch, which must therefore
// outlive its last job.
class zulJobBatchLocal final : public zulJobBatch
{
public:
    zulJobBatchLocal(const char* name, u32 dwMaxJobs, u32 dwGroups) : m_name(name ? name : "")
    {
        zulAssert(dwMaxJobs > 0);
        zulAssert(dwGroups > 0);
        m_dwMaxJobs = std::max<u32>(dwMaxJobs, 1);
        m_dwNumGroups = std::max<u32>(dwGroups, 1);
        // For 10 jobs in 2 groups: 3 headers of 32 bytes and 20 cells of 24 make 576 bytes,
        // rounded up to 640, the next multiple of 128.
        std::size_t size = (m_dwNumGroups + 1) * sizeof(GroupHeader) +
                           std::size_t(m_dwMaxJobs) * m_dwNumGroups * sizeof(JobCell);
        size = (size + kBatchAlign - 1) & ~(kBatchAlign - 1);
        m_pAllocation = ::operator new(size, std::align_val_t(kBatchAlign), std::nothrow);
        zulAssert(m_pAllocation != nullptr);
        if (!m_pAllocation)
            throw std::bad_alloc();
        std::memset(m_pAllocation, 0, size);
        m_pGroups = static_cast<GroupHeader*>(m_pAllocation);
        m_pEndGroups = m_pGroups + m_dwNumGroups;
        m_pJobs = reinterpret_cast<JobCell*>(m_pGroups + m_dwNumGroups + 1);
        for (u32 g = 0; g < m_dwNumGroups; ++g)
        {
            // Group g owns cells g * m_dwMaxJobs onwards; with 10 jobs a group, group 1 starts at
            // cell 10.
            m_pGroups[g].first = m_pJobs + std::size_t(g) * m_dwMaxJobs;
            m_pGroups[g].end = m_pGroups[g].first + m_dwMaxJobs;
            m_pGroups[g].nextFree = m_pGroups[g].first;
        }
        m_pCurrent = m_pGroups;
    }
    ~zulJobBatchLocal()
    {
        zulAssert(m_pAllocation != nullptr);
        ::operator delete(m_pAllocation, std::align_val_t(kBatchAlign));
    }

    void AddJob(zulJobFunc function, void* data, u32 dwGroup) override;
    void Dispatch() override;
    void Wait() override;
    bool IsDone() override;
    bool IsInFlight() override { return m_state.load(std::memory_order_acquire) == 1; }

    // Called when the current group has no job left to finish.
    void FinishGroup();
    // Marks one job of the current group done; the last one finishes the group.
    void JobDone()
    {
        // fetch_sub returns the count before the subtraction, so exactly one thread sees 1 and
        // finishes the group. The acquire-release order lets the next group see what this group's
        // jobs wrote.
        if (m_pending.fetch_sub(1, std::memory_order_acq_rel) == 1)
            FinishGroup();
    }

    i32 m_tableIndex = -1;
    // The batch's timer under "Batches", or null when made without statistics.
    zulStatPerformanceTimer* m_pTimer = nullptr;
    u32 m_dwMaxJobs = 0;
    u32 m_dwNumGroups = 0;
    void* m_pAllocation = nullptr;
    JobCell* m_pJobs = nullptr;
    GroupHeader* m_pGroups = nullptr;
    GroupHeader* m_pCurrent = nullptr;
    GroupHeader* m_pEndGroups = nullptr;
    // Only the pointer is kept, so the name must live as long as the batch.
    const char* m_name;
    // 1 from the first group that goes onto the ring until the last group has finished; a batch
    // run wholly inline leaves it at 0.
    std::atomic<i32> m_state{0};
    // Jobs of the current group on the ring that have not finished yet.
    std::atomic<i32> m_pending{0};
};

class zulJobSystemLocal final : public zulJobSystem
{
public:
    zulJobSystemLocal() : m_batches(256)
    {
        // Never freed, as the system itself; aligned to a cache line.
        void* raw = std::calloc(1, sizeof(RingCell) * kRingSize + 64);
        zulAssert(raw != nullptr);
        if (!raw)
            throw std::bad_alloc();
        // The 64 spare bytes pay for rounding up: an address ending in 0x10 moves on to 0x40.
        m_ring =
            reinterpret_cast<RingCell*>((reinterpret_cast<std::uintptr_t>(raw) + 63) & ~std::uintptr_t(63));
    }
    ~zulJobSystemLocal() override {}

    void Init() override;
    void Shutdown() override;
    zulJobBatch* CreateBatch(const char* name, u32 dwMaxJobs, u32 dwGroups, bool noStats) override;
    void DestroyBatch(zulJobBatch* batch) override;
    void WaitAll() override;
    u32 GetWorkerCount() const override { return m_initialized ? m_dwWorkers : 0; }
    bool IsInitialized() const override { return m_initialized; }

    void SubmitBatch(zulJobBatchLocal* batch);

private:
    static int WorkerMain(void* data);
    static void WorkerLoop(void* data);
    // Runs jobs off the ring until it is empty.
    void DrainRing();
    void Enqueue(const JobCell& job);

    WorkerRecord* m_pWorkers = nullptr;
    u32 m_dwHardwareThreads = 1;
    u32 m_dwWorkers = 0;
    i32 m_logicalProcessors = 1;
    bool m_initialized = false;
    zulSemaphoreHandle m_hSemaphore = nullptr;
    zulArray<zulJobBatchLocal*> m_batches;
    RingCell* m_ring = nullptr;
    // Writers move one counter and workers the other; on separate cache lines they do not slow
    // each other down. Both only grow, and the mask picks the cell.
    alignas(64) std::atomic<i64> m_enqueuePos{0};
    alignas(64) std::atomic<i64> m_dequeuePos{0};
};

zulJobSystemLocal& System()
{
    static zulJobSystemLocal* s_system = new zulJobSystemLocal;
    return *s_system;
}

// Runs the group's jobs on the calling thread, in the order they were added.
void RunInline(GroupHeader* group)
{
    for (JobCell* c = group->first; c != group->nextFree; ++c)
        c->function(c->data);
}

// Adding to a batch in flight blocks until it has finished, and the job then goes into the emptied
// batch. A queued job must not add to its own batch: it would wait for itself.
void zulJobBatchLocal::AddJob(zulJobFunc function, void* data, u32 dwGroup)
{
    if (IsInFlight())
    {
        zulPlatform::cApp->Warning(
            "zulJobBatchLocal::AddJob: %s is already executing - stalling until finished\n", m_name);
        Wait();
    }
    zulAssert(dwGroup < m_dwNumGroups);
    if (dwGroup >= m_dwNumGroups)
        return;
    GroupHeader& group = m_pGroups[dwGroup];
    // A full group drops the job with a warning; the limit is per group, so room in another group
    // does not help.
    if (group.nextFree == group.end)
    {
        zulPlatform::cApp->Warning(
            "zulJobBatchLocal::AddJob: Job list is full while trying to add job to %s / group %i\n", m_name,
            (int)dwGroup);
        return;
    }
    group.nextFree->function = function;
    group.nextFree->data = data;
    // Travels with the job through the ring, so that the worker knows whose count to lower.
    group.nextFree->batch = this;
    ++group.nextFree;
}

// When the groups run inline, all jobs are done by the time this returns; otherwise the caller
// uses Wait or IsDone.
void zulJobBatchLocal::Dispatch()
{
    if (IsInFlight())
    {
        zulPlatform::cApp->Warning(
            "zulJobBatchLocal::Dispatch: Attempted to dispatch %s while already in flight\n", m_name);
        return;
    }
    // Started before the submission, because the batch may finish, and end its timer, before
    // SubmitBatch returns.
    if (m_pTimer)
        m_pTimer->Begin();
    System().SubmitBatch(this);
}

bool zulJobBatchLocal::IsDone()
{
    return m_state.load(std::memory_order_acquire) == 0 && m_pending.load(std::memory_order_acquire) == 0;
}

void zulJobBatchLocal::Wait()
{
    // The waiting thread only yields and takes no jobs itself, so a job that waits for another
    // batch ties up its worker.
    while (!IsDone())
        T()->Yield();
}

// Runs on the thread that ended the group: a worker, or the submitter for an empty or inline
// group. It calls SubmitBatch for the next group, which may call back here, so a run of empty or
// inline groups nests two calls per group.
void zulJobBatchLocal::FinishGroup()
{
    m_pending.store(0, std::memory_order_relaxed);
    ++m_pCurrent;
    if (m_pCurrent != m_pEndGroups)
    {
        System().SubmitBatch(this);
        return;
    }
    // Empty the batch before it reads as idle, so a waiter that refills it at
    // once never races this reset.
    if (m_pTimer)
        m_pTimer->End();
    m_pCurrent = m_pGroups;
    for (u32 g = 0; g < m_dwNumGroups; ++g)
        m_pGroups[g].nextFree = m_pGroups[g].first;
    // Must be the last access to the batch: a thread that sees 0 may refill or destroy it at once.
    // The release order shows that thread the emptied groups.
    m_state.store(0, std::memory_order_release);
}

// Takes the batch's current group down one of three ways: an empty group is passed over, one that
// cannot use the ring runs inline, and the rest is queued. With groups of 0, 3 and 200000 jobs,
// the first is skipped, the second queued, and the worker that ends it runs the third itself.
void zulJobSystemLocal::SubmitBatch(zulJobBatchLocal* batch)
{
    GroupHeader* group = batch->m_pCurrent;
    const i64 n = group->nextFree - group->first;
    if (n == 0)
    {
        batch->FinishGroup();
        return;
    }
    if (n > kRingSize)
    {
        zulPlatform::cApp->Warning(
            "zulJobSystemLocal::SubmitBatch: Exceeded max jobs! Num jobs = %d, Max jobs = %d\n", (int)n,
            (int)kRingSize);
        RunInline(group);
        batch->FinishGroup();
        return;
    }
    // Without workers nothing would ever take the jobs off the ring.
    if (!jobs_enable.GetBool() || !m_initialized || m_dwWorkers == 0)
    {
        RunInline(group);
        batch->FinishGroup();
        return;
    }
    batch->m_state.store(1, std::memory_order_release);
    // Set to the full count before the first job is queued: a worker may finish that job at once,
    // and counting up job by job could end the group early.
    batch->m_pending.store((i32)n, std::memory_order_release);
    for (JobCell* c = group->first; c != group->nextFree; ++c)
        Enqueue(*c);
    // One worker may take many jobs on a single wake-up; the surplus wake-ups then find an empty
    // ring and go back to waiting.
    T()->ReleaseSemaphore(m_hSemaphore, (int)n);
}

// Any number of threads may add at once. Take cell 5 on a fresh ring: it stores 0, reads as 5, and
// is free for position 5. Filling it stores 1, read as 6, which is what the worker at position 5
// looks for. Taking it stores 131072, read as 131077, the position that comes to this cell one lap
// later.
void zulJobSystemLocal::Enqueue(const JobCell& job)
{
    for (;;)
    {
        i64 p = m_enqueuePos.load(std::memory_order_relaxed);
        const i64 index = p & kRingMask;
        RingCell& cell = m_ring[index];
        const i64 s = cell.sequence.load(std::memory_order_acquire) + index;
        if (s == p)
        {
            // On failure another thread took the position, or the weak exchange failed by chance;
            // both start over with a fresh position.
            if (!m_enqueuePos.compare_exchange_weak(p, p + 1, std::memory_order_relaxed))
                continue;
            cell.function = job.function;
            cell.data = job.data;
            cell.batch = job.batch;
            // Publishes the job: the release order makes the three fields above visible to the
            // worker that reads this sequence.
            cell.sequence.store(p + 1 - index, std::memory_order_release);
            return;
        }
        // The cell still holds the job of one lap ago. A sequence above p instead means another
        // writer has moved on since p was read, and the loop simply retries.
        if (s < p)
        {
            // Full: make sure every worker is awake to empty it.
            T()->ReleaseSemaphore(m_hSemaphore, (int)m_dwWorkers);
            T()->Yield();
        }
    }
}

void zulJobSystemLocal::DrainRing()
{
    for (;;)
    {
        i64 p = m_dequeuePos.load(std::memory_order_relaxed);
        const i64 index = p & kRingMask;
        RingCell& cell = m_ring[index];
        const i64 s = cell.sequence.load(std::memory_order_acquire) + index;
        const i64 diff = s - (p + 1);
        // The cell at the head has no job ready: the ring is empty, or a writer has claimed the
        // cell without filling it yet. Leaving is fine in the second case, as the submitter
        // releases the semaphore after queuing.
        if (diff < 0)
            return;
        // Another worker took this position after p was read.
        if (diff > 0)
            continue;
        if (!m_dequeuePos.compare_exchange_weak(p, p + 1, std::memory_order_relaxed))
            continue;
        // Copied out before the cell is given back, since a writer may overwrite it right after
        // the store below.
        const zulJobFunc function = cell.function;
        void* data = cell.data;
        zulJobBatchLocal* batch = cell.batch;
        cell.sequence.store(p + kRingSize - index, std::memory_order_release);
        // Runs after the cell is free again, so a long job does not block the ring. JobDone may
        // queue the next group, which this same loop then helps to run.
        function(data);
        batch->JobDone();
    }
}

void zulJobSystemLocal::WorkerLoop(void* data)
{
    WorkerRecord* worker = static_cast<WorkerRecord*>(data);
    for (;;)
    {
        T()->WaitSemaphoreTimed(worker->semaphore, ZUL_WAIT_INFINITE);
        // Checked before the ring, so jobs not yet taken when the last worker quits stay there;
        // batches need to be waited for before Shutdown.
        if (worker->quit.load(std::memory_order_acquire))
        {
            // Pass the wake-up on to the next worker.
            T()->ReleaseSemaphore(worker->semaphore, 1);
            return;
        }
        System().DrainRing();
    }
}

int zulJobSystemLocal::WorkerMain(void* data)
{
    WorkerRecord* worker = static_cast<WorkerRecord*>(data);
    // False is the normal end, after a quit; the lines below handle a crash.
    if (!zulPlatform::Services().RunWithCrashReport(&WorkerLoop, worker))
        return 0;
    // The crashed worker does not wait for a wake-up of its own: with the
    // semaphore shared, another worker may take it, and the process would
    // hang instead of ending with the error below.
    worker->quit.store(true, std::memory_order_release);
    T()->ReleaseSemaphore(worker->semaphore, 1);
    zulPlatform::cApp->Error(
        "zulJobThread crashed, exiting. See CRASHLOG.TXT/ulmaren.dmp for information.\n");
    return 0;
}

// The worker count is fixed here, so a changed jobs_concurrentThreads counts only after Shutdown
// and another Init. A second call in between does nothing.
void zulJobSystemLocal::Init()
{
    if (m_initialized)
        return;
    // hardware_concurrency may return 0 when the number is unknown.
    m_dwHardwareThreads = std::max(1u, std::thread::hardware_concurrency());
    m_hSemaphore = T()->NewSemaphore(0, 0x7fffffff);
    m_dwWorkers = zulJobs::WorkerCountFor(jobs_concurrentThreads.GetInt(), m_dwHardwareThreads);
    m_logicalProcessors = zulPlatform::cApp->GetCPUCount();
    m_pWorkers = new WorkerRecord[m_dwWorkers ? m_dwWorkers : 1];
    // Without an affinity object every bit is set, which leaves the workers free to run on any
    // core.
    const u64 mask = T()->GetAffinity() ? T()->GetAffinity()->GetJobThreadMask() : ~0ull;
    for (u32 i = 0; i < m_dwWorkers; ++i)
    {
        WorkerRecord& w = m_pWorkers[i];
        w.index = (i32)i;
        w.quit.store(false);
        w.semaphore = m_hSemaphore;
        w.ring = m_ring;
        char name[16];
        snprintf(name, sizeof(name), "JobThread_%02d", (int)i);
        w.thread = T()->CreateThread(name, &w, &WorkerMain, kWorkerStack);
        if (w.thread)
            T()->SetAffinity(w.thread, mask);
    }
    // Set after the workers are made; until then SubmitBatch runs groups inline.
    m_initialized = true;
    zulPlatform::cApp->Printf("Max Worker Threads: %i\n", (int)m_dwWorkers);
    zulPlatform::cApp->Printf("Max Logical CPU Cores: %i\n", m_logicalProcessors);
    zulPlatform::cApp->Printf("Job System Initialized\n");
}

void zulJobSystemLocal::Shutdown()
{
    if (!m_initialized)
        return;
    // Every worker is told to quit before any is woken: a quitting worker
    // passes its wake-up on, so the count never runs dry before the last one
    // has seen it (woken one by one, busy workers could eat every wake-up).
    for (u32 i = 0; i < m_dwWorkers; ++i)
        m_pWorkers[i].quit.store(true, std::memory_order_release);
    if (m_dwWorkers)
        T()->ReleaseSemaphore(m_hSemaphore, (int)m_dwWorkers);
    // The workers use the semaphore and their records up to their last step, so both are freed
    // only after the joins.
    for (u32 i = 0; i < m_dwWorkers; ++i)
    {
        WorkerRecord& w = m_pWorkers[i];
        if (w.thread)
            T()->Join(w.thread);
        w.thread = nullptr;
    }
    T()->DeleteSemaphore(m_hSemaphore);
    m_hSemaphore = nullptr;
    delete[] m_pWorkers;
    m_pWorkers = nullptr;
    m_dwWorkers = 0;
    // Batches dispatched from now on run inline. The ring and its two positions are kept, so a
    // later Init carries on from them.
    m_initialized = false;
}

// Reuses the first slot DestroyBatch emptied before the table grows. The table takes no lock, so
// calls that create, destroy or wait for all batches must not overlap.
zulJobBatch* zulJobSystemLocal::CreateBatch(const char* name, u32 dwMaxJobs, u32 dwGroups, bool noStats)
{
    zulJobBatchLocal* batch = new zulJobBatchLocal(name, dwMaxJobs, dwGroups);
    zulStatSimpleCounter& batches = zulJobStats::Batches();
    ++batches.m_value;
    if (!noStats)
    {
        batch->m_pTimer = new zulStatPerformanceTimer(batch->m_name, &batches);
        batch->m_pTimer->SetEnabled(batches.IsEnabled());
    }
    for (u32 i = 0; i < m_batches.Length(); ++i)
    {
        if (!m_batches[i])
        {
            m_batches[i] = batch;
            batch->m_tableIndex = (i32)i;
            return batch;
        }
    }
    batch->m_tableIndex = (i32)m_batches.Length();
    m_batches.Add(batch);
    return batch;
}

void zulJobSystemLocal::DestroyBatch(zulJobBatch* batch)
{
    for (u32 i = 0; i < m_batches.Length(); ++i)
    {
        if (m_batches[i] == batch)
        {
            zulJobBatchLocal* local = m_batches[i];
            // Jobs on the ring still point at the batch, so it is freed only once idle.
            local->Wait();
            --zulJobStats::Batches().m_value;
            if (local->m_pTimer)
            {
                // Taken out of the statistics before it is deleted, so that they keep no pointer
                // to it.
                local->m_pTimer->Unlink();
                delete local->m_pTimer;
            }
            delete local;
            m_batches[i] = nullptr;
            return;
        }
    }
}

void zulJobSystemLocal::WaitAll()
{
    for (u32 i = 0; i < m_batches.Length(); ++i)
    {
        if (m_batches[i])
            m_batches[i]->Wait();
    }
}
} // namespace

namespace zulJobs
{
// With 8 hardware threads, a setting of -1 gives 4 workers, 3 gives 3, 20 is cut to 8, and 0 gives
// none, so all jobs run inline. On a single hardware thread -1 also gives none, as 1 / 2 is 0.
u32 WorkerCountFor(i32 setting, u32 hardwareThreads)
{
    hardwareThreads = std::max(1u, hardwareThreads);
    const u32 wanted = setting >= 0 ? (u32)setting : hardwareThreads / 2;
    return std::min(wanted, hardwareThreads);
}
} // namespace zulJobs

// Creates the system during static initialisation; it is never deleted. Batches can be made and
// dispatched before Init, and then run inline.
zulJobSystem* zul::cJobSystem = &System();

// Made on first use, so it exists for the counter below whatever order static objects are
// constructed in.
zulStatGroup& zulJobStats::Group()
{
    static zulStatGroup group("Job System", "jobs");
    return group;
}

zulStatSimpleCounter& zulJobStats::Batches()
{
    static zulStatSimpleCounter stat("Batches", &Group());
    return stat;
}

namespace
{
// Makes the group and counter at program start, so they exist before any batch does.
struct JobStatsInit
{
    JobStatsInit() { zulJobStats::Batches(); }
} s_jobStatsInit;
} // namespace

// Until this has run, the two cvars cannot be found or set by name.
void zulBind::JobSystem()
{
    Cvar_Register({&jobs_enable, &jobs_concurrentThreads});
}
