#include "zulEngine/source/common/lockFreeList.h"

#include <concurrentqueue/concurrentqueue.h>

#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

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

struct ThreadEnd
{
    bool armed = false;
    ~ThreadEnd();
};
thread_local ThreadEnd t_threadEnd;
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
        t_threadEnd.armed = true;
        Tokens* t;
        {
            std::lock_guard<std::mutex> hold(lock);
            t = &tokens[std::this_thread::get_id()];
        }
        t_slots[t_nextSlot++ % kSlots] = {id, t};
        return *t;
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
ThreadEnd::~ThreadEnd()
{
    if (!armed)
        return;
    const std::thread::id me = std::this_thread::get_id();
    std::lock_guard<std::mutex> live(s_liveLock);
    for (auto& entry : LiveQueues())
    {
        zulLockFreeQueue::Impl& impl = *entry.second;
        Tokens* t;
        {
            std::lock_guard<std::mutex> hold(impl.lock);
            auto it = impl.tokens.find(me);
            if (it == impl.tokens.end())
                continue;
            t = &it->second;
        }
        while (t->takenFirst != t->takenEnd)
            impl.Enqueue(*t, t->taken[t->takenFirst++]);
    }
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
