// A clean world whose objects move on the map's terrain under the real
// physics engine: SetUp calls OpenRoom, and the terrain hook it installs is
// taken back after each test.
#pragma once
#include "mapFixture.h"
#include "objectTestSupport.h"
#include "source/tarvo/aiphys/physics/physics.h"
#include "source/tarvo/gamesys/worldObjectHooks.h"
#include "source/tarvo/objects/terrainQuery.h"

class TerrainWorldTest : public WorldTest
{
protected:
    void TearDown() override
    {
        world_object_hooks.check_terrain_collision = nullptr;
        WorldTest::TearDown();
    }
    // Starts the physics engine on a map whose only open room spans
    // [x0, x1] x [y0, y1] at the given floor height.
    static void OpenRoom(i32 x0, i32 y0, i32 x1, i32 y1, i32 floor = 0)
    {
        PhysInitConfig cfg = {FX(68), 0};
        phys_init(&cfg);
        install_contact_handlers();
        world_object_hooks.check_terrain_collision = &check_terrain_collision;
        MakeRoom(x0, y0, x1, y1, floor);
    }
    // One short physics step puts the bodies into the occupancy grid.
    static void Step()
    {
        const fix dt = 0x100;
        phys_run_step(&dt);
    }
};
