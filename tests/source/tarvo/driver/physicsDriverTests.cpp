// The driver's bookkeeping: the fixed step against the tick's game time,
// bodies coming to rest, push backs, the player on a solid tile, bodies
// leaving the map, the state conversions and the push of a stunned critter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "source/host/vdGameHooks.h"
#include "source/tarvo/critters/critterAi.h"
#include "source/tarvo/driver/physicsDriver.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/gamesys/gameViewTick.h"
#include "source/tarvo/gamesys/hotkeys.h"
#include "source/tarvo/gamesys/movementControls.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/gamesys/viewMouse.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/damage.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/playerOps.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/terrainQuery.h"
#include "source/tarvo/objects/critterHooks.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "tools/levelwriter/levelWriter.h"
#include "tests/support/hostTables.h"
#include "tests/support/tarvoTables.h"

namespace
{
const i32 kItem = 0x080000;

// The driver's own bodies, without its collision handling, gravity or push
// (tests that watch those add them).
struct DriverBodies : ObjectPhysicsDriverNone
{
    i32 CreateObjectBody(ObjID id, const PhysState* state) override
    {
        return phys_create_object_body(id, state);
    }
};

// The view's rays, all straight ahead along x.
struct RaysAlongX : ObjectRenderNone
{
    bool ScreenPointToRay(i32, i32, fix out[3]) override
    {
        out[0] = 1 << 16;
        out[1] = out[2] = 0;
        return true;
    }
};

class PhysicsDriver : public ::testing::Test
{
protected:
    WorldTablesSaver savedWorld;
    DriverBodies bodies;
    RaysAlongX alongX;

    void SetUp() override
    {
        UninstallObjectSeams();
        std::memset(&player_state, 0, sizeof player_state);
        // Standing at full height: the walk is not slowed by posture.
        player_state.move_field_2 = 0xBD00;
        std::memset(obj_common_props, 0, sizeof obj_common_props);
        std::memset(level_texture_props, 0, sizeof level_texture_props);
        std::memset(latest_controls, 0, sizeof latest_controls);
        std::memset(mouse_controls, 0, sizeof mouse_controls);
        destroyed_obj_count = 0;
        phys_set_terrain_query(&check_terrain_collision);
        tarvo::Install(&bodies);
        install_contact_handlers();
        physics_init();
        std::string level = "height_shift 3\n";
        for (int y = 20; y <= 25; y++)
            level += "row " + std::to_string(y) + " " + std::string(28, '#') + std::string(8, '.') +
                     std::string(28, '#') + "\n";
        std::string why;
        ASSERT_TRUE(build_level(level, &why)) << why;
        obj_common_props[triple_type_index(0x0E0006)].size = 48;
        obj_common_props[triple_type_index(kItem)].physics_kind = 1;
        obj_common_props[triple_type_index(kItem)].size = 24;
        ObjLoc start = {30 * 256 + 128, 22 * 256 + 128, 0, 0, 0x40, 0};
        ASSERT_EQ(create_player_object(&start), 0);
        me = (ObjID)player->player_obj;
        time_running = 1;
        physics_running = 1;
        safety_net = 0;
    }
    void TearDown() override { UninstallObjectSeams(); }
    // A cyberspace level with the player made at (30, 22) facing east: its
    // object, a flyer.
    static ObjID EnterCyberspace()
    {
        physics_init();
        level_map.cyberspace = 1;
        ObjLoc start = {30 * 256 + 128, 22 * 256 + 128, 40, 0, 0x40, 0};
        EXPECT_EQ(create_player_object(&start), 0);
        return (ObjID)player->player_obj;
    }
    static void Tick(i32 units, i32 count = 1)
    {
        for (i32 i = 0; i < count; i++)
        {
            player->tick_delta = units;
            step_player_physics();
        }
    }
    ObjID me = 0;
};

TEST_F(PhysicsDriver, TheTicksGameTimeRunsWholeStepsAndCarriesTheRest)
{
    struct Case
    {
        i32 units;
        fix remainder;
    } cases[] = {
        {10, 10 * 65536 / 280 - PHYS_STEP},
        {5, 5 * 65536 / 280},
        // A long tick is held to 46.67 units: five steps.
        {400, 0x2EAAAA / 280 - 5 * PHYS_STEP},
    };
    for (const Case& c : cases)
    {
        phys_time_remainder = 0;
        Tick(c.units);
        EXPECT_EQ(phys_time_remainder, c.remainder) << c.units;
    }
}

TEST_F(PhysicsDriver, AnItemAtRestLosesItsBodyAndGetsANewOneWhenMovedAgain)
{
    const ObjID item = create_object(kItem);
    ObjLoc loc = {32 * 256 + 128, 22 * 256 + 128, 60, 0, 0, 0};
    ASSERT_EQ(move_object_to(item, &loc, true), 0);
    const i32 handle = objs[item].ph;
    ASSERT_GE(handle, 0);
    Tick(10, 200);
    EXPECT_EQ(objs[item].ph, -1);
    EXPECT_EQ(obj_body_table[handle], 0);
    EXPECT_LT(phys_row_of(handle), 0);
    // It lies on the floor where the body left it.
    EXPECT_EQ(objs[item].loc.x >> 8, 32);
    EXPECT_LT(objs[item].loc.z, 20);
    // The player keeps its walker however long it stands.
    EXPECT_GE(phys_row_of(objs[me].ph), 0);
    ASSERT_EQ(move_object_to(item, &loc, true), 0);
    EXPECT_GE(objs[item].ph, 0);
}

TEST_F(PhysicsDriver, ATypeThatKeepsItsBodyKeepsIt)
{
    obj_common_props[triple_type_index(kItem)].flags = PROP_FLAG_PLACE_BODY;
    const ObjID item = create_object(kItem);
    ObjLoc loc = {32 * 256 + 128, 22 * 256 + 128, 60, 0, 0, 0};
    ASSERT_EQ(move_object_to(item, &loc, true), 0);
    Tick(10, 200);
    EXPECT_GE(objs[item].ph, 0);
}

TEST_F(PhysicsDriver, ASecondPushBackInARowIsReported)
{
    EXPECT_TRUE(push_back_object(me));
    EXPECT_FALSE(push_back_object(me));
    EXPECT_TRUE(push_back_object(me));
    // The record is forgotten three ticks later.
    Tick(10, 3);
    EXPECT_TRUE(push_back_object(me));
}

// A body that ends up inside a solid tile used to stop the game; the
// player is put back where it last stood instead.
TEST_F(PhysicsDriver, ThePlayerOnASolidTileIsPutBack)
{
    Tick(10, 5);
    const ObjLoc good = objs[me].loc;
    PhysState s = {};
    s.pos[0] = 26 << 16;
    s.pos[1] = 22 << 16;
    s.pos[2] = 1 << 15;
    phys_set_state(objs[me].ph, &s);
    Tick(10, 1);
    EXPECT_EQ(objs[me].loc.x >> 8, good.x >> 8);
    EXPECT_EQ(objs[me].loc.y >> 8, good.y >> 8);
    EXPECT_TRUE(physics_running);
    const i32 row = phys_row_of(objs[me].ph);
    EXPECT_EQ(phys_state[row][0].pos >> 16, 30);
}

TEST_F(PhysicsDriver, ABodyLeavingTheMapDestroysItsObject)
{
    const ObjID item = create_object(kItem);
    ObjLoc loc = {32 * 256 + 128, 22 * 256 + 128, 60, 0, 0, 0};
    ASSERT_EQ(move_object_to(item, &loc, true), 0);
    const i32 row = phys_row_of(objs[item].ph);
    phys_state[row][0].pos = -(2 << 16);
    physics_out_of_map_callback(objs[item].ph);
    ASSERT_EQ(destroyed_obj_count, 1);
    EXPECT_EQ(destroyed_objs[0], item);
    // Inside the map nothing happens; a handle without a body is ignored.
    phys_state[row][0].pos = 40 << 16;
    physics_out_of_map_callback(objs[item].ph);
    physics_out_of_map_callback(-1);
    physics_out_of_map_callback(95);
    EXPECT_EQ(destroyed_obj_count, 1);
}

TEST_F(PhysicsDriver, StatesConvertToLocations)
{
    PhysState s = {};
    s.pos[0] = (30 << 16) + 0x8000;
    s.pos[1] = (22 << 16) + 0x4000;
    s.pos[2] = 1 << 16;
    struct
    {
        fix angle;
        u8 heading;
    } cases[] = {{0, 0x40}, {PHYS_TWO_PI / 4, 0x00}, {-PHYS_TWO_PI / 4, 0x80}, {PHYS_TWO_PI / 2, 0xC0}};
    for (auto c : cases)
    {
        s.pos[3] = c.angle;
        ObjLoc loc = {};
        physics_state_to_location(&s, &loc);
        EXPECT_EQ(loc.x, 30 * 256 + 128);
        EXPECT_EQ(loc.y, 22 * 256 + 64);
        EXPECT_EQ(loc.z, 1 << 6);
        EXPECT_NEAR(loc.heading, c.heading, 1) << c.angle;
    }
}

TEST_F(PhysicsDriver, GravityAndRadiusByModelKind)
{
    const ObjID item = create_object(kItem);
    ObjLoc loc = {32 * 256 + 128, 22 * 256 + 128, 60, 0, 0, 0};
    ASSERT_EQ(move_object_to(item, &loc, true), 0);
    EXPECT_EQ(set_object_gravity(item, 1 << 16), 0);
    fix block[6];
    phys_get_params_k1(objs[item].ph, block);
    EXPECT_EQ(block[4], 1 << 16);
    EXPECT_EQ(set_object_gravity(me, 2 << 16), 0);
    const ObjID plain = create_object(0x070300);
    EXPECT_EQ(set_object_gravity(plain, 0), 0); // no body
    EXPECT_EQ(object_phys_radius(me), 0x8000);
    EXPECT_EQ(object_phys_radius(item), 24 * 2048 / 3);
    EXPECT_EQ(object_phys_radius(plain), 0x8000);
}
} // namespace

namespace
{
// In cyberspace the player's object is a flyer; its controls drive it and
// its view angles follow it.
TEST_F(PhysicsDriver, InCyberspaceThePlayerFlies)
{
    const ObjID flyer = EnterCyberspace();
    const i32 row = phys_row_of(objs[flyer].ph);
    ASSERT_GE(row, 0);
    EXPECT_EQ(phys_params[row].w[PHYS_W_TAG], PHYS_TAG_FLYER);
    const ObjLoc before = objs[flyer].loc;
    latest_controls[MC_FORWARD] = 100;
    Tick(10, 30);
    latest_controls[MC_FORWARD] = 0;
    level_map.cyberspace = 0;
    EXPECT_NE(objs[flyer].loc.x, before.x);
}

// However long the flyer thrusts, diving or climbing, into a wall, the
// floor or the ceiling, it stops short of it: its place stays an open tile
// of the room, three quarters of a tile or more from every face, and its
// body stays.
TEST_F(PhysicsDriver, TheFlyerStopsAtTheRoomsWallsFloorAndCeiling)
{
    obj_common_props[triple_type_index(0x0E0006)].mass = 312; // the demo player's
    struct
    {
        const char* what;
        u8 heading;
        i8 pitch;
    } cases[] = {
        {"east", 0x40, 0},  {"west", 0xC0, 0},          {"north", 0x00, 0},
        {"south", 0x80, 0}, {"diving east", 0x40, 100}, {"climbing west", 0xC0, -100},
    };
    for (const auto& c : cases)
    {
        physics_init();
        level_map.cyberspace = 1;
        ObjLoc start = {30 * 256 + 128, 22 * 256 + 128, 40, 0, c.heading, 0};
        ASSERT_EQ(create_player_object(&start), 0);
        const ObjID flyer = (ObjID)player->player_obj;
        // The terminal's trap sets the arrival's height.
        start.z = 96;
        ASSERT_EQ(move_object_to(flyer, &start, true), 0);
        std::memset(latest_controls, 0, sizeof latest_controls);
        fix closest = 0x7FFFFFFF;
        for (i32 i = 0; i < 300; i++)
        {
            latest_controls[MC_JUMP] = 100;
            // The pitch is held for a moment, then the flyer thrusts on.
            latest_controls[MC_FORWARD] = i < 10 ? c.pitch : 0;
            Tick(10);
            const ObjLoc& l = objs[flyer].loc;
            const MapTile* t = level_tile(l.x >> 8, l.y >> 8);
            ASSERT_TRUE(t && t->kind != 0)
                << c.what << " tick " << i << " at " << (l.x >> 8) << ", " << (l.y >> 8);
            const i32 row = phys_row_of(objs[flyer].ph);
            ASSERT_GE(row, 0) << c.what << " tick " << i;
            const fix x = phys_state[row][0].pos, y = phys_state[row][1].pos, z = phys_state[row][2].pos;
            const fix gap =
                std::min({x - (28 << 16), (36 << 16) - x, y - (20 << 16), (26 << 16) - y, z, (4 << 16) - z});
            closest = std::min(closest, gap);
        }
        // Three quarters of a tile: from there the face ahead shows its
        // outlines in the view.
        EXPECT_GE(closest, 0xC000) << c.what;
        EXPECT_LT(closest, 0xD000) << c.what << ": it reached no face";
        std::memset(latest_controls, 0, sizeof latest_controls);
    }
    level_map.cyberspace = 0;
}

// The flyer's bank and roll follow the square of their input (sign kept),
// its climb and dive too; the thrust is three times the thrust byte. The
// cyberspace speed program (its HUD flag) doubles the drive, climb and
// roll, not the bank.
TEST_F(PhysicsDriver, TheFlyersControlsGrowWithTheSquareOfTheirInput)
{
    const i32 row = phys_row_of(objs[EnterCyberspace()].ph);
    ASSERT_GE(row, 0);
    struct
    {
        u32 hud_flags;
        i32 control;
        i8 value;
        i32 word;
        fix expected;
    } cases[] = {
        {0, MC_TURN, 100, 2, 0xC8000},    // 20.0 squared / 32
        {0, MC_TURN, -50, 2, -0x32000},   // -10.0: -3.125
        {0, MC_SIDEWAYS, 70, 3, 0x32000}, // 10.0: 3.125
        {0, MC_FORWARD, -100, 1, -0xC8000},
        {0, MC_JUMP, 50, 0, 150 << 16},
        {0x4000, MC_FORWARD, -100, 1, -2 * 0xC8000},
        {0x4000, MC_SIDEWAYS, 70, 3, 2 * 0x32000},
        {0x4000, MC_JUMP, 50, 0, 300 << 16},
        {0x4000, MC_TURN, 100, 2, 0xC8000},
    };
    for (const auto& c : cases)
    {
        player->hud_flags = c.hud_flags;
        std::memset(latest_controls, 0, sizeof latest_controls);
        latest_controls[c.control] = c.value;
        Tick(1);
        EXPECT_EQ(phys_params[row].w[c.word], c.expected)
            << c.control << " " << (int)c.value << " flags " << c.hud_flags;
    }
    player->hud_flags = 0;
    std::memset(latest_controls, 0, sizeof latest_controls);
    level_map.cyberspace = 0;
}

// In cyberspace a projectile hits the objects that share its place, but
// not the player or the one who fired it.
TEST_F(PhysicsDriver, InCyberspaceAProjectileTouchesWhatSharesItsPlace)
{
    const ObjID flyer = EnterCyberspace();
    auto Place = [](i32 triple, i32 dx)
    {
        const ObjID id = create_object(triple);
        ObjLoc loc = {(u16)(31 * 256 + 128 + dx), 22 * 256 + 128, 40, 0, 0, 0};
        EXPECT_EQ(move_object_to(id, &loc, true), 0);
        return id;
    };
    const ObjID shooter = Place(kItem, -40), target = Place(kItem, 40), shot = Place(0x020100, 0);
    ASSERT_TRUE(shooter && target && shot);
    ((Class2Record*)obj_class_record(shot))->w6 = (u16)shooter;
    static std::vector<std::pair<ObjID, ObjID>> touches;
    touches.clear();
    struct Touches : DriverBodies
    {
        i32 ObjectCollision(ObjID a, ObjID b) override
        {
            touches.push_back({a, b});
            return 0;
        }
    } watch;
    tarvo::Install(&watch);
    Tick(1);
    level_map.cyberspace = 0;
    EXPECT_EQ(touches, (std::vector<std::pair<ObjID, ObjID>>{{shot, target}})) << flyer;
}

// The hit timers of every projectile run down by one a tick while the
// physics runs, to 0.
TEST_F(PhysicsDriver, AProjectilesHitTimersRunDownEachTick)
{
    const ObjID shot = create_object(0x020100);
    ASSERT_NE(shot, 0);
    Class2Record* r = (Class2Record*)obj_class_record(shot);
    r->w32 = 2;
    r->w34 = 1;
    Tick(10);
    EXPECT_EQ(r->w32, 1);
    EXPECT_EQ(r->w34, 0);
    time_running = 0;
    Tick(10);
    EXPECT_EQ(r->w32, 1);
    time_running = 1;
    Tick(10, 2);
    EXPECT_EQ(r->w32, 0);
    EXPECT_EQ(r->w34, 0);
}

// The walker's control words after one short tick (no physics step) are
// those of the given controls.
class WalkerControls : public PhysicsDriver
{
protected:
    void SetUp() override
    {
        PhysicsDriver::SetUp();
        player_lean = 0;
        row = phys_row_of(objs[me].ph);
        ASSERT_GE(row, 0);
    }
    void TearDown() override
    {
        motion_hardware_mode = 0;
        std::memset(latest_controls, 0, sizeof latest_controls);
        PhysicsDriver::TearDown();
    }
    // One tick of at most 8 units: no physics step runs.
    void Drive(i32 units, i8 side, i8 forward, i8 jump, i8 turn)
    {
        std::memset(latest_controls, 0, sizeof latest_controls);
        latest_controls[MC_SIDEWAYS] = side;
        latest_controls[MC_FORWARD] = forward;
        latest_controls[MC_JUMP] = jump;
        latest_controls[MC_TURN] = turn;
        phys_time_remainder = 0;
        Tick(units);
    }
    ::testing::AssertionResult Controls(fix forward, fix turn, fix side, fix vertical)
    {
        PhysBodyParams given = phys_params[row];
        phys_control_walker(objs[me].ph, forward, turn, side, 0, vertical, 0);
        if (std::memcmp(&given, &phys_params[row], sizeof given) == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "other controls than forward " << forward << " turn " << turn
                                             << " side " << side << " vertical " << vertical;
    }
    i32 row = -1;
};

// The jump hardware lifts higher than a plain jump and carries the player
// further, for a share of its version's energy use a tick; a fraction of
// a unit waits for the next use, and short energy gives a weaker lift.
TEST_F(WalkerControls, TheJumpHardwareLiftsForItsEnergy)
{
    static i32 counted;
    struct Counts : ObjectGameNone
    {
        void CountEnergyUsed(i32 amount) override { counted += amount; }
    } counts;
    tarvo::Install(&counts);
    struct
    {
        u8 status, version, energy;
        i32 carry;
        i8 side, forward;
        u8 energy_after;
        i32 carry_after, counted;
        fix forward_drive, side_drive, vertical;
    } cases[] = {
        // 30 x 8 = 240: no whole unit yet.
        {1, 2, 100, 0, 0, 0, 100, 240, 0, 0, 0, 70 << 16},
        {1, 2, 100, 240, 0, 0, 99, 224, 50, 0, 0, 70 << 16},
        // 35 x 8 + 255: two units needed, one there.
        {1, 3, 1, 255, 0, 0, 0, 23, 50, 0, 0, 40 << 16},
        // Forward 8.0 grows by a quarter; no sideways drive.
        {1, 1, 100, 0, 70, 70, 100, 200, 0, 10 << 16, 0, 60 << 16},
        // Switched off, or no energy: a plain jump.
        {0, 2, 100, 0, 70, 0, 100, 0, 0, 0, 10 << 16, 50 << 16},
        {1, 2, 0, 0, 70, 0, 0, 0, 0, 0, 10 << 16, 50 << 16},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(&c - cases);
        player->hardware_status[13] = c.status;
        player->hardware_version[13] = c.version;
        player->energy = c.energy;
        jump_energy_carry = c.carry;
        counted = 0;
        game_request_flags = 0;
        Drive(8, c.side, c.forward, 50, 0);
        EXPECT_EQ(player->energy, c.energy_after);
        EXPECT_EQ(jump_energy_carry, c.carry_after);
        EXPECT_EQ(counted, c.counted);
        EXPECT_EQ(game_request_flags & 1, c.status && c.energy ? 1u : 0u);
        EXPECT_TRUE(Controls(c.forward_drive, 0, c.side_drive, c.vertical));
    }
}

// The running motion hardware drives at 50.0; below version 3 it turns
// only at the full rate of 40.0.
TEST_F(WalkerControls, TheEarlyRunningHardwareTurnsOnlyAtFullRate)
{
    motion_hardware_mode = 2;
    struct
    {
        u8 version;
        i8 turn;
        fix expected;
    } cases[] = {
        {2, 10, -(40 << 16)},
        {1, -1, 40 << 16},
        {2, 0, 0},
        {3, 10, -(2 << 16)},
    };
    for (const auto& c : cases)
    {
        player->hardware_version[12] = c.version;
        Drive(8, 0, 0, 0, c.turn);
        EXPECT_TRUE(Controls(50 << 16, c.expected, 0, 0)) << (int)c.version << " " << (int)c.turn;
    }
}
} // namespace

namespace
{
TEST_F(PhysicsDriver, TheReachTestUsesTheOctagonalDistanceAndTheHeightBand)
{
    const ObjID item = create_object(kItem); // radius 0.25
    struct
    {
        u16 x, y;
        u8 z;
        fix range;
        bool within;
    } cases[] = {
        {32 * 256, 22 * 256 + 128, 32, 0x28000, true},   // 1.5 tiles away at the same height
        {33 * 256, 22 * 256 + 128, 32, 0x28000, false},  // 2.5 tiles
        {32 * 256, 23 * 256 + 128, 32, 0x28000, true},   // 1.5 + 0.5 = 2.0 diagonally
        {32 * 256, 24 * 256 + 128, 32, 0x28000, false},  // 1.5 + 1.0
        {32 * 256, 22 * 256 + 128, 250, 0x28000, false}, // far overhead
        // A little above the player's centre: twice the reach.
        {34 * 256, 22 * 256 + 128, 48, 0x28000, true},
        {34 * 256, 22 * 256 + 128, 32, 0x28000, false},
    };
    for (auto c : cases)
    {
        objs[me].loc.x = 30 * 256 + 128;
        objs[me].loc.y = 22 * 256 + 128;
        objs[me].loc.z = 32;
        objs[item].loc = {c.x, c.y, c.z, 0, 0, 0};
        EXPECT_EQ(objects_within_range(me, item, c.range), c.within) << c.x << "," << c.y << "," << (int)c.z;
    }
}
} // namespace

namespace
{
struct TileMove
{
    i32 ox, oy, nx, ny;
};
std::vector<TileMove> s_moves;

// Entering a tile runs its triggers and takes up its hazard bits; standing
// on it does nothing more.
TEST_F(PhysicsDriver, ATileChangeRunsTheTileTriggersOnce)
{
    s_moves.clear();
    struct Moves : ObjectGameNone
    {
        void CheckTileTriggers(i32 ox, i32 oy, i32 nx, i32 ny) override
        {
            s_moves.push_back({ox, oy, nx, ny});
        }
    } moves;
    tarvo::Install(&moves);
    level_tile(31, 22)->bytes[1] = 0x02 | 0x10;
    Tick(10, 3);
    ASSERT_TRUE(s_moves.empty());
    PhysState s = {};
    s.pos[0] = (31 << 16) + 0x8000;
    s.pos[1] = (22 << 16) + 0x8000;
    s.pos[2] = 0x8000;
    phys_set_state(objs[me].ph, &s);
    Tick(10, 3);
    ASSERT_EQ(s_moves.size(), 1u);
    EXPECT_EQ(s_moves[0].ox, 30);
    EXPECT_EQ(s_moves[0].nx, 31);
    EXPECT_EQ(tile_hazard_flags & 3, 3);
    // With time stopped no triggers run.
    time_running = 0;
    s.pos[0] = (32 << 16) + 0x8000;
    phys_set_state(objs[me].ph, &s);
    objs[me].loc.x = 32 * 256 + 128;
    update_player_tile();
    EXPECT_EQ(s_moves.size(), 1u);
}
} // namespace

namespace
{
const char* s_line;

// A thrown grenade leaves the hand along the view ray, is linked to the
// thrower so the two never collide, and gets its expiry event.
TEST_F(PhysicsDriver, AThrownGrenadeFliesPastThePlayerAndGetsItsExpiry)
{
    obj_common_props[triple_type_index(0x030000)].physics_kind = 1;
    obj_common_props[triple_type_index(0x030000)].size = 12;
    tarvo::Install(&alongX);
    Schedule* s = &level_map.schedule;
    ASSERT_EQ(schedule_init(s, 16), 0);
    player->game_time = 1000;
    Tick(10, 20);
    const fix player_x = phys_state[phys_row_of(objs[me].ph)][0].pos;
    const ObjID grenade = create_object(0x030000);
    object_on_cursor = grenade;
    object_cursor_mode = 1;
    throw_held_object(160, 100, 160, 100, 5 << 16);
    ASSERT_GE(objs[grenade].ph, 0);
    const i32 row = phys_row_of(objs[grenade].ph);
    EXPECT_GT(phys_state[row][0].vel, 4 << 16);
    EXPECT_EQ(phys_params[row].w[PHYS_W_PARTNER], phys_row_of(objs[me].ph) << 16);
    ASSERT_EQ(s->count, 1);
    const ScheduleEvent& e = s->storage[0];
    EXPECT_EQ(e.type, SCHED_OBJECT_EXPIRE);
    EXPECT_EQ((ObjID)(e.data[0] | e.data[1] << 8), grenade);
    EXPECT_EQ(e.data[2], grenade_expire_sequence);
    EXPECT_EQ(e.time, (1000 + 0x54) >> 4);
    EXPECT_EQ(((Class3Record*)obj_class_record(grenade))->b7, grenade_expire_sequence);
    Tick(10, 10);
    EXPECT_GT(objs[grenade].loc.x, (u16)(31 * 256 + 128));
    // The player was not knocked back by its own grenade.
    EXPECT_NEAR(phys_state[phys_row_of(objs[me].ph)][0].pos, player_x, 0x1000);
    schedule_free(s);
    object_on_cursor = 0;
    object_cursor_mode = 0;
}

TEST_F(PhysicsDriver, AThrowOfStrengthZeroDropsTheObject)
{
    tarvo::Install(&alongX);
    PlayerInterfaceTablesSaver saved;
    static struct : PlayerInterfaceNone
    {
        void ShowMessageLine(const char* text) override { s_line = text; }
    } s_interface;
    tarvo::Install(&s_interface);
    s_line = nullptr;
    const ObjID item = create_object(kItem);
    object_on_cursor = item;
    throw_held_object(160, 100, 160, 100, 0);
    ASSERT_GE(objs[item].ph, 0);
    EXPECT_EQ(phys_state[phys_row_of(objs[item].ph)][0].vel, 0);
    EXPECT_NE(s_line, nullptr);
    object_on_cursor = 0;
}

// A type without a physics model gets no body to fall with: thrown high or
// dropped, it comes down onto the floor ahead of the player, whatever its
// size, instead of hanging in the air where it left the hand.
TEST_F(PhysicsDriver, AThrownObjectWithoutABodyComesDownOntoTheFloor)
{
    struct UpOrDown : ObjectRenderNone
    {
        bool ScreenPointToRay(i32, i32 y, fix out[3]) override
        {
            // The pointer's height in the view picks the ray's: y 20 looks up.
            out[0] = 1 << 16;
            out[1] = 0;
            out[2] = y < 50 ? 0x8000 : -0x4000;
            return true;
        }
    } upOrDown;
    tarvo::Install(&upOrDown);
    PlayerInterfaceTablesSaver saved;
    static struct : PlayerInterfaceNone
    {
        void ShowMessageLine(const char*) override {}
    } s_interface2;
    tarvo::Install(&s_interface2);
    Tick(10, 20);
    const struct Case
    {
        i32 triple;
        u8 size;
        i32 y;
        fix strength;
    } cases[] = {
        {0x080200, 0, 20, 5 << 16},  // no size: half a tile
        {0x070300, 48, 20, 5 << 16}, // a big one
        {0x080400, 16, 20, 5 << 16}, // a small one
        {0x070300, 48, 100, 0},      // dropped
    };
    for (const Case& c : cases)
    {
        obj_common_props[triple_type_index(c.triple)].size = c.size;
        const ObjID id = create_object(c.triple);
        ASSERT_NE(id, 0);
        object_on_cursor = id;
        object_cursor_mode = 1;
        throw_held_object(160, c.y, 160, c.y, c.strength);
        EXPECT_EQ(objs[id].ph, -1) << std::hex << c.triple;
        EXPECT_EQ(objs[id].loc.z, object_rest_height(id, 0))
            << std::hex << c.triple << " " << std::dec << c.y;
        EXPECT_GT(objs[id].loc.x, objs[me].loc.x) << "it lies ahead of the player";
        EXPECT_EQ(objs[id].loc.y >> 8, 22);
        remove_object(id);
    }
    object_on_cursor = 0;
    object_cursor_mode = 0;
}
} // namespace

namespace
{
// Standing in radiation keeps the dose up at every status pass, not only
// when the tile is entered.
TEST_F(PhysicsDriver, RadiationDosesThePlayerAtEveryStatusPass)
{
    HostTablesSaver savedGame;
    level_tile(30, 22)->ceiling |= 0x80;
    level_radiation = {255, 40};
    player->hit_points = 200;
    player->game_time = 1000;
    run_player_status_systems();
    EXPECT_EQ(player->damage_over_time[3], 40);
    player->game_time += 300;
    run_player_status_systems();
    EXPECT_EQ(player->damage_over_time[3], 40);
    // Off the radiation the status decays.
    level_tile(30, 22)->ceiling &= 0x7F;
    player->game_time += 300;
    run_player_status_systems();
    EXPECT_LT(player->damage_over_time[3], 40);
    level_radiation = {0, 0};
}
} // namespace

namespace
{
// A body whose type ends on contact flies through the open and ends at the
// wall it reaches; the same flight of another type does not end.
TEST_F(PhysicsDriver, ABodyThatEndsOnContactEndsAtTheWall)
{
    reset_damage_state();
    const i32 kinds[2] = {0x080001, 0x080002};
    ObjID ids[2];
    for (i32 k = 0; k < 2; k++)
    {
        ObjCommonProps& p = obj_common_props[triple_type_index(kinds[k])];
        p.physics_kind = 1;
        p.size = 12;
        p.flags = k == 0 ? PROP_FLAG_ENDS_ON_CONTACT : 0;
        ids[k] = create_object(kinds[k]);
        ASSERT_NE(ids[k], 0);
        const ObjLoc at = {33 * 256 + 128, (u16)((21 + 2 * k) * 256 + 128), 64, 0, 0, 0};
        move_object_to(ids[k], &at, true, 8 << 16, 0, 0);
        ASSERT_GE(objs[ids[k]].ph, 0);
    }
    Tick(10, 2);
    EXPECT_FALSE(destroyed_obj_queued(ids[0]));
    Tick(10, 20);
    EXPECT_TRUE(destroyed_obj_queued(ids[0]));
    EXPECT_FALSE(destroyed_obj_queued(ids[1]));
    EXPECT_GT(objs[ids[0]].loc.x, 35 * 256);
    reset_damage_state();
}
} // namespace

namespace
{
// A stunned critter's body gets one push along the way it faces: the
// impulse words hold it (a sleeping body wakes for it), the next
// derivative evaluation adds it to the accelerations once and clears it.
TEST_F(PhysicsDriver, AStunnedCritterIsPushedOnceAlongItsHeading)
{
    const i32 kCritter = 0x0E0100;
    obj_common_props[triple_type_index(kCritter)].physics_kind = 1;
    obj_common_props[triple_type_index(kCritter)].size = 24;
    struct Pushes : DriverBodies
    {
        void PushObject(ObjID id) override { push_object_forward(id); }
    } pushes;
    tarvo::Install(&pushes);
    // Mass 1: the impulse is dir * (200 * 10) with dir the rays' half step
    // (1/128) along the heading, 15.625 a second squared.
    const double kPush = 15.625;
    struct
    {
        u8 heading;
        double x, y;
    } cases[] = {{0x40, 1, 0}, {0x00, 0, 1}, {0xC0, -1, 0}, {0x20, 0.7071, 0.7071}};
    i32 k = 0;
    for (auto c : cases)
    {
        SCOPED_TRACE(c.heading);
        const ObjID critter = create_object(kCritter);
        ASSERT_NE(critter, 0);
        const ObjLoc at = {
            (u16)((32 + k % 2) * 256 + 128), (u16)((21 + k / 2 * 3) * 256 + 128), 0, 0, c.heading, 0};
        k++;
        ASSERT_EQ(move_object_to(critter, &at, true), 0);
        const i32 row = phys_row_of(objs[critter].ph);
        ASSERT_GE(row, 0);
        phys_awake[row] = 0;
        critter_take_damage(objs[critter].specID, 1, true, false);
        const fix* w = phys_params[row].w;
        EXPECT_NEAR(w[PHYS_W_IMPULSE] / 65536.0, c.x * kPush, 0.2);
        EXPECT_NEAR(w[PHYS_W_IMPULSE + 1] / 65536.0, c.y * kPush, 0.2);
        EXPECT_EQ(w[PHYS_W_IMPULSE + 2], 0);
        EXPECT_EQ(w[PHYS_W_IMPULSE_FLAG], 1 << 16);
        EXPECT_TRUE(phys_awake[row]);

        const fix impulse[2] = {w[PHYS_W_IMPULSE], w[PHYS_W_IMPULSE + 1]};
        for (i32 d = 0; d < 4; d++)
            phys_scratch[row][d] = phys_state[row][d];
        phys_deriv_fn[row](row);
        const fix first[2] = {phys_state[row][0].acc, phys_state[row][1].acc};
        for (i32 i = PHYS_W_IMPULSE; i <= PHYS_W_IMPULSE_FLAG; i++)
            EXPECT_EQ(w[i], 0) << i;
        phys_deriv_fn[row](row);
        EXPECT_EQ(first[0] - phys_state[row][0].acc, impulse[0]);
        EXPECT_EQ(first[1] - phys_state[row][1].acc, impulse[1]);
    }
}
} // namespace
