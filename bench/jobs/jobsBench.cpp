// Prints the throughput ratio of the lock-free FIFO over a mutex-guarded
// deque, and the job system's overhead per job over a plain loop, after
// checking that every side delivered the same work (RequireSameWork).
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
#include "bench/support/sameOutput.h"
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
    // One round as the check sees it: every value received, in order; stops
    // when the producers are done and the queue is empty, so a queue that
    // lost values gives fewer.
    std::vector<u32> Received()
    {
        std::vector<u32> got;
        m_done.store(0);
        m_round.fetch_add(1);
        for (;;)
        {
            const bool done = m_done.load() == kProducers;
            u32 v;
            if (m_queue.Pop(v))
                got.push_back(v);
            else if (done)
                return got;
        }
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

// A queue that loses every thousandth value after the warming round: the
// wrong side of the check.
struct LossyQueue : MutexQueue
{
    std::atomic<int> pushes{0};
    void Push(u32 v)
    {
        if (pushes.fetch_add(1) < kTotal || v % 1000 != 999)
            MutexQueue::Push(v);
    }
};

// Before any timing, one round of each queue and one batch of jobs beside
// the plain loop, outside the timed runs: every value must arrive once, each
// producer's in the order pushed, and the jobs must leave the slots as the
// plain calls do; the program ends with exit code 1 otherwise.
template <class Queue> std::vector<u32> ReceivedRound()
{
    Queue queue;
    Transfer<Queue> transfer(queue);
    return transfer.Received();
}

void RequireSameDelivery(const char* what, std::vector<u32> ours, std::vector<u32> reference)
{
    // Per producer, the values must come in the order pushed.
    for (const std::vector<u32>* side : {&ours, &reference})
    {
        int next[kProducers] = {};
        for (u32 v : *side)
        {
            const int p = int(v / kPerProducer);
            if (p >= kProducers || int(v % kPerProducer) < next[p])
                zulbench::RefuseOutput(what, "a value came out of order or out of range");
            next[p] = int(v % kPerProducer) + 1;
        }
    }
    std::sort(ours.begin(), ours.end());
    std::sort(reference.begin(), reference.end());
    std::vector<u32> sent(kTotal);
    for (int i = 0; i < kTotal; ++i)
        sent[size_t(i)] = u32(i);
    if (ours != sent)
        zulbench::RefuseOutput(what, "ours did not deliver every value once");
    if (reference != sent)
        zulbench::RefuseOutput(what, "the mutex deque did not deliver every value once");
    std::printf("%s: both sides delivered the %d values once, in order\n", what, kTotal);
}

void RequireSameWork()
{
    const std::vector<u32> reference =
        zulbench::WrongSide("jobs.lockfree_list") ? ReceivedRound<LossyQueue>() : ReceivedRound<MutexQueue>();
    RequireSameDelivery("jobs.lockfree_list", ReceivedRound<PoolQueue>(), reference);
    RequireSameDelivery("jobs.lockfree_fifo", ReceivedRound<LockFreeQueue>(), reference);

    std::vector<u32> batchSlots(kJobs), plainSlots(kJobs);
    for (int i = 0; i < kJobs; ++i)
        batchSlots[size_t(i)] = plainSlots[size_t(i)] = u32(i);
    zul::cJobSystem->Init();
    zulJobBatch* batch = zul::cJobSystem->CreateBatch("bench", kJobs, 1, true);
    for (int i = 0; i < kJobs; ++i)
        batch->AddJob(&TinyJob, &batchSlots[size_t(i)], 0);
    batch->Dispatch();
    batch->Wait();
    zul::cJobSystem->DestroyBatch(batch);
    zul::cJobSystem->Shutdown();
    // The wrong plain loop leaves out the last call.
    const int plainCalls = zulbench::WrongSide("jobs.overhead_us") ? kJobs - 1 : kJobs;
    for (int i = 0; i < plainCalls; ++i)
        TinyJob(&plainSlots[size_t(i)]);
    for (int i = 0; i < kJobs; ++i)
        if (batchSlots[size_t(i)] != plainSlots[size_t(i)])
        {
            char why[96];
            std::snprintf(why, sizeof why, "slot %d: %u against %u", i, batchSlots[size_t(i)],
                          plainSlots[size_t(i)]);
            zulbench::RefuseOutput("jobs.overhead_us", why);
        }
    std::printf("jobs.overhead_us: the batch and the plain loop left the same %d slots\n", kJobs);
}
} // namespace

int main(int argc, char** argv)
{
    using zulbench::Clock;
    using zulbench::Sense;
    // Producers, consumer and job workers all count: wall time, pinned.
    zulbench::PinThreads(6);
    zulbench::StartBenchmarks(argc, argv);
    RequireSameWork();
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
