#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "source/host/vdGameHooks.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/critters/critterAi.h"
#include "source/tarvo/critters/pathFind.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/gamesys/traps.h"
#include "source/tarvo/gamesys/hotkeys.h"
#include "source/tarvo/objects/combatRays.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objectAnimation.h"
#include "source/tarvo/objects/playerDamage.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/critterHooks.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/sound/mlimbs.h"
#include "tests/source/tarvo/physics/physTestSupport.h"
#include "tools/levelwriter/levelWriter.h"
#include "tests/support/hostTables.h"
#include "tests/support/tarvoTables.h"

namespace
{
const i32 kCritter = 0x0E0100;

class CritterTest : public PhysTest
{
protected:
    ObjID playerObj = 0;
    std::vector<ObjID> ids;

    void SetUp() override
    {
        PhysTest::SetUp();
        std::memset(&player_state, 0, sizeof player_state);
        tarvo::Install(static_cast<ObjectCritters*>(nullptr));
        UninstallObjectSeams();
        std::memset(obj_common_props, 0, sizeof obj_common_props);
        std::memset(critter_props, 0, sizeof critter_props);
        tarvo::SetCritterBlast(nullptr);
        reset_object_animations();
        reset_path_slots();
        player_last_known_loc.x = 0xFF;
        player_last_seen_time = 0;
        critter_decoy_object = cyberspace_guardian = 0;
        ai_running = 1;
        critters_pacifist = 0;
        music_combat_deadline = 0;
        player_state.game_time = 1000;
        game_tick_counter = 0;
        crt_srand(3);
    }
    void TearDown() override
    {
        view_sequence_state = 0;
        tarvo::Install(static_cast<ObjectCritters*>(nullptr));
        tarvo::SetCritterBlast(nullptr);
        tarvo::Install(static_cast<ObjectPhysicsDriver*>(nullptr));
        tarvo::Install(static_cast<ObjectGame*>(nullptr));
        tarvo::Install(static_cast<ObjectInterface*>(nullptr));
        tarvo::SetMfdSlotFunction(nullptr);
        tarvo::Install(static_cast<ObjectShell*>(nullptr));
        tarvo::Install(static_cast<ObjectRender*>(nullptr));
        PhysTest::TearDown();
    }

    // An open room over (10..19, 10..19), then the extra statements; the
    // player is the first object, on (pxy).
    void Level(i32 px, i32 py, const std::string& extra, const std::vector<std::string>& rows = {})
    {
        std::string text;
        for (int y = 10; y <= 19; y++)
        {
            std::string r = std::string(10, '#') + std::string(10, '.') + std::string(44, '#');
            if (!rows.empty())
                r = std::string(10, '#') + rows[y - 10] + std::string(44, '#');
            text += "row " + std::to_string(y) + " " + r + "\n";
        }
        text += "object 0x0E0000 " + std::to_string(px) + " " + std::to_string(py) + "\n" + extra;
        std::string why;
        ASSERT_TRUE(build_level(text, &why)) << why;
        ids.assign(built_level_objects().begin(), built_level_objects().end());
        playerObj = ids[0];
        player_state.player_obj = (u16)playerObj;
        for (ObjID id : ids)
            if (objs[id].obj_class == 14)
            {
                // Half a tile up, where the bodies are: the rays between
                // them run clear of the floor.
                objs[id].loc.z = (u8)(FX(0.5) >> (13 - level_map.header[4]));
                GiveBody(id);
            }
    }
    // The player out of every ray of the critters: no body of its own.
    void Unseen()
    {
        phys_remove_body(objs[playerObj].ph);
        objs[playerObj].ph = -1;
    }
    // Whether a door has begun to open (the tests run no animations).
    static bool Opening(ObjID door) { return object_animating_dir(door, 0); }
    void GiveBody(ObjID id)
    {
        ObjRecord& o = objs[id];
        const fix heading = (fix)((64 - (i32)o.loc.heading) * 411775 / 256);
        const i32 h = walker((fix)o.loc.x << 8, (fix)o.loc.y << 8, FX(0.5), heading);
        o.ph = (i8)h;
        obj_body_table[h] = id;
        // In the ray grid at once, as after a physics step.
        phys_grid_mark(phys_row_of(h), phys_state);
    }
    // The physics driver's part: locations follow the bodies.
    void Sync()
    {
        for (ObjID id : ids)
        {
            ObjRecord& o = objs[id];
            if (!o.active || !obj_has_body(o))
                continue;
            const i32 row = phys_row_of(o.ph);
            const ObjLoc before = o.loc;
            ObjTileList list = {};
            list.id = id;
            list.loc = o.loc;
            list.loc.x = (u16)(phys_state[row][0].pos >> 8);
            list.loc.y = (u16)(phys_state[row][1].pos >> 8);
            i32 a = (i32)(((i64)phys_state[row][3].pos * 256) / 411775) % 256;
            list.loc.heading = (u8)(64 - a);
            list.tiles[0] = (list.loc.y >> 8) << 16 | (list.loc.x >> 8);
            list.tiles[1] = -1;
            if ((before.x >> 8) != (list.loc.x >> 8) || (before.y >> 8) != (list.loc.y >> 8))
                relink_object_tiles(&list);
            o.loc = list.loc;
        }
    }
    void Ticks(int n)
    {
        for (int i = 0; i < n; i++)
        {
            run_critter_ai();
            step(2);
            Sync();
            player_state.game_time += 8;
            game_tick_counter += 8;
        }
    }
    static CritterProps& Props(i32 triple) { return critter_props[class_type_index(triple)]; }
    static CritterView View(ObjID id) { return critter_view(objs[id].specID); }
    static void Face(ObjID id, u8 heading) { objs[id].loc.heading = heading; }
};
} // namespace

TEST_F(CritterTest, VisibilityIsClampedAfterAShot)
{
    Level(12, 12, "tile 12 12 light 12\n");
    player_state.last_fire_time = player_state.game_time;
    EXPECT_EQ(player_visibility(), 32767);
    player_state.last_fire_time = 0;
    // A lit tile (12, 12 and no light nibbles): 75 / 12 + 178, less 44
    // while the player's place is unknown.
    EXPECT_EQ(player_visibility(), 75 / 12 + 178 - 44);
    critter_decoy_object = playerObj;
    EXPECT_EQ(player_visibility(), 0);
}

TEST_F(CritterTest, NoticingDependsOnDifficulty)
{
    for (i16 difficulty : {0, 2})
    {
        PhysTest::SetUp(); // no body of the last level stands in the rays
        Level(12, 12, "object 0x0E0100 14 12\n");
        player_state.quest_vars[15] = difficulty;
        Props(kCritter).b43[0] = 255; // sharp eyes
        const ObjID critter = ids[1];
        Ticks(3);
        EXPECT_NE(player_last_seen_time, 0u) << difficulty;
        if (difficulty == 0)
            EXPECT_EQ(View(critter).mood(), MOOD_CALM);
        else
        {
            EXPECT_TRUE(View(critter).mood() == MOOD_HOSTILE || View(critter).mood() == MOOD_ATTACKING);
            EXPECT_TRUE(View(critter).flags() & CRITTER_ALERTED);
        }
        player_last_seen_time = 0;
    }
}

TEST_F(CritterTest, WithTheAiOffCrittersCircleAndNeverNotice)
{
    Level(12, 12, "object 0x0E0100 13 12\n");
    player_state.quest_vars[15] = 2;
    Props(kCritter).b43[0] = 255;
    ai_running = 0;
    Ticks(20);
    const CritterView c = View(ids[1]);
    EXPECT_EQ(View(ids[1]).mood(), MOOD_CALM);
    EXPECT_EQ(player_last_seen_time, 0u);
    EXPECT_EQ(View(ids[1]).heading(), (i32)((game_tick_counter - 8) & 0xFFFF) << 4);
    (void)c;
}

TEST_F(CritterTest, FarCalmCrittersStandStill)
{
    Level(10, 10, "object 0x0E0100 18 18\n");
    Props(kCritter).b43[0] = 255;
    player_state.quest_vars[15] = 2;
    Ticks(10);
    EXPECT_EQ(View(ids[1]).think_count(), 0);
    EXPECT_EQ(player_last_seen_time, 0u);
}

TEST_F(CritterTest, RayAttacksHitOrRollAReaction)
{
    Level(12, 12, "object 0x0E0100 13 12\n");
    CritterProps& p = Props(kCritter);
    p.w5 = 250;  // damage
    p.b7[1] = 3; // damage type
    p.b7[2] = 255;
    p.b12[0] = 2;
    // The player is hurt by every damage type; no difficulty scaling.
    obj_common_props[obj_type_index(objs[playerObj])].vulnerability = 0xFF;
    player_state.difficulty[0] = 3;
    player_state.hit_points = 255;
    const i16 row = objs[ids[1]].specID;
    critter_attack(row, 0);
    EXPECT_EQ(View(ids[1]).mood(), MOOD_HOSTILE); // nothing known yet
    EXPECT_EQ(player_state.hit_points, 255);
    player_last_known_loc = objs[playerObj].loc;
    objs[ids[1]].flags |= CSTATE_OUT_OF_RANGE;
    ray_last_hit = 0;
    critter_attack(row, 0);
    EXPECT_EQ(ray_last_hit, playerObj) << "the ray meets the player";
    EXPECT_LT(player_state.hit_points, 255);
    EXPECT_FALSE(objs[ids[1]].flags & CSTATE_OUT_OF_RANGE);
    EXPECT_TRUE(objs[ids[1]].flags & CSTATE_ATTACKING);
    const u8 left = player_state.hit_points;
    critters_pacifist = 1;
    critter_attack(row, 0);
    EXPECT_EQ(player_state.hit_points, left);
}

TEST_F(CritterTest, ProjectileAttacksLaunchFromTheCritter)
{
    Level(12, 12, "object 0x0E0100 16 12\n");
    Props(kCritter).d14[1] = 0x020000;
    Props(kCritter).b7[2] = 255;                 // the aim is true
    player_last_known_loc = objs[playerObj].loc; // the launch test sees the player
    critter_attack(objs[ids[1]].specID, 0);
    ObjID shot = 0;
    for (ObjID id = 1; id < NUM_OBJECTS; id++)
        if (objs[id].active && obj_triple(objs[id]) == 0x020000)
            shot = id;
    ASSERT_NE(shot, 0);
    EXPECT_EQ(((Class2Record*)obj_class_record(shot))->w6, (u16)ids[1]);
    EXPECT_EQ(objs[shot].loc.x >> 8, 16);
    // Where the player was last seen it is no longer: nothing is launched.
    player_last_known_loc.y = 18 << 8;
    const int before = obj_class_tables[2].count;
    critter_attack(objs[ids[1]].specID, 0);
    EXPECT_EQ(obj_class_tables[2].count, before);
}

TEST_F(CritterTest, PainAndAlarmSpareOtherSides)
{
    Level(12, 12,
          "object 0x0E0100 15 15\nobject 0x0E0100 16 16\nobject 0x0E0100 17 15\n"
          "object 0x0E0100 15 19\n");
    player_state.quest_vars[15] = 1;
    Props(kCritter).b69[2] = 255; // always in pain
    objs[ids[3]].flags |= CSTATE_SIDE;
    i16 refs[64];
    for (int x = 10; x < 20; x++)
        refs[x] = level_tile(x, 15)->first_ref;
    critter_take_damage(objs[ids[1]].specID, 10, false, true);
    EXPECT_EQ(View(ids[1]).anim_state(), ANIM_PAIN);
    EXPECT_TRUE(View(ids[1]).flags() & CRITTER_STUNNED);
    EXPECT_EQ(View(ids[1]).mood(), MOOD_HOSTILE);
    EXPECT_EQ(View(ids[2]).mood(), MOOD_HOSTILE); // same side, near
    EXPECT_EQ(View(ids[3]).mood(), MOOD_CALM);    // the other side
    EXPECT_EQ(View(ids[4]).mood(), MOOD_CALM);    // four tiles away
    for (int x = 10; x < 20; x++)
        EXPECT_EQ(level_tile(x, 15)->first_ref, refs[x]);
    // A type without hit points divides nothing.
    critter_take_damage(objs[ids[1]].specID, 300, true, false);
    EXPECT_TRUE(View(ids[1]).flags() & CRITTER_DORMANT);
    EXPECT_EQ(View(ids[1]).drive(), 0);
}

TEST_F(CritterTest, CorpsesCarryTheirLoot)
{
    Level(12, 12, "object 0x0E0100 15 15\n");
    Props(kCritter).d65 = 0x0D0300;
    Props(kCritter).b69[3] = 2; // loot row 2: its first entry is ammunition
    critter_spawn_corpse(objs[ids[1]].specID);
    ObjID corpse = 0;
    for (ObjID id = 1; id < NUM_OBJECTS; id++)
        if (objs[id].active && obj_triple(objs[id]) == 0x0D0300)
            corpse = id;
    ASSERT_NE(corpse, 0);
    EXPECT_EQ(objs[corpse].loc.x, objs[ids[1]].loc.x);
    u32 *first, *second;
    ASSERT_TRUE(get_container_slots(corpse, &first, &second));
    EXPECT_EQ(*first, (u32)kCritter);
    EXPECT_TRUE(objs[corpse].flags & OBJ_FLAG_UPRIGHT);
    fill_container_contents(corpse);
    EXPECT_FALSE(objs[corpse].flags & OBJ_FLAG_UPRIGHT);
    ASSERT_NE(*first, 0u);
    EXPECT_EQ(obj_triple(objs[(ObjID)*first]), 0x010000); // not owned yet: taken at once
    // Rows outside the table give nothing.
    u32 word = 0;
    roll_loot_item(&word, 15);
    roll_loot_item(&word, -1);
    roll_loot_item(&word, 0);
    EXPECT_EQ(word, 0u);
}

TEST_F(CritterTest, PursuitFollowsAPathThroughADoor)
{
    // A wall across row 15 with one door at (15, 15).
    std::vector<std::string> rows(10, "..........");
    rows[5] = "#####.####";
    Level(15, 18, "object 0x0E0100 15 12\nobject 0x0A0000 15 15\n", rows);
    const ObjID critter = ids[1], door = ids[2];
    player_state.quest_vars[15] = 2;
    player_last_known_loc = objs[playerObj].loc;
    CritterView c = View(critter);
    c.mood() = MOOD_HOSTILE;
    // The closed door stops the body: the physics sees a wall there.
    terrain_double.wall_lo_x = FX(10);
    terrain_double.wall_hi_x = FX(20);
    terrain_double.wall_lo_y = FX(10);
    terrain_double.wall_hi_y = FX(15);
    Unseen();
    i32 door_tile = -1;
    for (int tick = 0; tick < 200 && door_tile < 0; tick++)
    {
        Ticks(1);
        if (Opening(door))
            door_tile = (objs[critter].loc.y >> 8) * 64 + (objs[critter].loc.x >> 8);
    }
    EXPECT_EQ(door_tile, 14 * 64 + 15) << "the door opens with the critter right before it";
}

namespace
{
u32 Fnv(u32 h, const void* data, size_t size)
{
    const u8* p = (const u8*)data;
    for (size_t i = 0; i < size; i++)
        h = (h ^ p[i]) * 16777619u;
    return h;
}
} // namespace

// A scripted game: a repeating trigger raises a floor step by step, a light
// ramp runs, and a critter hunts the player through a door. The level state
// it leaves is the same on every target (fixed point and the game's own
// random numbers only).
TEST_F(CritterTest, ScriptedGameLeavesTheSameLevelState)
{
    std::vector<std::string> rows(10, "..........");
    rows[5] = "#####.####";
    Level(15, 18,
          "object 0x0E0100 15 12\nobject 0x0A0000 15 15\nobject 0x070300 11 11\nobject 0x070300 13 13\n"
          "trigger 1 12 11 9 0 0 12 11 1 0\n"     // raise the floor of (12, 11)
          "trigger 1 12 12 11 0 0 0 20 3 0\n"     // three times, two seconds apart
          "trigger 1 12 13 7 0 0 0 1 0 0x0900\n", // a light ramp between the markers
          rows);
    HostTablesSaver saved;
    ASSERT_EQ(schedule_init(&level_map.schedule, LEVEL_SCHEDULE_CAPACITY), 0);
    schedule_level_map = &level_map;
    reset_moving_tiles();
    time_running = 1;
    TriggerRecord* floor = (TriggerRecord*)obj_class_record(ids[5]);
    TriggerRecord* repeat = (TriggerRecord*)obj_class_record(ids[6]);
    TriggerRecord* ramp = (TriggerRecord*)obj_class_record(ids[7]);
    repeat->operands[0] = (u32)ids[5];
    ramp->operands[0] = (u32)ids[4] << 16 | (u32)ids[3];
    player_state.quest_vars[15] = 2;
    player_last_known_loc = objs[playerObj].loc;
    View(ids[1]).mood() = MOOD_HOSTILE;
    terrain_double.wall_lo_x = FX(10);
    terrain_double.wall_hi_x = FX(20);
    terrain_double.wall_lo_y = FX(10);
    terrain_double.wall_hi_y = FX(15);
    Unseen();
    trigger_object(ids[6]);
    trigger_object(ids[7]);
    for (int tick = 0; tick < 300; tick++)
    {
        // The floor rises one unit per run of the repeating trigger.
        floor->operands[2] = (level_tile(12, 11)->floor & 0x1F) + 1;
        run_schedule(&level_map.schedule, schedule_now());
        Ticks(1);
    }
    u32 h = 2166136261u;
    for (const MapTile& t : level_tiles)
    {
        h = Fnv(h, &t.floor, 3);
        h = Fnv(h, &t.bytes[7], 1);
    }
    for (ObjID id : ids)
        h = Fnv(h, &objs[id].loc, sizeof(ObjLoc));
    h = Fnv(h, player_state.quest_vars, sizeof player_state.quest_vars);
    EXPECT_EQ(level_tile(12, 11)->floor & 0x1F, 3);
    EXPECT_EQ(level_tile(13, 13)->bytes[7] & 0xF, 9);
    EXPECT_TRUE(Opening(ids[2]));
    EXPECT_EQ(h, 1336822481u);
    schedule_free(&level_map.schedule);
    schedule_level_map = nullptr;
}

TEST_F(CritterTest, CalmCrittersPatrolFollowRoutesAndWander)
{
    Level(10, 10,
          "object 0x0E0100 12 12\nobject 0x0E0100 14 14\nobject 0x0E0100 13 11\n"
          "trigger 1 18 12 0 0 0 @5 @5 @5 0\n"
          "trigger 1 18 18 0 0 0 @4 @4 @4 0\n"
          "orders 1 0 3\norders 2 0 4 @4\norders 3 0 1\n");
    CritterView patrol = View(ids[1]), route = View(ids[2]), wander = View(ids[3]);
    patrol.goal_a_x() = 12;
    patrol.goal_a_y() = 17;
    patrol.goal_b_x() = 17;
    patrol.goal_b_y() = 12;
    wander.goal_a_y() = 4;
    Ticks(1);
    // The patrol heads for point A and swaps the points.
    ASSERT_NE(patrol.path(), PATH_NO_SLOT);
    EXPECT_EQ(path_goal(patrol.path()), path_tile(12, 17));
    EXPECT_EQ(patrol.goal_a_x(), 17);
    // The route takes the waypoint's first operand as its next waypoint.
    ASSERT_NE(route.path(), PATH_NO_SLOT);
    EXPECT_EQ(route.item_b(), ids[5]);
    EXPECT_EQ(path_goal(route.path()), path_tile(18, 18));
    // The wanderer picks an open tile within two of its own.
    ASSERT_NE(wander.path(), PATH_NO_SLOT);
    const u32 goal = path_goal(wander.path());
    EXPECT_LE(std::abs((i32)(goal & 0xFFFF) - 13), 2);
    EXPECT_LE(std::abs((i32)(goal >> 16) - 11), 2);
    EXPECT_EQ(level_tile(goal & 0xFFFF, goal >> 16)->kind, 1);
}
