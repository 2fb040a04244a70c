// Long runs with invariants, and one scripted scene whose state words must
// come out the same on every target.
#include <cmath>

#include "tests/source/tarvo/physics/physTestSupport.h"

using PhysRun = PhysTest;

TEST_F(PhysRun, DroppedSphereBouncesRestsAndSleeps)
{
    terrain_double.reset(FX(2));
    i32 h = sphere(FX(10.5), FX(10.5), FX(6));
    bool bounced = false, fell = false;
    int steps = 0;
    for (; steps < 2000 && phys_awake[phys_row_of(h)]; steps++)
    {
        step();
        fix vz = dofs(h)[2].vel;
        fell |= vz < -FX(1);
        bounced |= fell && vz > FX(0.5);
    }
    EXPECT_TRUE(bounced);
    EXPECT_LT(steps, 2000);
    EXPECT_EQ(phys_awake[phys_row_of(h)], 0);
    EXPECT_FALSE(phys_events.sleeps.empty());
    // Resting on the floor, sunk by no more than the spring allows.
    EXPECT_NEAR(dofs(h)[2].pos, FX(2.5), FX(0.05));
    EXPECT_NEAR(dofs(h)[0].pos, FX(10.5), FX(0.01));
}

TEST_F(PhysRun, WalkerDrivenForwardStopsAtAWallAndStands)
{
    terrain_double.reset(0);
    terrain_double.wall_hi_x = FX(20);
    i32 h = walker(FX(15), FX(10.5), FX(0.5));
    for (int i = 0; i < 1000; i++)
    {
        phys_control_walker(h, FX(4), 0, 0, 0, 0, 0);
        step();
        ASSERT_LT(dofs(h)[0].pos, FX(20)) << i;
    }
    // Against the wall, the drive into it is dropped and the spring pushes
    // back: the body rocks by a hundredth of a tile at most.
    EXPECT_NEAR(dofs(h)[0].pos, FX(19.5), FX(0.03));
    EXPECT_NEAR(dofs(h)[0].vel, 0, FX(0.25));
    EXPECT_NEAR(dofs(h)[2].pos, FX(0.5), FX(0.05));
    EXPECT_EQ(params(h)[0], params(h)[6]);   // standing head height
    EXPECT_NEAR(dofs(h)[4].pos, 0, FX(0.2)); // upright
}

TEST_F(PhysRun, FlyerQuaternionStaysUnitLength)
{
    i32 f = flyer(FX(30), FX(30), FX(10));
    for (int i = 0; i < 1000; i++)
    {
        fix* w = params(f);
        w[0] = FX(2);
        w[1] = (i / 100) % 2 ? FX(3) : -FX(2);
        w[2] = FX(1);
        w[3] = -FX(1);
        step();
        double len = 0;
        for (int d = 3; d < 7; d++)
            len += std::pow(dofs(f)[d].pos / 65536.0, 2);
        ASSERT_NEAR(len, 1.0, 0.01) << i;
    }
}

// FNV-1a over every committed word of the table and the grid.
static u32 table_hash()
{
    u32 h = 2166136261u;
    auto add = [&h](u32 v)
    {
        for (int i = 0; i < 4; i++)
        {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 16777619u;
        }
    };
    for (int r = 0; r < PHYS_MAX_BODIES; r++)
    {
        for (int d = 0; d < PHYS_MAX_DOF; d++)
        {
            add((u32)phys_state[r][d].pos);
            add((u32)phys_state[r][d].vel);
        }
        add(phys_awake[r]);
        add((u32)phys_row_handle[r]);
    }
    for (u32 w : phys_grid)
        add(w);
    return h;
}

TEST_F(PhysRun, ScriptedSceneIsTheSameOnEveryTarget)
{
    terrain_double.reset(0, FX(6));
    terrain_double.wall_lo_x = FX(8);
    terrain_double.wall_hi_x = FX(24);
    terrain_double.wall_lo_y = FX(8);
    terrain_double.wall_hi_y = FX(24);
    terrain_double.effect[12][20] = 0x100000; // a lift
    terrain_double.ref_height[12][20] = FX(2);
    terrain_double.effect[20][12] = 0x200; // a slide
    for (int i = 0; i < 40; i++)
        sphere(FX(9 + (i % 7) * 2.1), FX(9 + (i / 7) * 2.3), FX(1 + (i % 3)), FX(0.3 + 0.05 * (i % 4)),
               FX(1 + i % 5));
    i32 w = walker(FX(12), FX(12), FX(0.5), FX(0.7));
    i32 f = flyer(FX(16), FX(16), FX(3));
    i32 shooter_row = phys_row_of(w);
    for (int i = 0; i < 1000; i++)
    {
        phys_control_walker(w, FX(3), (i / 50) % 2 ? FX(2) : -FX(2), FX(1), FX(10), i % 97 == 0 ? FX(40) : 0,
                            (i / 200) % 3 * 4);
        params(f)[0] = FX(1);
        params(f)[1] = FX(1);
        if (i % 25 == 0)
        {
            fix start[3] = {dofs(w)[0].pos, dofs(w)[1].pos, dofs(w)[2].pos + FX(0.3)};
            fix sh, ch;
            fix_sincos((FixAngle)(i * 997), &sh, &ch);
            fix dir[3] = {ch, sh, 0};
            fix recoil = FX(1), impact = FX(5), step_len = FX(0.2), range = FX(20);
            phys_cast_ray(start, dir, &recoil, &impact, &step_len, &range, shooter_row, w);
        }
        step();
    }
    // Recorded on Linux; Windows must give the same words.
    EXPECT_EQ(table_hash(), 0x71c2c0d7u) << std::hex << table_hash();
}
