// The ray cast: the march, the cell tests, the impulse and the out point.
#include "tests/source/tarvo/physics/physTestSupport.h"

class PhysRay : public PhysTest
{
protected:
    // A ray along +x from (x, 10, 1) with step 0.1.
    i32 cast(fix x, fix range, fix impact = FX(1), i32 skip = -1, i32 shooter = -1)
    {
        start[0] = x;
        start[1] = FX(10);
        start[2] = FX(1);
        dir[0] = FX(1);
        dir[1] = dir[2] = 0;
        this->impact = impact;
        this->range = range;
        fix recoil = FX(1), step = FX(0.1);
        return phys_cast_ray(start, dir, &recoil, &this->impact, &step, &this->range, skip, shooter);
    }
    void mark_all()
    {
        for (i32 r = 0; r < PHYS_MAX_BODIES && phys_state[r][0].pos != PHYS_NONE; r++)
            phys_grid_mark(r, phys_state);
    }
    fix start[3], dir[3], impact, range;
};

TEST_F(PhysRay, StopsTwoStepsBeforeAWall)
{
    terrain_double.wall_hi_x = FX(20);
    EXPECT_EQ(cast(FX(10), FX(30)), -1);
    // The probe of radius 0.1 touches at 19.9; the march advanced once more.
    EXPECT_NEAR(start[0], FX(19.9), FX(0.051));
    EXPECT_LE(start[0], FX(19.9));
    EXPECT_EQ(start[1], FX(10));
    EXPECT_EQ(dir[0], FX(0.05));
}

TEST_F(PhysRay, HitsTheNearestBodyAndPushesIt)
{
    i32 near_body = sphere(FX(14), FX(10), FX(1));
    i32 far_body = sphere(FX(16), FX(10), FX(1));
    mark_all();
    phys_awake[phys_row_of(near_body)] = 0;
    EXPECT_EQ(cast(FX(10), FX(30)), near_body);
    fix* w = params(near_body);
    EXPECT_GT(w[PHYS_W_IMPULSE], 0);
    EXPECT_EQ(w[PHYS_W_IMPULSE_FLAG], FX(1));
    EXPECT_EQ(phys_awake[phys_row_of(near_body)], 1);
    EXPECT_EQ(params(far_body)[PHYS_W_IMPULSE_FLAG], 0);
    // Out point: where the ray meets the body's surface, d - radius along
    // the direction as given (not the march step it is scaled to).
    EXPECT_EQ(start[0], FX(10) + FX(3.5));
    EXPECT_EQ(start[1], FX(10));
    EXPECT_EQ(start[2], FX(1));
}

TEST_F(PhysRay, DeferredWakeMarksPending)
{
    i32 b = sphere(FX(14), FX(10), FX(1));
    mark_all();
    phys_awake[0] = 0;
    phys_defer_wake = 1;
    EXPECT_EQ(cast(FX(10), FX(30)), b);
    EXPECT_EQ(phys_awake[0], 0);
    EXPECT_EQ(phys_pending_wake[0], 1);
}

TEST_F(PhysRay, ImpactIsCappedForLightBodies)
{
    struct Case
    {
        double mass;
        bool capped;
    } cases[] = {{30, false}, {1, true}};
    for (const Case& c : cases)
    {
        SetUp();
        i32 b = sphere(FX(14), FX(10), FX(1), FX(0.5), FX(c.mass));
        mark_all();
        EXPECT_EQ(cast(FX(10), FX(30), FX(20)), b);
        fix inv = params(b)[24];
        if (c.capped)
            EXPECT_EQ(impact, fix_div(FX(10), fix_mul(inv, inv)));
        else
            EXPECT_EQ(impact, FX(20));
    }
}

TEST_F(PhysRay, ShooterIsNeverHitAndTakesTheRecoil)
{
    i32 shooter = walker(FX(10), FX(10), FX(0.5));
    i32 target = sphere(FX(14), FX(10), FX(1));
    mark_all();
    EXPECT_EQ(cast(FX(10), FX(30), FX(1), phys_row_of(shooter), shooter), target);
    fix push = fix_mul(params(shooter)[29], FX(1));
    EXPECT_EQ(params(shooter)[8], fix_mul(FX(0.05), push));
    EXPECT_EQ(params(shooter)[9], 0);
}

TEST_F(PhysRay, WalkerHeadIsATarget)
{
    i32 w = walker(FX(14), FX(10), FX(0.5)); // feet at 0.5, head at about 0.74
    mark_all();
    start[0] = FX(10);
    start[1] = FX(10);
    start[2] = params(w)[0] + FX(0.5) + FX(0.44); // above the feet sphere's reach
    dir[0] = FX(1);
    dir[1] = dir[2] = 0;
    fix recoil = 0, imp = FX(1), step = FX(0.1), rng = FX(30);
    EXPECT_EQ(phys_cast_ray(start, dir, &recoil, &imp, &step, &rng, -1, -1), w);
}

TEST_F(PhysRay, ShortRangeMarchesFewStepsAndReturnsQuarter)
{
    // 0.1 range: 2 * 0.1 / 0.1 = 2 steps of 0.05; no wall, no body.
    terrain_double.queries = 0;
    EXPECT_EQ(cast(FX(10), FX(0.1)), -1);
    EXPECT_EQ(range, 0x4000);
    EXPECT_EQ(terrain_double.queries, 2);
    EXPECT_EQ(start[0], PHYS_NONE); // marched to the end without a hit
}

TEST_F(PhysRay, BadDirectionsAndStarts)
{
    fix s[3] = {FX(10), FX(10), FX(1)}, d[3] = {FX(0.5), 0, 0};
    fix recoil = 0, imp = FX(1), step = FX(0.1), rng = FX(5);
    EXPECT_EQ(phys_cast_ray(s, d, &recoil, &imp, &step, &rng, -1, -1), -1);
    EXPECT_EQ(d[2], FX(1));
    EXPECT_EQ(d[0], 0);
    EXPECT_EQ(rng, 0x4000);
    EXPECT_EQ(s[0], FX(10));

    fix s2[3] = {-FX(1), FX(10), FX(1)}, d2[3] = {FX(1), 0, 0};
    rng = FX(5);
    EXPECT_EQ(phys_cast_ray(s2, d2, &recoil, &imp, &step, &rng, -1, -1), -1);
    EXPECT_EQ(s2[0], -FX(1));
}

TEST_F(PhysRay, MarchBeyondTheGridAndTheMapIsFree)
{
    // From 60 to 99 tiles: past the map (64) and the grid (68) no terrain
    // is asked and no grid word is read; the march stops leaving 0..99.
    terrain_double.queries = 0;
    EXPECT_EQ(cast(FX(60), FX(45)), -1);
    EXPECT_GT(start[0], FX(98.8));
    EXPECT_EQ(terrain_double.outside_queries, 0);
}

TEST_F(PhysRay, RecordsAtMostNinetySixCellWords)
{
    // Bodies just beside a diagonal ray, one per grid cell, give it a new
    // cell word at almost every cell it crosses; a body on the line is found
    // early in the march but not after more than 96 words.
    for (double target : {8.0, 40.0})
    {
        SetUp();
        for (int i = 0; i < 94; i++)
        {
            // Rows 30 and 62 share the target's bit class: kept away.
            double c = 2 + 0.68 * i;
            double off = (i == 30 || i == 62) ? 10 : -0.2;
            ASSERT_GE(sphere(FX(c + 0.2), FX(c + off), FX(1), FX(0.05)), 0);
        }
        i32 on_line = sphere(FX(target), FX(target + 0.3), FX(1), FX(0.05));
        mark_all();
        // Off the cell diagonal, so that the ray crosses two cells per step.
        start[0] = FX(1.5);
        start[1] = FX(1.8);
        start[2] = FX(1);
        dir[0] = dir[1] = 0xB505; // (1, 1) / sqrt 2
        dir[2] = 0;
        fix recoil = 0, imp = FX(1), step = FX(0.1), rng = FX(62);
        i32 hit = phys_cast_ray(start, dir, &recoil, &imp, &step, &rng, -1, -1);
        EXPECT_EQ(hit, target < 10 ? on_line : -1) << target;
    }
}
