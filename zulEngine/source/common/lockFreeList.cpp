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

// A thread's producer and consumer tokens for one queue. The queue owns them;
// the thread keeps a few in slots of its own so that an operation finds them
// without a lock.
struct Tokens
{
    std::unique_ptr<moodycamel::ProducerToken> producer;
    std::unique_ptr<moodycamel::ConsumerToken> consumer;
};

struct Slot
{
    u64 id;
    Tokens* tokens;
};
constexpr int kSlots = 8;
thread_local Slot t_slots[kSlots];
thread_local unsigned t_nextSlot;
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
        t_slots[t_nextSlot++ % kSlots] = {id, t};
        return *t;
    }
};

zulLockFreeQueue::zulLockFreeQueue() : m_pImpl(new Impl) {}

zulLockFreeQueue::~zulLockFreeQueue()
{
    delete m_pImpl;
}

void zulLockFreeQueue::Enqueue(void* item)
{
    Tokens& t = m_pImpl->Mine();
    if (!t.producer)
        t.producer.reset(new moodycamel::ProducerToken(m_pImpl->queue));
    m_pImpl->queue.enqueue(*t.producer, item);
}

bool zulLockFreeQueue::TryDequeue(void*& item)
{
    Tokens& t = m_pImpl->Mine();
    if (!t.consumer)
        t.consumer.reset(new moodycamel::ConsumerToken(m_pImpl->queue));
    return m_pImpl->queue.try_dequeue(*t.consumer, item);
}
