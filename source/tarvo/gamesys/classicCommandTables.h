// Tables behind the classic console commands. The `level` command moves the
// player to an elevator of a level: six elevator tiles per level 0 to 13,
// picked by number, with fallbacks for an empty or out-of-range entry.
//
// Usage:
//   i32 x, y;
//   if (!level_elevator_tile(level, elevator, &x, &y)) print(level_command_usage);
#pragma once
#include "zulEngine/source/common/ztypes.h"

enum : i32
{
    ELEVATOR_LEVELS = 14,
    ELEVATORS_PER_LEVEL = 6,
    // Both tile coordinates when a level has no elevator at all: values of
    // 0x4000 or more leave the player's coordinate where it is.
    ELEVATOR_NO_TILE = 0xF000,
};

extern const char level_command_usage[];

// The tile of elevator `elevator` on `level`: an elevator above 5 or below 0
// counts as 0, an empty entry falls back to entry 0, and an empty entry 0
// gives ELEVATOR_NO_TILE for both. False for a level outside 0 to 13.
bool level_elevator_tile(i32 level, i32 elevator, i32* x, i32* y);
