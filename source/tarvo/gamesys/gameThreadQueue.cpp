#include "source/tarvo/gamesys/gameThreadQueue.h"

#include <cstdint>

#include "zulEngine/source/common/lockFreeList.h"

u32 hotkey_context = 0;
u8 paused = 0;

namespace
{
// Any thread posts; the game thread alone drains. At exit the queue drops
// what is left and frees its nodes, checking that none is still out.
zulLockFreeFifo<GameThreadCall> s_queue;

// A plain call carried through the queue in its 64-bit argument.
bool RunPlainCall(u16, void*, u64 b)
{
    auto fn = reinterpret_cast<void (*)()>(static_cast<std::uintptr_t>(b));
    if (fn)
        fn();
    return false;
}
} // namespace

void post_to_game_thread(HotkeyFunc function, u16 a, u64 b, i32 context_mask, u8 run_while_paused)
{
    s_queue.Push({function, a, b, context_mask, run_while_paused});
}

void post_plain_call_to_game_thread(void (*fn)())
{
    post_to_game_thread(&RunPlainCall, 0, static_cast<u64>(reinterpret_cast<std::uintptr_t>(fn)), -1, 1);
}

void run_posted_calls()
{
    GameThreadCall call;
    while (s_queue.Pop(call))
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
    return s_queue.QueuedCount();
}

i32 posted_calls_spare()
{
    return s_queue.SpareCount();
}
