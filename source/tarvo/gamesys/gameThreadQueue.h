// The game-thread command queue: console commands and hot keys run on the
// main thread, but the classic game state belongs to the game thread, so they
// post a call here instead of calling the classic code. The game loop's Tick
// drains the queue once per tic, before the classic tick; each call runs
// there at most once, in posting order, unless the current mode's hot-key
// context or the pause state filters it out (a filtered call is dropped).
//
// Usage (any thread):
//   post_to_game_thread(&hotkey_toggle_time, 0, 0, HOTKEY_CONTEXT_GAME, 0);
// Game thread, once per tic: run_posted_calls();
#pragma once
#include "zulEngine/source/common/ztypes.h"

// Every hot-key function and posted call has this form: a u16 argument, a
// second argument that carries nothing and a 64-bit one. The result is
// ignored by the queue.
typedef bool (*HotkeyFunc)(u16 a, void* unused, u64 b);

// Context masks of the modes (hotkey_context).
#define HOTKEY_CONTEXT_GAME 0x1
#define HOTKEY_CONTEXT_FRONT_END 0x8
#define HOTKEY_CONTEXT_AUTOMAP 0x40

struct GameThreadCall
{
    HotkeyFunc function;
    u16 a;
    u64 b;
    i32 context_mask;
    u8 run_while_paused;
};

// The current mode's context mask, set by each mode's enter operation.
extern u32 hotkey_context;
// The game is paused (switched by toggle_pause).
extern u8 paused;

void post_to_game_thread(HotkeyFunc function, u16 a, u64 b, i32 context_mask, u8 run_while_paused);
// Posts a plain call that runs in every mode and while paused (the menus'
// reach into the game).
void post_plain_call_to_game_thread(void (*fn)());
// The drain: runs every call posted so far whose context matches and which
// pause does not hold back. Game thread only.
void run_posted_calls();
// Counts of queue nodes holding calls and of spare nodes; both must be zero
// once the queue has been torn down.
i32 posted_calls_in_use();
i32 posted_calls_spare();
