/*
 * Checks what a hit on the player does: scaling by difficulty, absorption by the shield, the loss
 * of hit points or cyberspace integrity, the flash on the view and the start of death. A test
 * writes player_state and related globals, sends a hit through take_player_damage and reads the
 * same globals back; the last test enters by damage_object instead. A hit leaves state behind that
 * changes the next one, above all a running death sequence, so the fixture resets that state
 * before each test.
 */
#include <cstring>

#include "mapFixture.h"
#include "objectTestSupport.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/gamesys/hotkeys.h"
#include "source/tarvo/gamesys/viewMouse.h"
#include "source/tarvo/sound/audiolog.h"
#include "source/tarvo/sound/soundSettings.h"
#include "source/tarvo/objects/damage.h"
#include "source/tarvo/objects/playerDamage.h"
#include "source/tarvo/objects/viewEffects.h"

namespace
{
// Puts the globals that a hit reads or writes into a known state. Difficulty is not among them, so
// each test sets the entry it depends on.
class PlayerDamage : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        MakeRoom(1, 1, 10, 10);
        view_sequence_state = 0;
        view_effects = {};
        render_extra_flags = 0;
        shield_absorb_shown = 0;
        player_invulnerable = 0;
        // The share the shield absorbs varies from hit to hit; a fixed seed keeps the runs
        // repeatable.
        crt_srand(7);
        player_state.hit_points = 200;
        player_state.cyber_integrity = 200;
    }
    void TearDown() override
    {
        // Both are globals that would change how hits work in whatever test runs next.
        view_sequence_state = 0;
        level_map.cyberspace = 0;
        WorldTest::TearDown();
    }
};

TEST_F(PlayerDamage, DifficultyScalesTheDamage)
{
    // Of 40 damage, difficulty 0 lets through a quarter (10, leaving 190), 1 lets through half
    // (20), and 2 and 3 all of it. A quarter of 1 rounds down to 0, so the last row loses nothing.
    struct Case
    {
        u8 difficulty;
        i32 damage, left;
    } cases[] = {{0, 40, 190}, {1, 40, 180}, {2, 40, 160}, {3, 40, 160}, {0, 1, 200}};
    for (const Case& c : cases)
    {
        player_state.hit_points = 200;
        player_state.difficulty[0] = c.difficulty;
        EXPECT_FALSE(take_player_damage(c.damage, 0, 0));
        EXPECT_EQ(player_state.hit_points, c.left) << (int)c.difficulty << " " << c.damage;
    }
    // Flag bit 0 and the kinds 4 and 8 skip the scaling.
    player_state.hit_points = 200;
    // The last case left the difficulty at 0, where a scaled 40 would cost only 10. Losing the
    // full 40 shows that scaling was skipped.
    take_player_damage(40, 0, 1);
    EXPECT_EQ(player_state.hit_points, 160);
    take_player_damage(40, 4, 0);
    EXPECT_EQ(player_state.hit_points, 120);
    EXPECT_EQ(view_effects.colour_base, 89);
}

TEST_F(PlayerDamage, ShieldAbsorbsBelowItsThresholdAndAboutItsPercentAbove)
{
    player_state.difficulty[0] = 2;
    player_state.shield_absorb = 50;
    player_state.shield_threshold = 10;
    // 8 is below the threshold of 10, so the whole hit is absorbed and 100 percent is shown.
    take_player_damage(8, 0, 0);
    EXPECT_EQ(player_state.hit_points, 200);
    EXPECT_EQ(shield_absorb_shown, 100);
    for (i32 i = 0; i < 20; ++i)
    {
        player_state.hit_points = 200;
        take_player_damage(20, 0, 0);
        EXPECT_GE(shield_absorb_shown, 42);
        EXPECT_LE(shield_absorb_shown, 58);
        // The absorbed part is rounded down: with 42 shown, 42 * 20 / 100 gives 8, so 12 get
        // through and 188 is left.
        EXPECT_EQ(player_state.hit_points, 200 - (20 - shield_absorb_shown * 20 / 100));
    }
    // A big hit is absorbed up to a byte's worth, never wrapped to less.
    player_state.shield_absorb = 100;
    player_state.hit_points = 255;
    player_state.difficulty[0] = 3;
    take_player_damage(600, 0, 1); // flag bit 0: no shield, no scaling
    EXPECT_EQ(player_state.hit_points, 0);
    // The hit of 600 was deadly and started the death sequence, during which hits are ignored.
    // Without this reset the next hit would do nothing.
    view_sequence_state = 0;
    player_state.hit_points = 255;
    take_player_damage(300, 0, 0);
    // Absorption stops at 255, so 45 of the 300 get through and 210 is left.
    EXPECT_EQ(player_state.hit_points, 255 - (300 - 255));
    // A hit scaled to nothing still shows the shield at difficulty 0.
    player_state.difficulty[0] = 0;
    shield_absorb_shown = 0;
    take_player_damage(1, 0, 0);
    EXPECT_EQ(shield_absorb_shown, 100);
}

TEST_F(PlayerDamage, DeathStartsTheSequenceAndLaterHitsDoNothing)
{
    player_state.difficulty[0] = 3;
    player_state.hit_points = 30;
    EXPECT_TRUE(take_player_damage(30, 0, 0));
    EXPECT_EQ(player_state.hit_points, 0);
    EXPECT_EQ(view_sequence_state, VIEW_SEQUENCE_DEATH);
    EXPECT_EQ(player_state.stat_counters[4], 1u);
    EXPECT_GE(view_effects.strength, 100);
    // With the sequence cleared, the 0 hit points alone must make the next hit return false. The
    // hit after that swaps the two conditions: 50 points left, but the sequence running.
    view_sequence_state = 0;
    EXPECT_FALSE(take_player_damage(30, 0, 0)); // already at 0
    player_state.hit_points = 50;
    view_sequence_state = VIEW_SEQUENCE_DEATH;
    EXPECT_FALSE(take_player_damage(30, 0, 0));
    EXPECT_EQ(player_state.hit_points, 50);
}

// Death lets go of everything the living player had going: the held
// object drops where the player stands, the pointer is free, the walk and
// the kept body state end, the audio log stops.
TEST_F(PlayerDamage, DeathDropsTheHeldObjectAndStopsTheWalkAndTheLog)
{
    // The held object drops at the position of this object, so it has to exist and be placed
    // before the death. At 256 steps a tile, 0x480 and 0x580 are the middle of tile 4, 5.
    const ObjID p = create_object(0x0E0006);
    player_state.player_obj = (u16)p;
    Place(p, 0x480, 0x580);
    const ObjID held = create_object(0x080000);
    put_object_on_cursor(held);
    ASSERT_EQ(object_on_cursor, held);
    right_button_held = right_button_down = fire_cursor_pushed = 1;
    player_state.move_state[1] = 70; // walking forward
    latest_controls[MC_FORWARD] = 70;
    mouse_controls[MC_TURN] = 20;
    player_state.respawn_records[0] = 0x123456;
    audiolog_setting.SetInt(1);
    audiolog_index = 3;

    player_state.difficulty[0] = 3;
    player_state.hit_points = 10;
    ASSERT_TRUE(take_player_damage(50, 0, 0));

    EXPECT_EQ(object_on_cursor, 0);
    EXPECT_EQ(object_cursor_mode, 0);
    EXPECT_EQ(objs[held].loc.x, 0x480);
    EXPECT_EQ(objs[held].loc.y, 0x580);
    EXPECT_EQ(right_button_held + right_button_down + fire_cursor_pushed, 0);
    for (i32 i = 0; i < MC_COUNT; ++i)
    {
        EXPECT_EQ(player_state.move_state[i], 0) << i;
        EXPECT_EQ(latest_controls[i], 0) << i;
        EXPECT_EQ(mouse_controls[i], 0) << i;
    }
    for (u32 w : player_state.respawn_records)
        EXPECT_EQ(w, 0u);
    EXPECT_EQ(audiolog_index, -1);
    EXPECT_EQ(view_sequence_state, VIEW_SEQUENCE_DEATH);
}

TEST_F(PlayerDamage, LethalDamageInCyberspaceFlipsBetweenOneAndZero)
{
    level_map.cyberspace = 1;
    // Entry 3 of the difficulty governs hits in cyberspace: at 3 a hit of 100 hurts, at 0 it takes
    // nothing. From 40 the deadly hit stops at 1 and returns false; from 1 the next one reaches 0.
    player_state.difficulty[3] = 3;
    player_state.cyber_integrity = 40;
    EXPECT_FALSE(take_player_damage(100, 0, 0));
    EXPECT_EQ(player_state.cyber_integrity, 1);
    take_player_damage(100, 0, 0);
    EXPECT_EQ(player_state.cyber_integrity, 0);
    EXPECT_EQ(player_state.hit_points, 200);
    player_state.difficulty[3] = 0;
    player_state.cyber_integrity = 40;
    take_player_damage(100, 0, 0);
    EXPECT_EQ(player_state.cyber_integrity, 40);
}

// A crawler's bite (12 at full combat level) flashes in the hit colours
// (51 on) as strongly as it hurts against what is left, and the static
// wears off a quarter a drawing until it is too weak to show.
TEST_F(PlayerDamage, ABiteFlashesByWhatItTookOfTheHealthLeft)
{
    struct Case
    {
        u8 hit_points;
        i32 strength, frames;
    } cases[] = {{200, 18, 2}, {60, 64, 3}, {20, 255, 3}};
    for (const Case& c : cases)
    {
        // Cleared for each case so that static left over from the previous one does not count
        // towards this one.
        view_effects = {};
        render_extra_flags = 0;
        player_state.hit_points = c.hit_points;
        player_state.difficulty[0] = 2;
        EXPECT_FALSE(take_player_damage(12, 0, 0));
        EXPECT_EQ(player_state.hit_points, c.hit_points - 12);
        EXPECT_EQ(view_effects.strength, c.strength) << (int)c.hit_points;
        EXPECT_EQ(view_effects.colour_base, 51);
        i32 frames = 0, lit = 0;
        u8 canvas[64 * 32];
        // The limit of 10 ends the loop if the static never wears off; the longest case needs 3
        // drawings.
        while ((render_extra_flags & VIEW_EFFECT_MASK) == VIEW_EFFECT_STATIC && frames < 10)
        {
            // Blanked before each drawing, so a nonzero byte was painted by this drawing and must
            // be one of the eight colours from 51 to 58.
            std::memset(canvas, 0, sizeof canvas);
            paint_view_effect(canvas, 64, 32);
            ++frames;
            for (u8 p : canvas)
            {
                EXPECT_TRUE(p == 0 || (p >= 51 && p <= 58)) << (int)p;
                lit += p != 0;
            }
        }
        EXPECT_EQ(frames, c.frames) << (int)c.hit_points;
        EXPECT_GT(lit, 0) << (int)c.hit_points;
    }
}

TEST_F(PlayerDamage, AttacksOnThePlayerGoThroughTheIntake)
{
    const ObjID p = create_object(0x0E0006);
    player_state.player_obj = (u16)p;
    // The object has hit points of its own, but the loss is expected in player_state, where 50
    // against 10 ends at 0.
    objs[p].hit_points = 1;
    player_state.difficulty[0] = 3;
    player_state.hit_points = 10;
    EXPECT_TRUE(damage_object(p, 50, 0x01, 0));
    EXPECT_EQ(player_state.hit_points, 0);
}
} // namespace
