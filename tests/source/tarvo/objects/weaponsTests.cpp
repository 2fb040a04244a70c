/*
 * Drives the firing path from a pointer position and trigger state to spent rounds, heat or energy
 * and to hits on objects in a small room. The fixture replaces the view with a double whose rays
 * run along +x, so a target in the player's row is straight ahead. Most tests fill slot 0, call
 * fire_weapon with a fresh or held trigger, and move game_time by hand to pass or fall short of a
 * delay. The last ones check the drain of cyberspace projectiles without firing.
 */
#include "mapFixture.h"
#include "terrainWorldTest.h"
#include "source/tarvo/physics/physics.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/damage.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/terrainQuery.h"
#include "source/tarvo/objects/weaponAmmo.h"
#include "source/tarvo/objects/weapons.h"
#include "tests/support/tarvoTables.h"

#include <vector>
#include <optional>

namespace
{
// The view's rays come from a double: every point inside a 100 x 100 view
// looks along +x; points outside have no ray.
std::vector<std::pair<i32, i32>> g_asked;
bool AlongX(i32 x, i32 y, fix out[3])
{
    // Points are recorded before the bounds check, so a refused point shows up in g_asked as well;
    // the test that aims outside the view relies on that.
    g_asked.push_back({x, y});
    if (x < 0 || y < 0 || x >= 100 || y >= 100)
        return false;
    out[0] = 0x10000;
    out[1] = out[2] = 0;
    return true;
}

class Weapons : public TerrainWorldTest
{
protected:
    void SetUp() override
    {
        TerrainWorldTest::SetUp();
        // saved_hooks is filled before the double is installed and reset in TearDown, because rays
        // is a member and must not stay installed once the fixture is gone.
        saved_hooks.emplace();
        tarvo::Install(&rays);
        OpenRoom(5, 5, 30, 30);
        reset_damage_state();
        reset_weapon_state();
        g_asked.clear();
        std::memset(gun_props, 0, sizeof gun_props);
        std::memset(ammo_props, 0, sizeof ammo_props);
        std::memset(beam_gun_props, 0, sizeof beam_gun_props);
        std::memset(hand_to_hand_props, 0, sizeof hand_to_hand_props);
        // Ball type for the player and the targets.
        ObjCommonProps& p = obj_common_props[triple_type_index(kBall)];
        p.physics_kind = 1;
        p.size = 48;
        p.mass = 0x10000;
        p.flags = PROP_FLAG_PLACE_BODY;
        p.hit_points = 200;
        p.vulnerability = 0xFF;
        player_state.player_obj = (u16)Ball(0x880, 0x1080);
        for (WeaponSlot& s : player_state.weapon_slots)
            s.subclass = 0xFF;
        player_state.current_weapon = 0;
        player_state.game_time = 10000;
        player_state.difficulty[0] = 2;
        time_running = 1;
        // Gun 0 (a pistol) takes ammunition subclass 0 type 0, fire delay 3.
        gun_props[0] = {3, 0x01};
        ammo_props[0].attack = {10, 2, 0x01, 1};
        ammo_props[0].b8 = 12;
        ammo_props[0].b9 = 4;
        ammo_props[0].w10 = 1;  // the ray's spread
        ammo_props[0].b12 = 20; // and reach, in tiles
        // Gun 5 (subclass 1 type 0) is automatic, rate 100 per unit.
        gun_props[5] = {100, 0x01};
        Step();
    }
    void TearDown() override
    {
        saved_hooks.reset();
        time_running = 0;
        TerrainWorldTest::TearDown();
    }
    static constexpr i32 kBall = MAKE_TRIPLE(6, 0, 0);
    // Coordinates count 0x100 to a tile, so x 0x880 is the middle of tile 8. The move is checked
    // because a ball left unplaced would make a shot miss for the wrong reason.
    static ObjID Ball(u16 x, u16 y)
    {
        const ObjID id = create_object(kBall);
        objs[id].hit_points = 200;
        const ObjLoc l = {x, y, 16, 0, 0, 0};
        EXPECT_EQ(move_object_to(id, &l, true), 0);
        return id;
    }
    static WeaponSlot& Slot() { return player_state.weapon_slots[0]; }
    std::optional<WorldTablesSaver> saved_hooks;
    struct Rays : ObjectRenderNone
    {
        bool ScreenPointToRay(i32 x, i32 y, fix out[3]) override { return AlongX(x, y, out); }
    } rays;
};

TEST_F(Weapons, SingleShotHitsTheObjectInFrontOncePerDelay)
{
    // The target is 0x1000, or 16 tiles, ahead of the player and so inside the ammunition's reach
    // of 20.
    const ObjID target = Ball(0x1880, 0x1080);
    Step();
    Slot() = {0, 0, 5, 0, 0};
    EXPECT_TRUE(fire_weapon(50, 50, true));
    EXPECT_EQ(Slot().ammo_or_heat, 4);
    EXPECT_LT(objs[target].hit_points, 200);
    // Counter 2 goes up for each round fired and counter 3 for a hit.
    EXPECT_EQ(player_state.stat_counters[2], 1u);
    EXPECT_EQ(player_state.stat_counters[3], 1u);
    EXPECT_EQ(weapon_fire.hand_frame, 2);
    // The fire delay is 3 × 10 units; a held trigger never fires a single shot.
    player_state.game_time += 29;
    // A refused press at 29 units must not restart the delay, or the press at 30 would fail as
    // well.
    EXPECT_FALSE(fire_weapon(50, 50, true));
    player_state.game_time += 1;
    EXPECT_FALSE(fire_weapon(50, 50, false));
    EXPECT_TRUE(fire_weapon(50, 50, true));
    EXPECT_EQ(Slot().ammo_or_heat, 3);
    // Empty: nothing fires.
    Slot().ammo_or_heat = 0;
    player_state.game_time += 100;
    EXPECT_FALSE(fire_weapon(50, 50, true));
}

TEST_F(Weapons, NothingFiresWhenDeadStoppedOrUnarmed)
{
    Slot() = {0, 0, 5, 0, 0};
    // Each row breaks one condition alone: the player is dead, time is stopped, or the current
    // slot holds no weapon.
    struct Case
    {
        u8 dead, running, current;
    } cases[] = {{1, 1, 0}, {0, 0, 0}, {0, 1, 7}, {0, 1, 200}};
    for (const Case& c : cases)
    {
        player_state.dead = c.dead;
        time_running = c.running;
        player_state.current_weapon = c.current;
        EXPECT_FALSE(fire_weapon(50, 50, true)) << (int)c.dead << (int)c.running << (int)c.current;
    }
    EXPECT_EQ(Slot().ammo_or_heat, 5);
}

TEST_F(Weapons, OutsideTheViewAimsAtTheCentreAndCountsAsAPress)
{
    Slot() = {0, 0, 5, 0, 0};
    // A held trigger outside the view: the press counts as fresh.
    EXPECT_TRUE(fire_weapon(500, 40, false));
    ASSERT_GE(g_asked.size(), 2u);
    EXPECT_EQ(g_asked[0], std::make_pair(500, 40));
    EXPECT_EQ(g_asked[1], std::make_pair(0, 0)); // no view region: its centre is the origin
    EXPECT_EQ(Slot().ammo_or_heat, 4);
}

TEST_F(Weapons, AutomaticBurstsAndHeldFire)
{
    player_state.auto_fire_rate = 100;
    Slot() = {1, 0, 20, 0, 0};
    // A fresh press fires a burst of three, then waits 60 units.
    EXPECT_TRUE(fire_weapon(50, 50, true));
    EXPECT_EQ(Slot().ammo_or_heat, 17);
    // At 59 units a fresh press and a held trigger are both refused, so the wait after a burst
    // binds both.
    player_state.game_time += 59;
    EXPECT_FALSE(fire_weapon(50, 50, true));
    EXPECT_FALSE(fire_weapon(50, 50, false));
    player_state.game_time += 1;
    // Held fire yields elapsed * rate / 1500 rounds, or one per 15 units at rate 100. The rows run
    // in order on one clock, so the third depends on the remainder the second leaves. 1000 units
    // would allow 66 rounds, but the call stops at 8, and the last row stops at the 2 the gun
    // holds.
    struct Case
    {
        u32 elapsed;
        u8 rounds;
        u8 fired;
    } cases[] = {
        {15, 20, 1}, // 1500 / rate units fire one round
        {14, 20, 0}, // not yet: the remainder carries
        {1, 20, 1},  // 14 + 1 units with the carried remainder
        {1000, 20, 8}, {1000, 2, 2},
    };
    // Counting starts from now, so the 60 units waited after the burst add nothing to the first
    // row.
    player_state.last_fire_time = player_state.game_time;
    for (const Case& c : cases)
    {
        Slot().ammo_or_heat = c.rounds;
        player_state.game_time += c.elapsed;
        const u32 before = player_state.stat_counters[2];
        EXPECT_EQ(fire_weapon(50, 50, false), c.fired > 0) << c.elapsed;
        EXPECT_EQ(player_state.stat_counters[2] - before, c.fired) << c.elapsed;
        EXPECT_EQ(Slot().ammo_or_heat, c.rounds - c.fired) << c.elapsed;
    }
}

TEST_F(Weapons, BeamHeatOverloadAndEnergy)
{
    const ObjID target = Ball(0x1880, 0x1080);
    Step();
    // Energy weapons share this table with hand-to-hand ones: subclass 3 type 0 reads entry 0 and
    // subclass 4 type 0 reads entry 2.
    hand_to_hand_props[2].attack = {10, 2, 0x01, 1};
    hand_to_hand_props[2].b8 = 40; // heat factor
    hand_to_hand_props[2].b9 = 5;
    hand_to_hand_props[2].b10 = 1;
    hand_to_hand_props[2].w11 = 20;
    player_state.energy = 200;
    // The overload fires at 100 in place of the setting of 50: 100 * 40 / 100 = 40 energy, doubled
    // to 80.
    Slot() = {4, 0, 0, 50 | ENERGY_OVERLOAD, 0};
    EXPECT_TRUE(fire_weapon(50, 50, true));
    EXPECT_EQ(Slot().setting_or_ammo_type, 50); // the overload is used up
    EXPECT_EQ(Slot().ammo_or_heat, 100);
    EXPECT_EQ(player_state.energy, 200 - 80);
    EXPECT_LT(objs[target].hit_points, 200);
    EXPECT_EQ(player_state.stat_counters[3], 1u);
    player_state.game_time += 1000;
    EXPECT_FALSE(fire_weapon(50, 50, true)); // too hot
    Slot().ammo_or_heat = 0;
    // Setting 50 costs 50 * 40 / 100 = 20, so 19 falls one short.
    player_state.energy = 19;
    EXPECT_FALSE(fire_weapon(50, 50, true)); // no energy
}

TEST_F(Weapons, HandToHandHitsWithinReachAndPaysItsEnergy)
{
    const ObjID target = Ball(0x9C0, 0x1080); // just over a tile ahead
    Step();
    hand_to_hand_props[0].attack = {10, 2, 0x01, 1};
    hand_to_hand_props[0].b8 = 10; // energy cost
    hand_to_hand_props[0].b9 = 2;  // damage
    hand_to_hand_props[0].b10 = 2; // reach in tiles
    Slot() = {3, 0, 0, 0, 0};
    player_state.energy = 4; // less than the cost: a weaker blow
    // Unlike an energy weapon, a blow is not refused for lack of energy: it takes the 4 that are
    // left.
    EXPECT_TRUE(fire_weapon(50, 50, true));
    EXPECT_EQ(player_state.energy, 0);
    EXPECT_EQ(player_state.stat_counters[3], 1u);
    const i16 after_weak = objs[target].hit_points;
    EXPECT_LT(after_weak, 200);
    // No energy left: the blow lands with no strength.
    player_state.game_time += 1000;
    EXPECT_TRUE(fire_weapon(50, 50, true));
    EXPECT_EQ(player_state.stat_counters[3], 2u);
    // Out of reach: a swing at the air.
    remove_object(target);
    // The new ball is 0x1400 - 0x880 = 0xB80, or 11.5 tiles, away. The swing still counts as
    // fired, so fire_weapon returns true and only the hit counter stands still.
    Ball(0x1400, 0x1080);
    Step();
    player_state.game_time += 1000;
    EXPECT_TRUE(fire_weapon(50, 50, true));
    EXPECT_EQ(player_state.stat_counters[3], 2u);
}

TEST_F(Weapons, ProjectileGunLaunchesAProjectileTiedToThePlayer)
{
    beam_gun_props[0].b8 = 2;        // launch speed
    beam_gun_props[0].d9 = 0x020000; // projectile
    ObjCommonProps& p = obj_common_props[triple_type_index(0x020000)];
    p.physics_kind = 1;
    p.size = 8;
    p.mass = 0x1000;
    gun_props[triple_type_index(0x000200) - triple_type_index(0)] = {5, 0x21};
    Slot() = {2, 0, 1, 0, 0};
    EXPECT_TRUE(fire_weapon(50, 50, true));
    EXPECT_EQ(Slot().ammo_or_heat, 0);
    ObjID shot = 0;
    // Id 0 stands for no object, so the search starts at 1 and shot stays 0 when nothing was
    // launched.
    for (ObjID id = 1; id < NUM_OBJECTS; ++id)
        if (objs[id].active && objs[id].obj_class == 2)
            shot = id;
    ASSERT_NE(shot, 0);
    const Class2Record* r = (const Class2Record*)obj_class_record(shot);
    // The projectile carries its origin: the player's object in w6, the gun's triple (subclass 2
    // type 0) in d8, and in d12 a time 1000 units ahead.
    EXPECT_EQ(r->w6, player_state.player_obj);
    EXPECT_EQ(r->d8, 0x0200u);
    EXPECT_EQ(r->d12, player_state.game_time + 1000);
    EXPECT_EQ(objs[shot].loc.heading, 64); // along +x
    // Empty now: a fresh press only brings up the panel.
    player_state.game_time += 1000;
    EXPECT_FALSE(fire_weapon(50, 50, true));
}

TEST_F(Weapons, CyberspaceProgramsFireTheirProjectiles)
{
    level_map.cyberspace = 1;
    // current_selection[4] picks the program, and the version held for it here becomes the
    // projectile's power in d8.
    player_state.software_version[0] = 3;
    player_state.current_selection[4] = 0;
    EXPECT_FALSE(fire_weapon(50, 50, false)); // a held trigger launches nothing
    player_state.game_time += 60;
    EXPECT_TRUE(fire_weapon(50, 50, true));
    player_state.game_time += 59;
    EXPECT_FALSE(fire_weapon(50, 50, true));
    ObjID shot = 0;
    for (ObjID id = 1; id < NUM_OBJECTS; ++id)
        if (objs[id].active && obj_triple(objs[id]) == 0x2010B)
            shot = id;
    ASSERT_NE(shot, 0);
    EXPECT_EQ(((const Class2Record*)obj_class_record(shot))->d8, 3u);
    // Program 2 fires nothing; a program not carried neither.
    player_state.game_time += 100;
    player_state.current_selection[4] = 2;
    // Program 2 is carried, so its kind, not its absence, stops the launch.
    player_state.software_version[2] = 1;
    EXPECT_FALSE(fire_weapon(50, 50, true));
    player_state.game_time += 100;
    player_state.current_selection[4] = 1;
    EXPECT_FALSE(fire_weapon(50, 50, true));
}

TEST_F(Weapons, InventoryQueriesAndWeaponChange)
{
    gun_props[0] = {3, 0x16}; // ammunition subclass 1, types 1 and 2
    EXPECT_EQ(weapon_first_ammo(0x000000), 0x010101);
    EXPECT_EQ(weapon_auto_fire_rate(MAKE_TRIPLE(0, 1, 0)), 100);
    EXPECT_FALSE(weapon_has_ammo(0x000000));
    // Three loose rounds of the second accepted type are enough; no clip is needed.
    player_state.ammo_loose[class_type_index(0x010102)] = 3;
    EXPECT_TRUE(weapon_has_ammo(0x000000));
    // A hot energy weapon shows the overheat flag when it becomes current.
    player_state.weapon_slots[2] = {4, 0, 60, 50, 0};
    player_state.last_trigger_press = 99;
    change_weapon(2);
    EXPECT_TRUE(weapon_fire.overheat_shown);
    EXPECT_EQ(player_state.last_trigger_press, 0u);
    EXPECT_EQ(weapon_fire.hand_frame, 1);
    // Slot 3 holds a gun that is no energy weapon, so changing to it must clear the flag the hot
    // one left.
    player_state.weapon_slots[3] = {0, 0, 0, 0, 0};
    change_weapon(3);
    EXPECT_FALSE(weapon_fire.overheat_shown);
}
} // namespace

namespace
{
TEST(CyberDrain, PowerFromDataIsHeldToItsRange)
{
    // The drain is 0x2D5 = 725 divided by 6 - attack, with attack held to 0..5: attack 0 gives 120
    // and attack 5 the full 725. Armour then shifts it down: 725 / 3 = 241, and 241 >> 2 = 60 for
    // armour 0x40. Armour 0xC0 brings 120 down to 1.
    struct Case
    {
        u32 attack;
        u8 armour;
        i32 drain;
    } cases[] = {
        {0, 0, 0x2D5 / 6}, {5, 0, 0x2D5},
        {6, 0, 0x2D5}, // 6 would divide by zero
        {0xFF, 0, 0x2D5},  {3, 0x40, 0x2D5 / 3 >> 2},
        {0, 0xC0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cyber_drain_amount(c.attack, c.armour), c.drain) << c.attack << " " << (int)c.armour;
}

TEST_F(Weapons, DrainingProgramWearsDownAnActiveTarget)
{
    level_map.cyberspace = 1;
    // The hit is delivered by calling projectile_collision_hit directly, so neither object is
    // moved into the room.
    const ObjID target = create_object(MAKE_TRIPLE(6, 0, 0));
    objs[target].frame = 1;
    objs[target].hit_points = 300;
    const ObjID shot = create_object(MAKE_TRIPLE(2, 1, 11));
    Class2Record* r = (Class2Record*)obj_class_record(shot);
    r->w6 = player_state.player_obj;
    r->d8 = 9; // power past its range: held to 5
    projectile_collision_hit(shot, target);
    // Power 5 drains 725, more than the 300 points, and the result stops at 0 rather than going
    // negative.
    EXPECT_EQ(objs[target].hit_points, 0);
    EXPECT_EQ(objs[target].frame, 0); // drained out
    EXPECT_TRUE(destroyed_obj_queued(shot));
    const ObjID other = create_object(MAKE_TRIPLE(6, 0, 0));
    objs[other].frame = 1;
    objs[other].hit_points = 1000;
    const ObjID shot2 = create_object(MAKE_TRIPLE(2, 1, 11));
    r = (Class2Record*)obj_class_record(shot2);
    r->w6 = player_state.player_obj;
    // Power 0 drains 725 / 6 = 120, so the target keeps 880 points.
    r->d8 = 0;
    projectile_collision_hit(shot2, other);
    EXPECT_EQ(objs[other].hit_points, 1000 - 0x2D5 / 6);
    EXPECT_EQ(objs[other].anim_counter, 0);
}
} // namespace
