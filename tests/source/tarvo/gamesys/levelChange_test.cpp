// The physics catch-up of a level entered again: whole seconds in 16.16 over
// the physics step, the remainder carried, the absence capped at 300 s.
#include <gtest/gtest.h>

#include "source/tarvo/physics/physics.h"
#include "source/tarvo/gamesys/levelChange.h"

TEST(LevelCatchUp, StepsRemainderAndCap)
{
    struct Case
    {
        u32 now, leftAt;
        i64 remainderIn;
        i32 steps;
        i64 remainderOut;
    } cases[] = {
        {56000, 28000, 0, (100 << 16) / PHYS_STEP, (100 << 16) % PHYS_STEP}, // 100 s away
        {56000, 28000, PHYS_STEP - 922, (100 << 16) / PHYS_STEP + 1, 0},     // the kept part completes a step
        {28279, 28000, 100, 0, 100}, // under a second: only the remainder
        {28000, 56000, 500, 0, 500}, // left "later" than now
        // 655360 s away: capped at 300 s, about 10,000 steps, no overflow.
        {0xFFFFFFFFu, 0, 0, (300 << 16) / PHYS_STEP, (300 << 16) % PHYS_STEP},
        {0xFFFFFFFFu, 0, 5000, (300 << 16) / PHYS_STEP, (300 << 16) % PHYS_STEP},
    };
    for (const Case& c : cases)
    {
        i64 remainder = c.remainderIn;
        EXPECT_EQ(level_catch_up_steps(c.now, c.leftAt, &remainder), c.steps) << c.now << " " << c.leftAt;
        EXPECT_EQ(remainder, c.remainderOut) << c.now << " " << c.leftAt;
    }
    EXPECT_EQ((300 << 16) / PHYS_STEP, 10000);
}
