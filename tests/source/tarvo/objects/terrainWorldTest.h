// A clean world whose objects move on the map's terrain under the real
// physics engine: SetUp calls OpenRoom, and the terrain hook it installs is
// taken back after each test.
#pragma once
#include "mapFixture.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "objectTestSupport.h"
#include "source/tarvo/physics/physics.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/terrainQuery.h"
#include "tests/support/tarvoTables.h"

class TerrainWorldTest : public WorldTest
{
protected:
    void TearDown() override
    {
        phys_set_terrain_query(nullptr);
        WorldTest::TearDown();
    }
    // Starts the physics engine on a map whose only open room spans
    // [x0, x1] x [y0, y1] at the given floor height.
    static void OpenRoom(i32 x0, i32 y0, i32 x1, i32 y1, i32 floor = 0)
    {
        PhysInitConfig cfg = {FX(68), 0};
        phys_init(&cfg);
        install_contact_handlers();
        phys_set_terrain_query(&check_terrain_collision);
        MakeRoom(x0, y0, x1, y1, floor);
    }
    // One short physics step puts the bodies into the occupancy grid.
    static void Step()
    {
        const fix dt = 0x100;
        phys_run_step(&dt);
    }
};

// For fixtures built on something else: an empty world with the physics
// engine started, one open room over (2, 2)-(20, 20) and the player standing
// at (5, 5). Returns the player.
inline ObjID PutPlayerInRoom()
{
    UninstallObjectSeams();
    std::memset(&player_state, 0, sizeof player_state);
    std::memset(obj_common_props, 0, sizeof obj_common_props);
    std::memset(obj_class_defaults, 0, sizeof obj_class_defaults);
    reset_object_store();
    PhysInitConfig cfg = {FX(68), 0};
    phys_init(&cfg);
    MakeRoom(2, 2, 20, 20);
    player_state.level = 30;
    const ObjLoc l = {0x500, 0x500, 16, 0, 0, 0};
    const ObjID player = create_object(MAKE_TRIPLE(14, 0, 0));
    move_object_to(player, &l, false);
    player_state.player_obj = (u16)player;
    return player;
}
