// Palette rotations, colour cycles and fades advanced by a fake clock.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "source/libraries/2d/gfxcolour.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/palette/palette.h"

namespace
{
// The tests feed made-up times to palette_advance_effects, or step one slot directly, and read the
// outcome from gfx_palette. SetUp loads a grey ramp in which each entry's red equals its index, so
// a colour's value tells which entry it came from. The effect slots, counters, time and carry are
// globals shared by the tests, so SetUp starts them afresh. Tests that build their own effect
// first empty the slots, or the start-up rotations would move colours too.
class PaletteEffects : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gfx_tables_init();
        u8 rgb[768];
        for (int i = 0; i < 256; i++)
            rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = (u8)i;
        palette_set_entries(0, 256, rgb);
        palette_init_effects();
        // With the last time and the carry at 0, an advance to tick * 4 is exactly that many ticks
        // from the start.
        pal_effect_last_time = 0;
        pal_effect_carry = 0;
    }
    void TearDown() override { palette_shutdown_effects(); }

    static u8 Red(int entry) { return gfx_palette[3 * entry]; }
    // Frees every slot so a test can install its own effects.
    static void ClearSlots()
    {
        for (int k = 0; k < PAL_EFFECT_SLOTS; k++)
            palette_remove_effect(k);
    }
};
} // namespace

TEST_F(PaletteEffects, StartUpInstallsSixRotations)
{
    EXPECT_EQ(pal_active_count, 6);
    // Four time units make one effect tick, hence the multiples of 4 passed to the advances in
    // other tests.
    EXPECT_EQ(pal_effect_rate, 4);
    EXPECT_EQ(pal_effects[3].first, 21);
    EXPECT_EQ(pal_effects[3].count, 3);
    EXPECT_EQ(pal_effects[3].period, 125);
    EXPECT_EQ(pal_effects[6].active, 0);
}

TEST_F(PaletteEffects, RotationStepsAfterItsPeriodAndWrapsItsRange)
{
    // Period 80, one tick per advance: the first step at the 81st tick,
    // then one every 80 ticks.
    PalEffect& e = pal_effects[0];
    e.step_mode = 1;
    int steps = 0, first_step = -1, second_step = -1;
    u8 before = Red(3);
    // 170 ticks cover the steps at 81 and 161 and stop short of a third at 241.
    for (int tick = 1; tick <= 170; tick++)
    {
        palette_advance_effects(tick * 4);
        if (Red(3) != before)
        {
            steps++;
            if (first_step < 0)
                first_step = tick;
            else if (second_step < 0)
                second_step = tick;
            before = Red(3);
        }
    }
    EXPECT_EQ(first_step, 81);
    EXPECT_EQ(second_step, 161);
    // Two single steps over 3..7: entry 3 holds the old colour of entry 5,
    // entry 7 the old colour of entry 4.
    EXPECT_EQ(Red(3), 5);
    // Colours move down one entry a step and the lowest wraps to the top: 3 4 5 6 7 becomes 4 5 6
    // 7 3, then 5 6 7 3 4.
    EXPECT_EQ(Red(6), 3);
    EXPECT_EQ(Red(7), 4);
}

TEST_F(PaletteEffects, TimeThatDoesNotAdvanceChangesNothingButTheTime)
{
    u8 copy[768];
    std::memcpy(copy, gfx_palette, 768);
    palette_advance_effects(100000);
    // Copied after the jump to 100000, because that advance may itself rotate colours.
    std::memcpy(copy, gfx_palette, 768);
    palette_advance_effects(100000);
    // The time runs backwards here: no effect steps, but the stored time follows, so a later
    // advance is measured from 50.
    palette_advance_effects(50);
    EXPECT_EQ(pal_effect_last_time, 50);
    EXPECT_EQ(std::memcmp(copy, gfx_palette, 768), 0);
}

TEST_F(PaletteEffects, ColourCycleWrapsAtItsCount)
{
    ClearSlots();
    // The effect keeps a pointer to these colours and is still installed when TearDown runs, so
    // they must outlive the test body.
    static const u8 colours[3][3] = {{10, 0, 0}, {20, 0, 0}, {30, 0, 0}};
    PalEffect& e = pal_effects[2];
    e = PalEffect{};
    e.active = 1;
    e.kind = PAL_EFFECT_CYCLE;
    e.step_mode = 1;
    e.period = 0;
    e.first = 40;
    e.last = 0;
    e.count = 3;
    e.source = &colours[0][0];
    std::vector<int> seen;
    for (int k = 0; k < 7; k++)
    {
        palette_step_effect(2, 1);
        seen.push_back(Red(40));
    }
    // The index moves before the colour is written, so the first step shows 20, the second colour,
    // and 10 first appears when the index wraps.
    EXPECT_EQ(seen, std::vector<int>({20, 30, 10, 20, 30, 10, 20}));
    EXPECT_LT(e.last, 3);

    // A count of 0 or a period of -1 must not divide by zero.
    e.count = 0;
    palette_step_effect(2, 5);
    e.count = 3;
    e.period = -1;
    e.step_mode = 0;
    palette_step_effect(2, 5);
    // An index of 3 or more would read past the three colours.
    EXPECT_LT(e.last, 3);
}

TEST_F(PaletteEffects, FadeReachesItsTargetAndFreesItsSlot)
{
    ClearSlots();
    static u8 from[768], to[768];
    for (int i = 0; i < 768; i++)
    {
        // The start colours equal the ramp from SetUp, and the target is that ramp reversed.
        from[i] = (u8)(i / 3);
        to[i] = (u8)(255 - i / 3);
    }
    PalEffect& e = pal_effects[1];
    e = PalEffect{};
    e.active = 1;
    e.kind = PAL_EFFECT_FADE;
    e.step_mode = 1;
    e.period = 3;
    e.total = 30;
    e.progress = -1;
    e.first = 0;
    e.last = 255;
    e.count = 256;
    e.source = from;
    e.target = to;
    // The effect is written straight into its slot, so both counters are raised by hand. The end
    // of the fade must bring pal_fade_count back to 0.
    pal_active_count++;
    pal_fade_count++;
    palette_setup_fade(0, 255, from, to, 30);
    int advances = 0;
    u8 mid = 0;
    while (e.active && advances < 1000)
    {
        palette_advance_effects(4 * ++advances);
        // Entry 0 fades from 0 to 255, so at 15 of 30 it should be near 127.
        if (e.progress == 15)
            mid = Red(0);
    }
    EXPECT_EQ(e.active, 0);
    EXPECT_EQ(pal_fade_count, 0);
    EXPECT_GT(mid, 100);
    EXPECT_LT(mid, 155);
    // The end must equal the target exactly, with no rounding error left over from the steps.
    EXPECT_EQ(std::memcmp(gfx_palette, to, 768), 0);
}

TEST_F(PaletteEffects, RemovingAndSettingUpEdgeCases)
{
    i16 active = pal_active_count;
    // Removal returns 0 when it frees a slot and 6 when there is nothing to free, as here or when
    // slot 0 is removed twice. A refused removal leaves the active count alone.
    EXPECT_EQ(palette_remove_effect(7), 6);
    EXPECT_EQ(pal_active_count, active);
    EXPECT_EQ(palette_remove_effect(0), 0);
    EXPECT_EQ(palette_remove_effect(0), 6);
    EXPECT_EQ(palette_remove_effect(99), 6);

    // A marker value: the range 6 to 5 is empty, so the set-up must not touch entry 5.
    pal_fade_acc[5][0] = 1234;
    u8 c[3] = {1, 2, 3};
    palette_setup_fade(6, 5, c, c, 10);
    EXPECT_EQ(pal_fade_acc[5][0], 1234);

    u8 a[3] = {10, 10, 10}, b[3] = {0, 20, 10};
    // With a duration of 0 the deltas take the largest step instead of a quotient: 10 to 0 gives
    // -0x7FFFFFFF, and 10 to 20 gives 0x7FFFFFFF.
    palette_setup_fade(5, 5, a, b, 0);
    EXPECT_EQ(pal_fade_delta[5][0], (i32)0x80000001);
    EXPECT_EQ(pal_fade_delta[5][1], 0x7FFFFFFF);
}
