#include "tests/source/tarvo/gamesys/trapTestSupport.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/objectStoreHooks.h"

#include "source/tarvo/core/vdInterpolation.h"
#include "zulEngine/source/core/cvar.h"
#include "source/tarvo/gamesys/gameViewTick.h"
#include "source/tarvo/gamesys/screenEffect.h"
#include "source/tarvo/objects/viewEffects.h"
#include "source/tarvo/objects/tileWalker.h"
#include "source/tarvo/objects/viewVisibility.h"
#include "source/tarvo/objects/playerDamage.h"
#include "source/tarvo/objects/objectAnimation.h"

namespace
{
// A trigger that counts its runs in quest variable v (action 4, add 1).
std::string Counter(int v, int x = 11, int y = 11)
{
    return "trigger 1 " + std::to_string(x) + " " + std::to_string(y) + " 4 0 0 " +
           std::to_string(0x1000 | v) + " 0x10001 0 0\n";
}
u8 HighLight(i32 x, i32 y)
{
    return level_tile(x, y)->bytes[7] >> 4;
}
u8 LowLight(i32 x, i32 y)
{
    return level_tile(x, y)->bytes[7] & 0xF;
}
} // namespace

TEST_F(TrapLevelTest, PlayerStatsClampEnergyAndHealth)
{
    Build("");
    player_state.energy = 10;
    player_state.hit_points = 250;
    player_state.fatigue = 100;
    // Full damage: the hardest combat level, no shield.
    player_state.difficulty[0] = 3;
    total_player_damage = 0;
    // Hurt 3 is one point of damage; then 20 healed, up to 255.
    trap_action_table[TRAP_PLAYER_STATS](3, 0x10000 | 20, 20, 0x10000 | 30);
    EXPECT_EQ(player_state.energy, 0); // not 246
    EXPECT_EQ(player_state.hit_points, 255);
    EXPECT_EQ(player_state.fatigue, 70);
    EXPECT_EQ(total_player_damage, 1u);
    // Seven points of damage taken as from a status (flag 1).
    player_state.energy = 250;
    player_state.difficulty[0] = 0;
    trap_action_table[TRAP_PLAYER_STATS](0, 0x05000007, 0x10000 | 20, 5);
    EXPECT_EQ(player_state.energy, 255);
    EXPECT_EQ(player_state.fatigue, 75);
    EXPECT_EQ(player_state.hit_points, 248);
    EXPECT_EQ(total_player_damage, 8u);
}

TEST_F(TrapLevelTest, SetQuestComputesVariablesAndBits)
{
    Build("");
    struct Case
    {
        i16 before;
        u32 op2;
        i16 after;
    } cases[] = {
        {5, 0x00000009, 9},   {5, 0x00010003, 8},   {5, 0x00020003, 2},
        {5, 0x00030003, 15},  {17, 0x00040005, 3},  {-17, 0x00040005, -3},
        {17, 0x00050005, 2},  {17, 0x00040000, 17}, // by zero: unchanged
        {17, 0x00050000, 17}, {17, 0x00060003, 17}, // unknown selector
        {5, 0x00011006, 12},                        // adds quest variable 6 (7)
    };
    player_state.quest_vars[6] = 7;
    for (const Case& c : cases)
    {
        player_state.quest_vars[3] = c.before;
        trap_action_table[TRAP_SET_QUEST](0x1003, c.op2, 0, 0);
        EXPECT_EQ(player_state.quest_vars[3], c.after) << std::hex << c.op2;
    }
    // A bare index is a quest bit: 1 sets, 0 clears, others toggle.
    trap_action_table[TRAP_SET_QUEST](70, 1, 0, 0);
    EXPECT_EQ(player_state.quest_bits[8] & 0x40, 0x40);
    trap_action_table[TRAP_SET_QUEST](70, 5, 0, 0);
    EXPECT_EQ(player_state.quest_bits[8] & 0x40, 0);
    // The message follows the result: op3 when set, op4 when clear.
    trap_action_table[TRAP_SET_QUEST](70, 1, 4, 0);
    trap_action_table[TRAP_SET_QUEST](70, 0, 0, 0);
    trap_action_table[TRAP_SET_QUEST](70, 0, 4, 6);
    EXPECT_EQ(rec.messages.size(), 2u);
    EXPECT_EQ(trap_message_shown, 1);
}

TEST_F(TrapLevelTest, SetQuestBit145IsTheHelpSetting)
{
    Build("");
    zulCvar* help = Cvar_Find("online_help");
    ASSERT_NE(help, nullptr);
    help->Set("1");
    trap_action_table[TRAP_SET_QUEST](145, 1, 0, 0);
    EXPECT_EQ(help->GetInt(), 0);
    EXPECT_EQ(player_state.quest_bits[145 >> 3], 0);
    help->Set(help->GetDefault());
}

TEST_F(TrapLevelTest, FireObjectsWrapsLongDelays)
{
    auto ids = Build(Counter(1) + Counter(2));
    player_state.game_time = 1000;
    // At once, and after 235 tenths: (235 * 280) mod 65536 = 264, 26 units.
    trap_action_table[TRAP_FIRE_OBJECTS]((u32)ids[0], 235u << 16 | (u32)ids[1], 0, 0);
    EXPECT_EQ(player_state.quest_vars[1], 1);
    EXPECT_EQ(player_state.quest_vars[2], 0);
    ASSERT_EQ(level_map.schedule.count, 1);
    EXPECT_EQ(level_map.schedule.storage[0].time, ((1000 + 26) >> 4) + 1);
    RunUntil(1000 + 26 + 32);
    EXPECT_EQ(player_state.quest_vars[2], 1);
}

TEST_F(TrapLevelTest, CountedDelayedTriggerRepeatsThroughTheSchedule)
{
    auto ids = Build(Counter(1) + "trigger 1 11 12 11 0 0 0 5 3 0\n");
    Trig(ids[1])->operands[0] = (u32)ids[0];
    trigger_object(ids[1]);
    RunUntil(2000);
    EXPECT_EQ(player_state.quest_vars[1], 3);
    EXPECT_EQ(Trig(ids[1])->operands[2], 0u);
    // A quest-bit gate stops it when the bit is clear.
    Trig(ids[1])->operands[2] = 0x1000 | 40;
    trigger_object(ids[1]);
    EXPECT_EQ(level_map.schedule.count, 0);
}

TEST_F(TrapLevelTest, SequenceWithoutAThirdAlternates)
{
    auto ids = Build(Counter(1) + Counter(2) + "trigger 1 11 12 12 0 0 0 0 0 0\n");
    Trig(ids[2])->operands[0] = (u32)ids[0];
    Trig(ids[2])->operands[1] = (u32)ids[1];
    for (int i = 0; i < 5; i++)
        trigger_object(ids[2]);
    EXPECT_EQ(player_state.quest_vars[1], 3);
    EXPECT_EQ(player_state.quest_vars[2], 2);
    // A position past the three fires nothing and starts over.
    Trig(ids[2])->operands[3] = 7;
    trigger_object(ids[2]);
    EXPECT_EQ(Trig(ids[2])->operands[3], 0u);
    EXPECT_EQ(player_state.quest_vars[1] + player_state.quest_vars[2], 5);
}

TEST_F(TrapLevelTest, LightRampStepsNineTimesThenFlipsDirection)
{
    // Mode 0 over the rectangle between two markers: low nibble from 0 to 8.
    auto ids = Build("object 0x070300 13 13\n"
                     "object 0x070300 14 14\n"
                     "trigger 1 11 12 7 0 0 0 1 0 0x0800\n");
    Trig(ids[2])->operands[0] = (u32)ids[1] << 16 | (u32)ids[0];
    level_tile(12, 12)->bytes[7] = 5;
    trigger_object(ids[2]);
    EXPECT_EQ(LowLight(13, 13), 0);
    std::vector<int> seen;
    for (int t = 0; t < 400 && seen.size() < 10; t += 16)
    {
        RunUntil(player_state.game_time + 16);
        if (seen.empty() || seen.back() != LowLight(14, 14))
            seen.push_back(LowLight(14, 14));
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(LowLight(12, 12), 5); // outside the rectangle
    EXPECT_EQ(Trig(ids[2])->operands[1] >> 28, 1u);
    EXPECT_EQ(level_map.schedule.count, 0);
    // A zero step word applies the final levels at once and flips back.
    Trig(ids[2])->operands[1] = 0x10000000;
    trigger_object(ids[2]);
    EXPECT_EQ(LowLight(13, 13), 0);
    EXPECT_EQ(Trig(ids[2])->operands[1] >> 28, 0u);
}

TEST_F(TrapLevelTest, LightGradientsAndBadLevels)
{
    auto ids = Build("object 0x070300 12 13\n"
                     "object 0x070300 16 13\n"
                     "trigger 1 11 12 7 0 0 0 0 0x10001 0x0F000000\n");
    Trig(ids[2])->operands[0] = (u32)ids[1] << 16 | (u32)ids[0];
    current_trap_object = ids[2];
    // Mode 1, high nibble: 0 at the first column to 15 at the last.
    EXPECT_EQ(set_tile_light_area(false, Trig(ids[2])->operands[0], 0, 1, 0x0F000000), 0);
    EXPECT_EQ(HighLight(12, 13), 0);
    EXPECT_EQ(HighLight(13, 13), 3);
    EXPECT_EQ(HighLight(16, 13), 15);
    // A level byte above 15 is refused; one column has no gradient.
    EXPECT_EQ(set_tile_light_area(true, Trig(ids[2])->operands[0], 0, 1, 0x10000000), 4);
    objs[ids[1]].loc.x = objs[ids[0]].loc.x;
    const u8 before = level_tile(12, 13)->bytes[7];
    EXPECT_EQ(set_tile_light_area(true, Trig(ids[2])->operands[0], 0, 1, 0x0F000000), 0);
    EXPECT_EQ(level_tile(12, 13)->bytes[7], before);
}

TEST_F(TrapLevelTest, MovingFloorRisesThroughTheSchedule)
{
    Build("");
    player_state.game_time = 100;
    // Floor of (15, 15) to 3; the ceiling stays (256 and above: no change).
    trap_action_table[TRAP_MOVE_FLOOR](15, 15, 0x01000003, 0);
    ASSERT_EQ(level_map.schedule.count, 1);
    RunUntil(3000);
    EXPECT_EQ(level_tile(15, 15)->floor & 0x1F, 3);
    EXPECT_EQ(level_tile(15, 15)->ceiling & 0x1F, 0);
    // Coordinates from level data stay on the map.
    trap_action_table[TRAP_MOVE_FLOOR](300, 70, 0x01000002, 0);
    RunUntil(6000);
    EXPECT_EQ(level_tile(63, 63)->floor & 0x1F, 2);
}

TEST_F(TrapLevelTest, SetTileAndSwapTexturesStayOnTheMap)
{
    auto ids = Build("object 0x070300 12 12\nobject 0x070300 13 13\n");
    trap_action_table[TRAP_SET_TILE](1000, 15, 6, 4);
    EXPECT_EQ(level_tile(63, 15)->kind, 6);
    EXPECT_EQ(level_tile(63, 15)->slope, 4);
    trap_action_table[TRAP_SET_TILE](15, 15, 0x4000, 0x4000); // keeps both
    EXPECT_EQ(level_tile(15, 15)->kind, 1);
    level_tile(12, 12)->textures = 3 << 11 | 5 << 6 | 9;
    level_tile(13, 12)->textures = 4 << 11 | 5 << 6 | 9;
    // Floor 3 -> 7, wall any -> 2, ceiling kept.
    trap_action_table[TRAP_SWAP_TEXTURES]((u32)ids[1] << 16 | (u32)ids[0], 3u << 16 | 7, 0x1000u << 16 | 2,
                                          5u << 16 | 0x1000);
    EXPECT_EQ(level_tile(12, 12)->textures, 7 << 11 | 5 << 6 | 2);
    EXPECT_EQ(level_tile(13, 12)->textures, 4 << 11 | 5 << 6 | 2);
}

// The view keeps what it needs of the tile kinds between frames: a tile a
// trap makes solid hides what lies behind it from the next frame on.
TEST_F(TrapLevelTest, ATileSetSolidHidesWhatIsBehindItAtTheNextView)
{
    Build("");
    init_render_map();
    const ViewCone cone = {14 << 16 | 0x8000, 10 << 16 | 0x8000, 0, 0x1000, 0};
    compute_view_visibility(cone, 0, 1);
    EXPECT_EQ(level_tile(14, 16)->bytes[TILE_VISIT], 0);
    trap_action_table[TRAP_SET_TILE](14, 12, 0, 0x4000);
    compute_view_visibility(cone, 0, 1);
    EXPECT_EQ(level_tile(14, 12)->bytes[TILE_VISIT], 0) << "the new wall is drawn";
    EXPECT_NE(level_tile(14, 16)->bytes[TILE_VISIT], 0);
}

TEST_F(TrapLevelTest, DestroyAndObjectData)
{
    auto ids = Build("object 0x0A0000 15 15\nobject 0x070300 12 12\n");
    trap_action_table[TRAP_DESTROY_OBJECTS]((u32)ids[1], 0, (u32)ids[0], 3);
    EXPECT_EQ(Destroyed(), (std::vector<ObjID>{ids[1], ids[0]}));
    EXPECT_EQ(rec.messages.size(), 1u);
    trap_action_table[TRAP_SET_OBJECT_DATA]((u32)ids[0], 12, 0x0102, (u32)-1);
    const Class10Record* d = (const Class10Record*)obj_class_record(ids[0]);
    EXPECT_EQ(d->w6, 12);
    EXPECT_EQ(d->b8[0], 1);
    EXPECT_EQ(d->b8[1], 2);
    EXPECT_EQ(set_object_data(0, 1, 2, 3), 0);
    EXPECT_EQ(set_object_data(500, 1, 2, 3), 6);
}

TEST_F(TrapLevelTest, CritterOrdersRespectDifficulty)
{
    auto ids = Build("object 0x0E0100 14 14\nobject 0x0E0100 18 18\n"
                     "trigger 1 14 13 21 0 0 0 0 2 4\n");
    current_trap_object = ids[2];
    Class14Record* near = (Class14Record*)obj_class_record(ids[0]);
    Class14Record* far = (Class14Record*)obj_class_record(ids[1]);
    // Radius 2 around the trap; at difficulty 0 only calm may be ordered.
    trap_action_table[TRAP_SET_CRITTER_ORDERS](0x20100, 2u << 16, 2, 4);
    EXPECT_EQ(near->b26[1], 0);
    EXPECT_EQ(near->b26[2], 4);
    EXPECT_EQ(far->b26[2], 0);
    player_state.quest_vars[15] = 2;
    // The whole map; a filter of another type changes nothing.
    trap_action_table[TRAP_SET_CRITTER_ORDERS](0x20101, 0, 2, 0x1000);
    EXPECT_EQ(near->b26[1], 0);
    trap_action_table[TRAP_SET_CRITTER_ORDERS](0x20100, 0, 2, 0x1000);
    EXPECT_EQ(near->b26[1], 2);
    EXPECT_EQ(far->b26[1], 2);
    EXPECT_EQ(near->b26[2], 4);
}

TEST_F(TrapLevelTest, SpawnSquareEndsAtTheTrap)
{
    auto ids = Build("trigger 1 17 17 23 0 0 0 0 0 0\n");
    current_trap_object = ids[0];
    trap_action_table[TRAP_SPAWN_OBJECTS](0x070300, 2, 5, 4);
    EXPECT_EQ(level_map.schedule.count, 0);
    int made = 0;
    player_state.quest_vars[15] = 1;
    trap_action_table[TRAP_SPAWN_OBJECTS](0x070300, 2, 6, 4);
    for (const ObjRecord& o : objs)
        if (o.active && obj_triple(o) == 0x070300)
        {
            made++;
            EXPECT_GE(o.loc.x >> 8, 13);
            EXPECT_LE(o.loc.x >> 8, 17);
            EXPECT_GE(o.loc.y >> 8, 13);
            EXPECT_LE(o.loc.y >> 8, 17);
        }
    EXPECT_EQ(made, 6);
}

TEST_F(TrapLevelTest, ChangeTypeTogglesWithinTheSubclass)
{
    auto ids = Build("object 0x070300 12 12\n");
    trap_action_table[TRAP_CHANGE_TYPE]((u32)ids[0], 2u << 16 | 1, 0, 0);
    EXPECT_EQ(objs[ids[0]].type, 1);
    trap_action_table[TRAP_CHANGE_TYPE]((u32)ids[0], 2u << 16 | 1, 0, 0);
    EXPECT_EQ(objs[ids[0]].type, 3);
    EXPECT_EQ(trap_action_table[TRAP_CHANGE_TYPE]((u32)ids[0], 9, 0, 0), 6);
    EXPECT_EQ(objs[ids[0]].type, 3);
}

// A type change holds the player's posture height as a moving floor does;
// a refused one does not.
TEST_F(TrapLevelTest, ChangeTypeHoldsThePlayersHeightAsARidingFloorDoes)
{
    auto ids = Build("object 0x070300 12 12\n");
    static int s_rides;
    s_rides = 0;
    struct Rides : ObjectInterfaceNone
    {
        void PlayerRideFloor() override { ++s_rides; }
    } rides;
    tarvo::Install(&rides);
    trap_action_table[TRAP_CHANGE_TYPE]((u32)ids[0], 9, 0, 0);
    EXPECT_EQ(s_rides, 0);
    trap_action_table[TRAP_CHANGE_TYPE]((u32)ids[0], 2u << 16 | 1, 0, 0);
    EXPECT_EQ(s_rides, 1);
}

TEST_F(TrapLevelTest, TeleportWithinTheLevelAndRefusedToAMissingLevel)
{
    Build("");
    // The view interpolation is not started here.
    vdInterpolationLocal* interpolation = vd::cInterpolation;
    vd::cInterpolation = nullptr;
    // The player always has a body; here a stand-in handle.
    struct StandInBody : ObjectPhysicsDriverNone
    {
        i32 CreateObjectBody(ObjID, const PhysState*) override { return 1; }
    } standIn;
    tarvo::Install(&standIn);
    player_state.level = 1;
    trap_action_table[TRAP_TELEPORT](17, 18, 0x4000, 0x1000);
    EXPECT_EQ(objs[playerObj].loc.x, 17 * 256 + 128);
    EXPECT_EQ(objs[playerObj].loc.y, 18 * 256 + 128);
    // Level 5 is not in the working archive: nothing moves (a teleport to
    // another level is tested with a real archive beside the level change).
    EXPECT_EQ(trap_action_table[TRAP_TELEPORT](12, 12, 0x4000, 5), 6);
    EXPECT_EQ(objs[playerObj].loc.x, 17 * 256 + 128);
    vd::cInterpolation = interpolation;
}

TEST_F(TrapLevelTest, ViewEffectsSetTheOverlayState)
{
    Build("");
    trap_view_effects = {};
    render_extra_flags = 0;
    trap_action_table[TRAP_VIEW_EFFECT](0, 4, 5, 700);
    EXPECT_EQ(render_extra_flags, 7u & ~1u);
    EXPECT_EQ(trap_view_effects.shake, 700);
    trap_action_table[TRAP_VIEW_EFFECT](0, 2, 2, 90);
    EXPECT_EQ(trap_view_effects.shake, 1120);
    EXPECT_EQ(view_effects.custom_colour, 48);
    EXPECT_EQ(trap_view_effects.duration, 90);
    EXPECT_EQ(render_extra_flags & 0xE000u, 0x4000u);
    // The colour screen goes when its time is up, the shake when its is.
    step_view_effect_timers(46);
    step_view_effect_timers(46);
    EXPECT_EQ(render_extra_flags & 0xE000u, 0u);
    EXPECT_EQ(render_extra_flags & 7u, 4u);
    for (int i = 0; i < 24; ++i)
        step_view_effect_timers(46);
    EXPECT_EQ(render_extra_flags & 7u, 0u);
    // A flash darkens the view and brings its light back in seven steps.
    static i16 s_light;
    s_light = 0;
    struct Light : ObjectRenderNone
    {
        i16* ViewBrightnessOffset() override { return &s_light; }
    } light;
    tarvo::Install(&light);
    trap_view_effects.flash_timer = 0;
    trap_action_table[TRAP_VIEW_EFFECT](0, 1, 0, 0);
    EXPECT_EQ(trap_view_effects.flash_timer, 60);
    std::vector<i16> lights;
    for (int i = 0; i < 40; ++i)
    {
        step_view_effect_timers(20);
        if (lights.empty() || lights.back() != s_light)
            lights.push_back(s_light);
    }
    EXPECT_EQ(lights, (std::vector<i16>{0, -256, -1536, -1024, -512, -256, 0}));
    EXPECT_EQ(trap_view_effects.flash_timer, 0);
    // A damage tint only while the static is weaker.
    view_effects = {};
    trap_action_table[TRAP_VIEW_EFFECT](0, 5, 0, 0);
    EXPECT_EQ(view_effects.strength, 100);
    EXPECT_EQ(view_effects.colour_base, 51);
    EXPECT_EQ(render_extra_flags & 7u, 3u);
    render_extra_flags = 0;
    view_effects = {};
}

// Special function 9 puts a picture over the view through a cleared mask;
// the dissolve fills the mask in steps of 17 units until it saturates, and
// the next due step ends the effect.
TEST_F(TrapLevelTest, ScreenEffectDissolvesThePictureInAndEnds)
{
    Build("");
    static int s_loads;
    s_loads = 0;
    set_screen_effect_pictures_loader([] { ++s_loads; });
    auto bits = []
    {
        int n = 0;
        for (int i = 0; i < SCREEN_EFFECT_MASK_BYTES; ++i)
            n += __builtin_popcount(static_dissolve_mask[i]);
        return n;
    };
    render_extra_flags = 0x60000u | 3u;
    player_state.game_time = 1000;
    player_state.quest_vars[14] = 20;
    static_saturation = 11; // left by an earlier dissolve
    trap_action_table[TRAP_SPECIAL](9, 0, 0, 0);
    EXPECT_EQ(s_loads, 1);
    EXPECT_EQ(render_extra_flags, VIEW_OVERLAY_PICTURE | 3u);
    ASSERT_NE(static_dissolve_mask, nullptr);
    EXPECT_EQ(view_picture_overlay.mask, static_dissolve_mask);
    EXPECT_EQ(view_picture_overlay.mask_bytes, SCREEN_EFFECT_MASK_BYTES);
    EXPECT_EQ(bits(), 0);
    EXPECT_EQ(effect_timer, 1017u);
    player_state.game_time = 1017;
    step_static_dissolve(); // not yet due
    EXPECT_EQ(bits(), 0);
    player_state.game_time = 1018;
    step_static_dissolve();
    // Four borders and four whole-screen passes of 21 and 61 pixels.
    EXPECT_GT(bits(), 0);
    EXPECT_LE(bits(), 4 * (21 + 61));
    EXPECT_EQ(effect_timer, 1035u);
    int steps = 0;
    while (static_saturation == 0 && steps++ < 5000)
    {
        player_state.game_time = effect_timer + 1;
        step_static_dissolve();
    }
    // Long runs of filled pixels in the dense border rows saturate it.
    ASSERT_GT(static_saturation, 0);
    EXPECT_GT(bits(), 4 * (21 + 61));
    EXPECT_EQ(effect_timer, player_state.game_time + 2240);
    EXPECT_TRUE(render_extra_flags & VIEW_OVERLAY_PICTURE); // the full picture stays a while
    player_state.game_time = effect_timer + 1;
    step_static_dissolve();
    EXPECT_EQ(render_extra_flags, 3u);
    EXPECT_EQ(static_dissolve_mask, nullptr);
    EXPECT_EQ(view_picture_overlay.mask, nullptr);
    render_extra_flags = 0;
    static_saturation = 0;
    effect_timer = 0;
}

TEST_F(TrapLevelTest, AdjustStatDrainsTheReserveFirst)
{
    Build("");
    player_state.damage_over_time[3] = 50; // status 4
    player_state.trap_field_1 = 10;
    trap_action_table[TRAP_ADJUST_STAT](0x10000 | 30, 4, 0, 0);
    EXPECT_EQ(player_state.trap_field_1, 0);
    EXPECT_EQ(player_state.damage_over_time[3], 30);
    player_state.trap_field_1 = 40;
    trap_action_table[TRAP_ADJUST_STAT](0x10000 | 30, 4, 0, 0);
    EXPECT_EQ(player_state.trap_field_1, 10);
    EXPECT_EQ(player_state.damage_over_time[3], 30);
    trap_action_table[TRAP_ADJUST_STAT](5, 4, 0, 0);
    EXPECT_EQ(player_state.damage_over_time[3], 35);
}

TEST_F(TrapLevelTest, TextsAndMail)
{
    Build("");
    player_state.game_time = 160;
    trap_action_table[TRAP_SHOW_TEXT](0, 3, 0, 1);
    EXPECT_EQ(rec.messages.size(), 1u);
    trap_action_table[TRAP_SHOW_TEXT]((u32)-1, 3, 0, 0);
    ASSERT_EQ(rec.info_texts, std::vector<u32>(1, 0x08670003u));
    ASSERT_EQ(global_schedule.count, 1);
    EXPECT_EQ(global_schedule.storage[0].type, SCHED_TARGET_MFD);
    EXPECT_EQ(global_schedule.storage[0].time, 10 * 4 + 10); // an empty text
    // Mail needs the mission gate open.
    trap_action_table[TRAP_DELIVER_EMAIL](0x0105, 0, 0, 0);
    EXPECT_TRUE(rec.mail.empty());
    player_state.quest_vars[13] = 1;
    trap_action_table[TRAP_DELIVER_EMAIL](0x0105, 0, 0, 0);
    EXPECT_EQ(rec.mail, std::vector<u16>(1, 0x0105));
    EXPECT_EQ(trap_message_shown, 1);
    trap_action_table[TRAP_DELIVER_EMAIL](0x0106, 2, 0, 0);
    ASSERT_EQ(global_schedule.count, 2);
}

TEST_F(TrapLevelTest, SpecialFunctions)
{
    auto ids = Build("object 0x070300 12 12\n"
                     "trigger 10 14 14 0 0 0 0 0 0 0\n"
                     "trigger 1 15 15 4 0 0 0x1001 0x10001 0 0\n");
    // 1: the switch toggles and swaps its tile's floor texture 3 <-> 9.
    level_tile(14, 14)->textures = 3 << 11;
    trap_action_table[TRAP_SPECIAL](1, (u32)ids[1], 9 << 8 | 3, 0);
    EXPECT_EQ(Trig(ids[1])->operands[3], 1u);
    EXPECT_EQ(level_tile(14, 14)->textures >> 11, 3); // state 1: 9 -> 3, nothing to do
    trap_action_table[TRAP_SPECIAL](1, (u32)ids[1], 9 << 8 | 3, 0);
    EXPECT_EQ(Trig(ids[1])->operands[3], 0u);
    EXPECT_EQ(level_tile(14, 14)->textures >> 11, 9);
    // 2: digit display from quest variables 31 and 32.
    player_state.quest_vars[31] = 0x0007;
    player_state.quest_vars[32] = 0x0456;
    trap_action_table[TRAP_SPECIAL](2, (u32)ids[0], 3, 0);
    EXPECT_EQ(((Class7Record*)obj_class_record(ids[0]))->d8, 0x134u + 7);
    trap_action_table[TRAP_SPECIAL](2, (u32)ids[0], 6, 0);
    EXPECT_EQ(((Class7Record*)obj_class_record(ids[0]))->d8, 0x134u + 6);
    // 10: a new condition word.
    trap_action_table[TRAP_SPECIAL](10, (u32)ids[2], 0x0001E000, 0);
    EXPECT_EQ(Trig(ids[2])->condition, 0x0001E000u);
    // 13: facing within a quarter turn centred on op2 triggers op3.
    // The heading byte h passes when h * 256 lies within -0x2000..0x1FFF of op2.
    objs[playerObj].loc.heading = 64;
    trap_action_table[TRAP_SPECIAL](13, 0x4000, (u32)ids[2], 0);
    EXPECT_EQ(player_state.quest_vars[1], 0); // the condition word above never holds
    Trig(ids[2])->condition = 0;
    trap_action_table[TRAP_SPECIAL](13, 0x4000, (u32)ids[2], 0);
    trap_action_table[TRAP_SPECIAL](13, 0x2001, (u32)ids[2], 0);
    EXPECT_EQ(player_state.quest_vars[1], 2);
    trap_action_table[TRAP_SPECIAL](13, 0xC000, (u32)ids[2], 0);
    trap_action_table[TRAP_SPECIAL](13, 0x6001, (u32)ids[2], 0);
    EXPECT_EQ(player_state.quest_vars[1], 2);
    // 15: the fixed mail arrives and opens in the reader.
    trap_action_table[TRAP_SPECIAL](15, 0, 0, 0);
    EXPECT_EQ(rec.mail, std::vector<u16>(1, 29));
    const std::vector<std::pair<u16, i32>> opened = {{2441, 29}};
    EXPECT_EQ(rec.opened_mail, opened);
}

namespace
{
// The object's entry in the animation list as (object, loop, backwards,
// end callback, its data, called on removal); empty without one.
std::vector<u32> AnimationOf(ObjID id)
{
    for (i32 i = 0; i < object_anim_count; i++)
    {
        const AnimListEntry& e = object_anims[i];
        if (e.obj == id)
            return {(u32)id,
                    (e.flags & ANIM_LOOP) != 0u,
                    (e.flags & ANIM_BACKWARDS) != 0u,
                    e.callback_value,
                    (u32)e.user_data,
                    (e.callback_index & ANIM_CALL_ON_REMOVE) != 0u};
    }
    return {};
}
} // namespace

TEST_F(TrapLevelTest, AnimationsLoopOrEndInATrigger)
{
    auto ids = Build("object 0x070300 12 12\n"
                     "trigger 1 15 15 4 0 0 0x1001 0x10001 0 0\n");
    reset_object_animations();
    objs[ids[0]].hit_points = 5;
    // A reversed one-shot of 6 frames, then the trigger.
    const u32 then = 0x20000u | (u32)ids[1];
    trap_action_table[TRAP_ANIMATE_OBJECTS]((u32)ids[0], 0x60008005u, then, 1);
    EXPECT_EQ(AnimationOf(ids[0]), (std::vector<u32>{(u32)ids[0], 0, 1, 6, then, 1}));
    EXPECT_EQ(objs[ids[0]].frame, 5);
    EXPECT_EQ(((Class7Record*)obj_class_record(ids[0]))->w6, 6);
    EXPECT_EQ(((Class7Record*)obj_class_record(ids[0]))->d12, 5u);
    animation_end_trigger(ids[0], then);
    EXPECT_EQ(player_state.quest_vars[1], 1);
    // A follow-up word loops, in place of the one-shot.
    animation_end_trigger(ids[0], 0x30000000u);
    EXPECT_EQ(AnimationOf(ids[0]), (std::vector<u32>{(u32)ids[0], 1, 0, 0, 0, 0}));
    EXPECT_EQ(start_object_animation(500, 0, 0, false), 6);
    // A destroyed object does not start again.
    remove_object_animation(ids[0]);
    objs[ids[0]].hit_points = 0;
    start_object_animation(ids[0], 0, 0x30000000u, false);
    EXPECT_TRUE(AnimationOf(ids[0]).empty());
}

#include "source/enhanced/menu/menuPages.h"
#include "source/tarvo/gamesys/classicGameHooks.h"
#include "source/tarvo/gamesys/hotkeys.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/sound/audiolog.h"

namespace
{
int s_stats_page = -1;
} // namespace

TEST_F(TrapLevelTest, SpecialEndsTheScreenTakeover)
{
    Build("");
    const i32 keep_page = menu_state.base_page;
    struct Case
    {
        i16 return_mode;
        bool ware;
        bool requested;
    } cases[] = {
        {LOOP_FULLSCREEN, false, true},
        {0, false, true},
        {LOOP_AUTOMAP, true, true},
        {LOOP_AUTOMAP, false, false}, // the automap without its ware: stay
    };
    for (const Case& c : cases)
    {
        loop_return_mode = c.return_mode;
        player_state.hardware_version[6] = c.ware;
        loop_requested = -1;
        game_request_flags = 0;
        menu_state.base_page = 0;
        audiolog_screen_hold = true;
        trap_action_table[TRAP_SPECIAL](6, 0, 0, 0);
        EXPECT_FALSE(audiolog_screen_hold);
        EXPECT_EQ(menu_state.base_page, MENU_TITLE) << "the menus open on the title page";
        EXPECT_EQ((game_request_flags & LOOP_CHANGE_PENDING) != 0, c.requested) << c.return_mode;
        if (c.requested)
            EXPECT_EQ(loop_requested, c.return_mode);
    }
    // The end of a log that held the screen comes back the same way.
    install_classic_game_hooks();
    ASSERT_NE(vd::Installed<vdClassicGame>(), nullptr);
    loop_return_mode = 0;
    game_request_flags = 0;
    vd::ClassicGame().SoundRestoreHeldScreen();
    EXPECT_EQ(game_request_flags & LOOP_CHANGE_PENDING, LOOP_CHANGE_PENDING);
    game_request_flags = 0;
    loop_requested = -1;
    menu_state.base_page = keep_page;
}

TEST_F(TrapLevelTest, SpecialOpensTheStatisticsWareOnAPage)
{
    Build("");
    static struct : TrapInterface
    {
        void StatsWareOpen(u8 page) override { s_stats_page = page; }
    } s_interface;
    tarvo::Install(&s_interface);
    struct Case
    {
        u8 version;
        u32 page;
        int opened;
    } cases[] = {
        {0, 1, -1}, // not carried
        {1, 3, -1}, // no such page
        {1, 0, 0},
        {2, 2, 2},
    };
    for (const Case& c : cases)
    {
        s_stats_page = -1;
        player_state.hardware_version[14] = c.version;
        player_state.hardware_status[14] = 1;
        trap_action_table[TRAP_SPECIAL](11, c.page, 0, 0);
        EXPECT_EQ(s_stats_page, c.opened) << (int)c.version << " " << c.page;
        EXPECT_EQ(player_state.hardware_status[14] & 1, 0) << "a one-shot ware";
    }
}
