// The level command's elevator table and its fallbacks.
#include <gtest/gtest.h>

#include "source/tarvo/gamesys/classicCommandTables.h"

TEST(LevelCommand, ElevatorTilesAndFallbacks)
{
    // Level 6 shows both fallbacks: elevator 5 has its own tile (13, 16), while 9 and -3 both give
    // (37, 57). Levels 0 and 13 are accepted and -1 and 14 refused, which pins both ends of the
    // level range.
    struct Case
    {
        i32 level, elevator;
        bool ok;
        i32 x, y;
    } cases[] = {
        {6, 5, true, 13, 16},  {6, 9, true, 37, 57}, // above 5: elevator 0
        {4, 1, true, 26, 27},                        // empty: entry 0
        {6, -3, true, 37, 57},                       // negative: elevator 0
        {0, 0, true, 30, 18},  {13, 0, true, 32, 40}, {3, 2, true, 32, 34},
        {14, 0, false, 0, 0},  {-1, 0, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        i32 x = 0, y = 0;
        EXPECT_EQ(level_elevator_tile(c.level, c.elevator, &x, &y), c.ok) << c.level << "/" << c.elevator;
        // A refused level is judged by its return value alone; the zeros in its row are fillers.
        if (c.ok)
        {
            EXPECT_EQ(x, c.x) << c.level << "/" << c.elevator;
            EXPECT_EQ(y, c.y) << c.level << "/" << c.elevator;
        }
    }
    EXPECT_STREQ(level_command_usage, "level <number> [elevator]\n");
}
