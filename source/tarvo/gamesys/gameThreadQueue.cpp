#include "source/tarvo/gamesys/gameThreadQueue.h"

#include <atomic>

#include "zulEngine/source/common/lockFreeList.h"

u32 hotkey_context = 0;
u8 paused = 0;

namespace
{
struct CallNode
{
    std::atomic<CallNode*> next{nullptr};
    GameThreadCall call{};
};

// A list with one empty node in front of the queued calls: producers
// exchange the tail, the one consumer owns the head.
class GameThreadQueue
{
public:
    GameThreadQueue()
    {
        CallNode* dummy = m_pool.Get();
        m_pHead = dummy;
        m_tail.store(dummy, std::memory_order_relaxed);
    }

    // At exit the remaining nodes go back to the spare queue, which is then
    // freed with the check that nothing is left in use.
    ~GameThreadQueue()
    {
        CallNode* node = m_pHead;
        while (node)
        {
            CallNode* next = node->next.load(std::memory_order_acquire);
            node->next.store(nullptr, std::memory_order_relaxed);
            m_pool.Release(node);
            node = next;
        }
        m_pool.FreePool();
    }

    void Post(const GameThreadCall& call)
    {
        CallNode* node = m_pool.Get();
        node->next.store(nullptr, std::memory_order_relaxed);
        node->call = call;
        CallNode* prev = m_tail.exchange(node, std::memory_order_acq_rel);
        prev->next.store(node, std::memory_order_release);
    }

    bool Take(GameThreadCall& out)
    {
        CallNode* next = m_pHead->next.load(std::memory_order_acquire);
        if (!next)
            return false;
        out = next->call;
        next->call = GameThreadCall{};
        CallNode* old = m_pHead;
        m_pHead = next;
        old->next.store(nullptr, std::memory_order_relaxed);
        m_pool.Release(old);
        return true;
    }

    // The empty front node counts as in use while the queue lives.
    i32 InUse() const { return m_pool.UsedCount() - 1; }
    i32 Spare() const { return m_pool.FreeCount(); }

private:
    CallNode* m_pHead;
    std::atomic<CallNode*> m_tail;
    zulLockFreeList<CallNode> m_pool;
};

GameThreadQueue s_queue;
} // namespace

void post_to_game_thread(HotkeyFunc function, u16 a, u64 b, i32 context_mask, u8 run_while_paused)
{
    s_queue.Post({function, a, b, context_mask, run_while_paused});
}

void run_posted_calls()
{
    GameThreadCall call;
    while (s_queue.Take(call))
    {
        if ((call.context_mask & (i32)hotkey_context) == 0)
            continue;
        if (paused && !call.run_while_paused)
            continue;
        if (call.function)
            call.function(call.a, nullptr, call.b);
    }
}

i32 posted_calls_in_use()
{
    return s_queue.InUse();
}

i32 posted_calls_spare()
{
    return s_queue.Spare();
}
