// The job system: short functions ("jobs") run on a pool of worker threads
// ("JobThread_%02d"). Work is organised in batches; a batch holds one or more
// groups of jobs, its groups run one after another and the jobs of a group in
// parallel. All batches share one lock-free ring of job cells and one
// semaphore that wakes the workers. Without workers, or with jobs_enable off,
// a group runs on the thread that submits it.
//
// Usage:
//   zulJobBatch* b = zul::cJobSystem->CreateBatch("Decoding", 16, 2, false);
//   b->AddJob(&DecodeRows, &rows, 0); b->AddJob(&Convert, &frame, 1);
//   b->Dispatch(); ...; b->Wait();          // refill before the next Dispatch
//   zul::cJobSystem->DestroyBatch(b);
#pragma once
#include "zulEngine/source/common/ztypes.h"

typedef void (*zulJobFunc)(void* data);

class zulJobBatch
{
public:
    // Appends a job to a group; a full group drops it with a warning.
    virtual void AddJob(zulJobFunc function, void* data, u32 dwGroup) = 0;
    // Starts the first group; the batch then runs on its own to its end.
    virtual void Dispatch() = 0;
    // Spins (yielding) until the batch is idle. Never from a job of the batch.
    virtual void Wait() = 0;
    virtual bool IsDone() = 0;
    virtual bool IsInFlight() = 0;

protected:
    ~zulJobBatch() {}
};

class zulJobSystem
{
public:
    zulJobSystem() = default;
    zulJobSystem(const zulJobSystem&) = delete;
    zulJobSystem& operator=(const zulJobSystem&) = delete;
    virtual ~zulJobSystem() {}

    virtual void Init() = 0;
    virtual void Shutdown() = 0;
    // noStats: no timer statistic for this batch.
    virtual zulJobBatch* CreateBatch(const char* name, u32 dwMaxJobs, u32 dwGroups, bool noStats) = 0;
    virtual void DestroyBatch(zulJobBatch* batch) = 0;
    virtual void WaitAll() = 0;

    // Worker threads started by Init (0 before Init and after Shutdown).
    virtual u32 GetWorkerCount() const = 0;
    virtual bool IsInitialized() const = 0;
};

namespace zul
{
extern zulJobSystem* cJobSystem;
}

namespace zulJobs
{
// Workers for a jobs_concurrentThreads setting (below 0: half the hardware
// threads), never more than the hardware threads.
u32 WorkerCountFor(i32 setting, u32 hardwareThreads);
} // namespace zulJobs

class zulStatGroup;
class zulStatSimpleCounter;

// "stat jobs": the number of live batches, with each batch's timer (from
// Dispatch until its last group finishes) beneath it.
namespace zulJobStats
{
zulStatGroup& Group();
zulStatSimpleCounter& Batches();
} // namespace zulJobStats
