#include "zulEngine/source/common/lockFreeList.h"

#include <concurrentqueue/concurrentqueue.h>

#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace
{
using Queue = moodycamel::ConcurrentQueue<void*>;

// Queues are told apart by an id that is never reused, so a thread's cached
// slot of a destroyed queue can never be taken for a new queue at its address.
std::atomic<u64> s_nextQueueId{1};

// A dequeue takes up to this many items at once and hands them out one by one
// before it takes more: one take costs about as much as a single item's, the
// two atomic steps a take makes on the producer's queue being most of it.
constexpr unsigned kTakenAtOnce = 16;

// A thread's producer and consumer tokens for one queue, and the items it
// took and has not handed out yet. The queue owns them; the thread keeps a
// few in slots of its own so that an operation finds them without a lock.
struct Tokens
{
    std::unique_ptr<moodycamel::ProducerToken> producer;
    std::unique_ptr<moodycamel::ConsumerToken> consumer;
    void* taken[kTakenAtOnce];
    unsigned takenFirst = 0;
    unsigned takenEnd = 0;
};

struct Slot
{
    u64 id;
    Tokens* tokens;
};
constexpr int kSlots = 8;
thread_local Slot t_slots[kSlots];
thread_local unsigned t_nextSlot;

// The live queues, so that a thread ending can give back what it took from
// each and never handed out; other threads would never see those items again.
std::mutex s_liveLock;
std::unordered_map<u64, zulLockFreeQueue::Impl*>& LiveQueues()
{
    // Never destroyed: threads may end after static destruction has begun.
    static auto* live = new std::unordered_map<u64, zulLockFreeQueue::Impl*>;
    return *live;
}

// The queues a thread has used, with its tokens in each: what it gives back
// as it ends. Not a thread_local with a destructor: the Windows runtime may
// free a thread's thread_local storage before their destructors run.
struct ThreadRecord
{
    std::vector<std::pair<u64, Tokens*>> used;
};
void GiveBack(ThreadRecord* record);

// A per-thread value that calls back as its thread ends, whoever made the
// thread: fiber-local storage on Windows, a thread key elsewhere.
#ifdef _WIN32
void WINAPI OnThreadEnd(void* record)
#else
void OnThreadEnd(void* record)
#endif
{
    if (record)
        GiveBack(static_cast<ThreadRecord*>(record));
}

ThreadRecord& MyRecord()
{
#ifdef _WIN32
    static const DWORD key = FlsAlloc(OnThreadEnd);
    auto* record = static_cast<ThreadRecord*>(FlsGetValue(key));
#else
    static const pthread_key_t key = []
    {
        pthread_key_t made;
        pthread_key_create(&made, OnThreadEnd);
        return made;
    }();
    auto* record = static_cast<ThreadRecord*>(pthread_getspecific(key));
#endif
    if (!record)
    {
        record = new ThreadRecord;
#ifdef _WIN32
        FlsSetValue(key, record);
#else
        pthread_setspecific(key, record);
#endif
    }
    return *record;
}
} // namespace

struct zulLockFreeQueue::Impl
{
    Queue queue;
    const u64 id = s_nextQueueId.fetch_add(1, std::memory_order_relaxed);
    std::mutex lock;
    // After the queue, so destroyed before it, as tokens must be.
    std::unordered_map<std::thread::id, Tokens> tokens;

    Tokens& Mine()
    {
        for (Slot& s : t_slots)
            if (s.id == id)
                return *s.tokens;
        // A thread new to this queue, or one whose slot was taken by others:
        // its tokens are kept per thread, so they are made once.
        Tokens* t;
        {
            std::lock_guard<std::mutex> hold(lock);
            t = &tokens[std::this_thread::get_id()];
        }
        Remember(t);
        t_slots[t_nextSlot++ % kSlots] = {id, t};
        return *t;
    }

    // Puts this queue in the thread's record, once, and drops the queues
    // gone since, so a thread that goes through many queues keeps no more
    // than it uses.
    void Remember(Tokens* t)
    {
        auto& used = MyRecord().used;
        std::lock_guard<std::mutex> live(s_liveLock);
        const auto& queues = LiveQueues();
        bool known = false;
        for (size_t i = 0; i < used.size();)
        {
            if (!queues.count(used[i].first))
            {
                used[i] = used.back();
                used.pop_back();
                continue;
            }
            known |= used[i].first == id;
            ++i;
        }
        if (!known)
            used.push_back({id, t});
    }

    void Enqueue(Tokens& t, void* item)
    {
        if (!t.producer)
            t.producer.reset(new moodycamel::ProducerToken(queue));
        queue.enqueue(*t.producer, item);
    }
};

namespace
{
void GiveBack(ThreadRecord* record)
{
    {
        std::lock_guard<std::mutex> live(s_liveLock);
        const auto& queues = LiveQueues();
        for (const auto& entry : record->used)
        {
            auto it = queues.find(entry.first);
            if (it == queues.end())
                continue;
            Tokens& t = *entry.second;
            while (t.takenFirst != t.takenEnd)
                it->second->Enqueue(t, t.taken[t.takenFirst++]);
        }
    }
    delete record;
}
} // namespace

zulLockFreeQueue::zulLockFreeQueue() : m_pImpl(new Impl)
{
    std::lock_guard<std::mutex> live(s_liveLock);
    LiveQueues()[m_pImpl->id] = m_pImpl;
}

zulLockFreeQueue::~zulLockFreeQueue()
{
    {
        std::lock_guard<std::mutex> live(s_liveLock);
        LiveQueues().erase(m_pImpl->id);
    }
    delete m_pImpl;
}

void zulLockFreeQueue::Enqueue(void* item)
{
    m_pImpl->Enqueue(m_pImpl->Mine(), item);
}

bool zulLockFreeQueue::TryDequeue(void*& item)
{
    Tokens& t = m_pImpl->Mine();
    if (t.takenFirst == t.takenEnd)
    {
        if (!t.consumer)
            t.consumer.reset(new moodycamel::ConsumerToken(m_pImpl->queue));
        t.takenFirst = 0;
        t.takenEnd = unsigned(m_pImpl->queue.try_dequeue_bulk(*t.consumer, t.taken, kTakenAtOnce));
        if (t.takenEnd == 0)
            return false;
    }
    item = t.taken[t.takenFirst++];
    return true;
}

bool zulLockFreeQueue::TryDequeueAny(void*& item)
{
    if (TryDequeue(item))
        return true;
    std::lock_guard<std::mutex> hold(m_pImpl->lock);
    for (auto& entry : m_pImpl->tokens)
    {
        Tokens& t = entry.second;
        if (t.takenFirst != t.takenEnd)
        {
            item = t.taken[t.takenFirst++];
            return true;
        }
    }
    return false;
}
