// The real physics standing and walking on the tile map through the query.
#include "mapFixture.h"
#include "objectTestSupport.h"
#include "source/tarvo/physics/physics.h"
#include "source/tarvo/objects/terrainQuery.h"
#include <algorithm>

namespace
{
class TerrainPhysics : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        std::memset(level_texture_props, 0, sizeof level_texture_props);
        PhysInitConfig cfg = {FX(68), 0};
        phys_init(&cfg);
        phys_sleep_threshold = 0x3333;
        phys_defer_wake = 0;
        phys_query_mode = 0;
        install_contact_handlers();
        phys_set_terrain_query(&check_terrain_collision);
        MakeRoom(20, 15, 40, 30);
    }
    void TearDown() override
    {
        phys_set_terrain_query(nullptr);
        WorldTest::TearDown();
    }
    static i32 Walker(fix x, fix y, fix z)
    {
        fix in[7] = {FX(1), FX(0.5), FX(15), FX(5), FX(4), 0xBD00, 0};
        PhysState s = {};
        s.pos[0] = x;
        s.pos[1] = y;
        s.pos[2] = z;
        return phys_create_body_k2(in, &s);
    }
    static void Step(i32 n)
    {
        fix dt = PHYS_STEP;
        for (i32 i = 0; i < n; i++)
            phys_run_step(&dt);
    }
    static PhysDof* Dofs(i32 h) { return phys_state[phys_row_of(h)]; }
    // Walks towards +x for a while; returns the final x.
    static fix WalkForward(i32 h, i32 steps)
    {
        for (i32 i = 0; i < steps; i++)
        {
            phys_control_walker(h, FX(4), 0, 0, 0, 0, 0);
            Step(1);
        }
        return Dofs(h)[0].pos;
    }
};

TEST_F(TerrainPhysics, ANewPlayerSettlesOnTheStartTile)
{
    const i32 h = Walker(FX(30.5), FX(22.5), FX(1.5));
    Step(600);
    EXPECT_EQ(Dofs(h)[0].pos >> 16, 30);
    EXPECT_EQ(Dofs(h)[1].pos >> 16, 22);
    EXPECT_NEAR(Dofs(h)[2].pos, FX(0.5), FX(0.08));
    EXPECT_NEAR(Dofs(h)[2].vel, 0, FX(0.1));
}

TEST_F(TerrainPhysics, AWalkerStopsAtAWall)
{
    const i32 h = Walker(FX(36.5), FX(22.5), FX(0.5));
    Step(100);
    const fix x = WalkForward(h, 800);
    EXPECT_LT(x, FX(41));
    EXPECT_GT(x, FX(40.3));
    EXPECT_NEAR(Dofs(h)[2].pos, FX(0.5), FX(0.1));
}

// The tiles from column 34 on raised by the given eighths of a tile.
void RaiseFrom34(i32 floor)
{
    for (i32 y = 15; y <= 30; y++)
        for (i32 x = 34; x <= 40; x++)
            level_tile(x, y)->floor = (u8)floor;
}

TEST_F(TerrainPhysics, AWalkerStopsBeforeAHighStep)
{
    RaiseFrom34(8);
    const i32 h = Walker(FX(31.5), FX(22.5), FX(0.5));
    Step(100);
    const fix x = WalkForward(h, 800);
    EXPECT_LT(x, FX(34));
    EXPECT_GT(x, FX(33.3));
    EXPECT_NEAR(Dofs(h)[2].pos, FX(0.5), FX(0.1));
}

TEST_F(TerrainPhysics, ALowStepIsReportedAsOneToStepOnto)
{
    RaiseFrom34(1);
    TerrainResult t;
    EXPECT_EQ(check_terrain_collision(FX(33.6), FX(22.5), FX(0.48), FX(0.5), 0, 0, &t), 1);
    EXPECT_TRUE(t.effect & TERRAIN_EFFECT_SLIDE);
    EXPECT_LT(t.c[0], 0);
}

// The step contact is a slide: the walker is lifted while it presses on.
TEST_F(TerrainPhysics, AWalkerClimbsALowStep)
{
    RaiseFrom34(1);
    const i32 h = Walker(FX(31.5), FX(22.5), FX(0.5));
    Step(100);
    EXPECT_GT(WalkForward(h, 800), FX(34.5));
    EXPECT_NEAR(Dofs(h)[2].pos, FX(0.6), FX(0.03));
}

// Standing up from a plain jump press is a small hop: the body comes back
// to rest on the floor and is never thrown.
TEST_F(TerrainPhysics, AJumpPressWithoutThrustLeavesTheWalkerOnTheFloor)
{
    const i32 h = Walker(FX(31.5), FX(22.5), FX(0.5));
    Step(100);
    fix highest = 0;
    for (i32 i = 0; i < 60; i++)
    {
        phys_control_walker(h, 0, 0, 0, 0, i < 5 ? FX(50) : 0, 0);
        Step(1);
        highest = std::max(highest, Dofs(h)[2].pos);
    }
    EXPECT_LT(highest, FX(0.6));
    EXPECT_NEAR(Dofs(h)[2].pos, FX(0.48), FX(0.03));
}
} // namespace
