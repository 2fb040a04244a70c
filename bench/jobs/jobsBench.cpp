// Prints the throughput ratio of the lock-free FIFO over a mutex-guarded
// deque, and the job system's overhead per job over a plain loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/benchmarkPairs.h"
#include "zulEngine/source/common/lockFreeList.h"
#include "zulEngine/source/core/jobSystem.h"

namespace
{
constexpr int kProducers = 4;
constexpr int kPerProducer = 100000;
constexpr int kTotal = kProducers * kPerProducer;
constexpr int kJobs = 100000;

class MutexQueue
{
public:
    void Push(u32 v)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_items.push_back(v);
    }
    bool Pop(u32& v)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_items.empty())
            return false;
        v = m_items.front();
        m_items.pop_front();
        return true;
    }

private:
    std::mutex m_mutex;
    std::deque<u32> m_items;
};

// Waiting for the other threads of a round: spun, not yielded. The threads
// have a pinned CPU each; a yield hands the CPU to whatever else runs on the
// machine for the rest of a scheduler tick, longer than a tenth of a round.
void Spin()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Four producers and one consumer move kTotal values through the queue. The
// producers are started once per benchmark and released for each round: the
// engine's pools are used by its long-lived threads (job workers, the game
// thread), and a queue keeps a slot for every thread that ever pushed, so new
// threads per round would measure the growth of that list instead.
//
// Each benchmark run makes a new queue and new threads, and one untimed round
// warms them: the threads' first run, their tokens and the queue's blocks.
// Without it a run's first round is cold, and on a busy machine, where a round
// outlasts the minimum run time, the first round is the only one timed: the
// figure then measured the queue's first fill instead of its use.
template <class Queue> class Transfer
{
public:
    explicit Transfer(Queue& queue) : m_queue(queue)
    {
        for (int p = 0; p < kProducers; ++p)
            m_producers.emplace_back([this, p] { Produce(p); });
        Round();
    }
    ~Transfer()
    {
        m_quit.store(true);
        for (auto& t : m_producers)
            t.join();
    }
    void Round()
    {
        m_done.store(0);
        m_round.fetch_add(1);
        u64 sum = 0;
        for (int received = 0; received < kTotal;)
        {
            u32 v;
            if (m_queue.Pop(v))
            {
                sum += v;
                ++received;
            }
        }
        while (m_done.load() < kProducers)
            Spin();
        benchmark::DoNotOptimize(sum);
    }

private:
    void Produce(int p)
    {
        int seen = 0;
        for (;;)
        {
            int round;
            while ((round = m_round.load()) == seen)
            {
                if (m_quit.load())
                    return;
                Spin();
            }
            seen = round;
            for (int i = 0; i < kPerProducer; ++i)
                m_queue.Push(u32(p * kPerProducer + i));
            m_done.fetch_add(1);
        }
    }

    Queue& m_queue;
    std::vector<std::thread> m_producers;
    std::atomic<int> m_round{0};
    std::atomic<int> m_done{0};
    std::atomic<bool> m_quit{false};
};

struct LockFreeQueue
{
    zulLockFreeFifo<u32> fifo;
    void Push(u32 v) { fifo.Push(v); }
    bool Pop(u32& v) { return fifo.Pop(v); }
};

// The pool's own lock-free queue: what zulLockFreeList::Release and Get move
// objects through.
struct PoolQueue
{
    zulLockFreeQueue queue;
    void Push(u32 v) { queue.Enqueue(reinterpret_cast<void*>(uintptr_t(v) + 1)); }
    bool Pop(u32& v)
    {
        void* item;
        if (!queue.TryDequeue(item))
            return false;
        v = u32(reinterpret_cast<uintptr_t>(item) - 1);
        return true;
    }
};

void BM_LockFreeList(benchmark::State& state)
{
    PoolQueue queue;
    Transfer<decltype(queue)> transfer(queue);
    for (auto _ : state)
        transfer.Round();
    state.SetItemsProcessed(state.iterations() * kTotal);
}
BENCHMARK(BM_LockFreeList)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LockFreeFifo(benchmark::State& state)
{
    LockFreeQueue queue; // warmed pool reused across iterations
    Transfer<decltype(queue)> transfer(queue);
    for (auto _ : state)
        transfer.Round();
    state.SetItemsProcessed(state.iterations() * kTotal);
}
BENCHMARK(BM_LockFreeFifo)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_MutexDeque(benchmark::State& state)
{
    MutexQueue queue;
    Transfer<decltype(queue)> transfer(queue);
    for (auto _ : state)
        transfer.Round();
    state.SetItemsProcessed(state.iterations() * kTotal);
}
BENCHMARK(BM_MutexDeque)->UseRealTime()->Unit(benchmark::kMillisecond);

std::vector<u32> g_slots(kJobs);
void TinyJob(void* data)
{
    u32* slot = static_cast<u32*>(data);
    *slot = *slot * 3 + 1;
}

void BM_JobBatch(benchmark::State& state)
{
    zul::cJobSystem->Init();
    zulJobBatch* batch = zul::cJobSystem->CreateBatch("bench", kJobs, 1, true);
    for (auto _ : state)
    {
        for (int i = 0; i < kJobs; ++i)
            batch->AddJob(&TinyJob, &g_slots[i], 0);
        batch->Dispatch();
        batch->Wait();
    }
    zul::cJobSystem->DestroyBatch(batch);
    zul::cJobSystem->Shutdown();
    state.SetItemsProcessed(state.iterations() * kJobs);
}
BENCHMARK(BM_JobBatch)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PlainLoop(benchmark::State& state)
{
    zulJobFunc volatile fn = &TinyJob; // called through a pointer, like a job
    for (auto _ : state)
    {
        for (int i = 0; i < kJobs; ++i)
            fn(&g_slots[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kJobs);
}
BENCHMARK(BM_PlainLoop)->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    using zulbench::Clock;
    using zulbench::Sense;
    // Producers, consumer and job workers all count: wall time, pinned.
    zulbench::PinThreads(6);
    zulbench::StartBenchmarks(argc, argv);
    zulbench::RunTable();
    zulbench::PrintPair({"jobs.lockfree_list", "BM_LockFreeList/real_time", "BM_MutexDeque/real_time",
                         Sense::Speed, Clock::WallPinned});
    zulbench::PrintPair({"jobs.lockfree_fifo", "BM_LockFreeFifo/real_time", "BM_MutexDeque/real_time",
                         Sense::Speed, Clock::WallPinned});
    // The overhead a job adds over a plain call, in microseconds.
    const zulbench::Figure overhead = zulbench::Interleave(
        [] { return zulbench::RunRegistered("BM_JobBatch/real_time", Clock::WallPinned); },
        [] { return zulbench::RunRegistered("BM_PlainLoop/real_time", Clock::WallPinned); },
        [](double batch, double plain) { return (batch - plain) / kJobs * 1e6; }, Clock::WallPinned);
    char note[64];
    std::snprintf(note, sizeof note, "us per job over a plain loop, %u workers",
                  std::max(1u, std::thread::hardware_concurrency()) / 2);
    zulbench::Print("jobs.overhead_us", overhead, note);
    benchmark::Shutdown();
    return 0;
}
