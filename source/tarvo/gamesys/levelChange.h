// The level change: the player's carried items leave the old level, the old
// level is written to its archive, the new one read, and the items made
// again in it with new ids. Levels 10 and 14 and above are cyberspace.
// The physics catch-up: a real-space level that was
// away for a while is advanced by the physics steps of that time when it is
// entered again, with the part of a step left over kept for the next change.
//
// Usage:
//   change_level(2);   // 1 only when cyberspace was entered from real space
//   i32 steps = level_catch_up_steps(game_time, level_left_at, &level_catch_up_remainder);
//   for (i32 k = 0; k < steps; k++) phys_run_step(&dt);
#pragma once
#include "zulEngine/source/common/ztypes.h"

enum : i32
{
    // Game time runs at 280 units per second.
    LEVEL_TIME_PER_SECOND = 280,
    // The longest time a level is caught up by; a longer absence changes
    // nothing more that a player could see, and stepping it would freeze
    // the game.
    LEVEL_CATCH_UP_MAX_SECONDS = 300,
};

// The kept part of a physics step (16.16 seconds) between level changes.
extern i64 level_catch_up_remainder;

// Whole physics steps for a level left at game time `leftAt` and entered at
// `now` (whole seconds of the absence, at most 300, plus *remainder); the
// part of a step left over goes back into *remainder. A level left "in the
// future" (a clock reset) gets no steps.
i32 level_catch_up_steps(u32 now, u32 leftAt, i64* remainder);

// Entries of the carry buffer: the general items.
enum : i32
{
    CARRIED_ITEMS = 14,
};

inline bool level_is_cyberspace(i32 level)
{
    return level == 10 || level >= 14;
}

// Changes the current level to `level`; 1 when the change entered cyberspace
// from real space, else 0. A level that cannot be written or read is a
// critical error.
i32 change_level(i32 level);
