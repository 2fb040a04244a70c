// Lock-free object pools and FIFO lists for passing data between threads.
//
// zulLockFreeList<T>: a pool of reusable T objects. Get hands out a free
// object (or a new one), Release takes it back; any number of threads may do
// both at once. Free objects rest in a lock-free queue, so after warm-up the
// pool allocates nothing but for the few another thread took and holds for
// its next Gets. FreePool deletes the free objects; every object must have
// been returned by then.
//
// zulLockFreeFifo<T>: a first-in first-out list of payloads whose nodes come
// from such a pool. Any thread may Push; exactly one thread Pops.
//
// Usage:
//   static zulLockFreeList<cParser> s_parsers;
//   cParser* p = s_parsers.Get(); ...; s_parsers.Release(p);
//
//   zulLockFreeFifo<Block> fifo;            // producer: fifo.Push(block);
//   Block b; while (fifo.Pop(b)) Use(b);    // the one consumer
#pragma once
#include <atomic>

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/common/ztypes.h"

// An atomically counted 32-bit value.
class zulAtomicCounter
{
public:
    i32 Get() const { return m_value.load(std::memory_order_acquire); }
    i32 Increment() { return m_value.fetch_add(1, std::memory_order_acq_rel) + 1; }
    i32 Decrement() { return m_value.fetch_sub(1, std::memory_order_acq_rel) - 1; }

private:
    std::atomic<i32> m_value{0};
};

// Untyped lock-free multi-producer multi-consumer queue of pointers; keeps the
// queue implementation out of the headers that include this one.
class zulLockFreeQueue
{
public:
    zulLockFreeQueue();
    ~zulLockFreeQueue();
    zulLockFreeQueue(const zulLockFreeQueue&) = delete;
    zulLockFreeQueue& operator=(const zulLockFreeQueue&) = delete;

    // Through the calling thread's own producer slot.
    void Enqueue(void* item);
    // Takes several items at once and hands them out before taking more, so
    // other threads miss those meanwhile; a thread that ends gives back what
    // it still holds. Each producer's items come out in its order.
    bool TryDequeue(void*& item);
    // For a queue no other thread uses at the time (a pool being freed): also
    // takes what other threads still hold of their last take.
    bool TryDequeueAny(void*& item);

    struct Impl;

private:
    Impl* m_pImpl;
};

template <class T> class zulLockFreeList
{
public:
    zulLockFreeList() = default;
    ~zulLockFreeList() { FreePool(); }
    zulLockFreeList(const zulLockFreeList&) = delete;
    zulLockFreeList& operator=(const zulLockFreeList&) = delete;

    T* Get()
    {
        m_nUsed.Increment();
        void* item = nullptr;
        if (m_queue.TryDequeue(item))
        {
            m_nFree.Decrement();
            return static_cast<T*>(item);
        }
        return new T();
    }

    void Release(T* object)
    {
        m_nUsed.Decrement();
        m_queue.Enqueue(object);
        m_nFree.Increment();
    }

    void FreePool()
    {
        zulAssert(m_nUsed.Get() == 0);
        void* item = nullptr;
        while (m_queue.TryDequeueAny(item))
        {
            delete static_cast<T*>(item);
            m_nFree.Decrement();
        }
        zulAssert(m_nFree.Get() == 0);
    }

    i32 UsedCount() const { return m_nUsed.Get(); }
    i32 FreeCount() const { return m_nFree.Get(); }

private:
    zulLockFreeQueue m_queue;
    zulAtomicCounter m_nUsed;
    zulAtomicCounter m_nFree;
};

template <class T> class zulLockFreeFifo
{
public:
    struct Node
    {
        std::atomic<Node*> next{nullptr};
        T payload{};
    };

    zulLockFreeFifo()
    {
        Node* dummy = m_pool.Get();
        m_pHead = dummy;
        m_tail.store(dummy, std::memory_order_relaxed);
    }
    // Walks the remaining nodes, dropping their payloads (and whatever shared
    // data they hold), and returns them to the pool before freeing it.
    ~zulLockFreeFifo()
    {
        Node* node = m_pHead;
        while (node)
        {
            Node* next = node->next.load(std::memory_order_acquire);
            node->payload = T();
            node->next.store(nullptr, std::memory_order_relaxed);
            m_pool.Release(node);
            node = next;
        }
        m_pool.FreePool();
    }
    zulLockFreeFifo(const zulLockFreeFifo&) = delete;
    zulLockFreeFifo& operator=(const zulLockFreeFifo&) = delete;

    void Push(const T& payload)
    {
        Node* node = m_pool.Get();
        node->payload = payload;
        node->next.store(nullptr, std::memory_order_relaxed);
        Node* prev = m_tail.exchange(node, std::memory_order_acq_rel);
        prev->next.store(node, std::memory_order_release);
    }

    // The consumer: copies the oldest payload out; false when none is ready.
    // The successor becomes the new head (its payload cleared) and the old
    // head goes back to the pool.
    bool Pop(T& out)
    {
        Node* next = m_pHead->next.load(std::memory_order_acquire);
        if (!next)
            return false;
        out = next->payload;
        next->payload = T();
        Node* old = m_pHead;
        m_pHead = next;
        old->next.store(nullptr, std::memory_order_relaxed);
        m_pool.Release(old);
        return true;
    }

    bool IsEmpty() const { return m_pHead->next.load(std::memory_order_acquire) == nullptr; }

    // Nodes holding payloads not yet popped (the empty front node aside) and
    // spare nodes resting in the pool; a node being pushed counts at once.
    i32 QueuedCount() const { return m_pool.UsedCount() - 1; }
    i32 SpareCount() const { return m_pool.FreeCount(); }

private:
    Node* m_pHead;
    std::atomic<Node*> m_tail;
    zulLockFreeList<Node> m_pool;
};
