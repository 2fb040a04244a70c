// Tables behind the classic console commands.
#include "source/tarvo/gamesys/classicCommandTables.h"

const char level_command_usage[] = "level <number> [elevator]\n";

namespace
{
struct ElevatorEntry
{
    i32 x, y;
    i32 unused; // stored with the table, never read by the command
};

// An entry with x or y 0 is empty.
const ElevatorEntry kElevators[ELEVATOR_LEVELS][ELEVATORS_PER_LEVEL] = {
    {{30, 18, 0}},
    {{15, 37, 0}},
    {{33, 17, 0}, {15, 40, 0}},
    {{36, 38, 0}, {37, 25, 0}, {32, 34, 0}},
    {{26, 27, 0}},
    {{41, 41, 0}, {31, 28, 0}},
    {{37, 57, 0}, {37, 48, 0}, {42, 42, 0}, {59, 45, 0}, {38, 13, 0}, {13, 16, 0}},
    {{26, 34, 0}, {29, 8, 0}},
    {{22, 60, 0}, {24, 36, 0}},
    {{35, 42, 0}},
    {{10, 28, 0}},
    {{32, 22, 0}},
    {{24, 34, 0}},
    {{32, 40, 0}},
};

bool Filled(const ElevatorEntry& e)
{
    return e.x != 0 && e.y != 0;
}
} // namespace

bool level_elevator_tile(i32 level, i32 elevator, i32* x, i32* y)
{
    if (level < 0 || level >= ELEVATOR_LEVELS)
        return false;
    if (elevator < 0 || elevator >= ELEVATORS_PER_LEVEL)
        elevator = 0;
    const ElevatorEntry* e = &kElevators[level][elevator];
    if (!Filled(*e))
        e = &kElevators[level][0];
    *x = Filled(*e) ? e->x : ELEVATOR_NO_TILE;
    *y = Filled(*e) ? e->y : ELEVATOR_NO_TILE;
    return true;
}
