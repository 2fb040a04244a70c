#include "zulEngine/source/common/lockFreeList.h"

#include <concurrentqueue/concurrentqueue.h>

struct zulLockFreeQueue::Impl
{
    moodycamel::ConcurrentQueue<void*> queue;
};

zulLockFreeQueue::zulLockFreeQueue() : m_pImpl(new Impl) {}

zulLockFreeQueue::~zulLockFreeQueue()
{
    delete m_pImpl;
}

void zulLockFreeQueue::Enqueue(void* item)
{
    m_pImpl->queue.enqueue(item);
}

bool zulLockFreeQueue::TryDequeue(void*& item)
{
    return m_pImpl->queue.try_dequeue(item);
}
