// Body table, grid, removal, the step's phases, settling and the terrain
// probe.
#include <algorithm>
#include <iterator>

#include "tests/source/tarvo/physics/physTestSupport.h"

using PhysEngine = PhysTest;

// A position of PHYS_NONE in a row's first degree of freedom marks the end of the used rows; the
// removal test looks for the same mark in the row it frees. Row 95 is checked as the last one, so
// that a loop stopping short would show.
TEST_F(PhysEngine, InitEmptiesTableAndScalesGrid)
{
    EXPECT_EQ(phys_state[0][0].pos, PHYS_NONE);
    EXPECT_EQ(phys_params[95].w[PHYS_W_TAG], 0);
    EXPECT_EQ(phys_params[95].w[PHYS_W_REMOVE], 0);
    EXPECT_EQ(phys_params[95].w[3], PHYS_NONE);
    EXPECT_EQ(phys_awake[40], 1);
    // The scale spreads 68 map units over 100 cells, about 1.47 cells to the unit, so a body's
    // cell is not its map tile.
    EXPECT_EQ(phys_grid_scale, fix_div(FX(100), FX(68)));
    EXPECT_EQ(phys_handle_row[0], -1);
}

TEST_F(PhysEngine, AFallingSphereStaysAwakeFromItsFirstStep)
{
    i32 a = sphere(FX(10), FX(10), FX(5)); // falling: energy 16.0
    step();
    EXPECT_EQ(phys_awake[phys_row_of(a)], 1);
    EXPECT_TRUE(phys_events.sleeps.empty());
    EXPECT_LT(dofs(a)[2].pos, FX(5));
}

// Four bodies with nothing to move them are stepped three times. The walker, the flyer and the
// sphere tagged PHYS_TAG_QUIET must stay awake; only the plain sphere may drop out of the
// stepping.
TEST_F(PhysEngine, OnlySpheresFallAsleep)
{
    terrain_double.reset(0);
    i32 w = walker(FX(10), FX(10), FX(0.5), 0, FX(0.5), 0);
    i32 f = flyer(FX(20), FX(10), FX(5));
    i32 q = sphere(FX(30), FX(10), FX(5), FX(0.5), FX(1), 0);
    params(q)[PHYS_W_TAG] = PHYS_TAG_QUIET;
    i32 s = sphere(FX(40), FX(10), FX(5), FX(0.5), FX(1), 0);
    step(3);
    for (i32 h : {w, f, q})
        EXPECT_EQ(phys_awake[phys_row_of(h)], 1) << h;
    EXPECT_EQ(phys_awake[phys_row_of(s)], 0);
    // Every quiet body is reported on every step it is quiet.
    int quiet_w = 0;
    // The walker is quiet but never sleeps, so it is reported again on each of the three steps.
    for (i32 h : phys_events.sleeps)
        quiet_w += h == w;
    EXPECT_EQ(quiet_w, 3);
}

TEST_F(PhysEngine, FirstStepMatchesHandComputedValues)
{
    // Free fall with g = 4.0: energy 16.0 takes the four-stage path.
    i32 a = sphere(FX(10), FX(10), FX(5));
    step();
    PhysDof* d = dofs(a);
    EXPECT_EQ(phys_rk4_flag[phys_row_of(a)], 1);
    // The expected values follow from a step of 0.03: the speed is 4.0 * 0.03 = 0.12, or 7864 in
    // 16.16, and the drop is half of 4.0 * 0.03 * 0.03 = 0.0018, or 118.
    EXPECT_EQ(d[2].pos, FX(5) - 118);
    EXPECT_EQ(d[2].vel, -7864);
    EXPECT_EQ(d[0].pos, FX(10));

    // g = 1.0: energy 1.0, two stages.
    i32 b = sphere(FX(20), FX(10), FX(5), FX(0.5), FX(1), FX(1));
    step();
    EXPECT_EQ(phys_rk4_flag[phys_row_of(b)], 0);
    EXPECT_EQ(dofs(b)[2].pos, FX(5) - 1);
    // 1.0 * 0.03 is 1966 in 16.16. The speed agrees with free fall on this path too, while the
    // position has moved by a single unit.
    EXPECT_EQ(dofs(b)[2].vel, -1966);
}

TEST_F(PhysEngine, GridMarksTwoByTwoBlockNearestThePoint)
{
    // scale 100/68: x = 10.0 -> 14.70 (cell 14, upper half), y = 20.2 -> 29.70.
    i32 h = sphere(FX(10), FX(20.2), FX(5));
    i32 row = phys_row_of(h);
    phys_grid_mark(row, phys_state);
    int marked = 0;
    for (int i = 0; i < PHYS_GRID_SIZE * PHYS_GRID_SIZE; i++)
        if (phys_grid[i])
        {
            marked++;
            // The grid is stored by x first: index 1429 is cell (14, 29).
            int x = i / 100, y = i % 100;
            EXPECT_TRUE(x == 14 || x == 15) << x;
            EXPECT_TRUE(y == 29 || y == 30) << y;
        }
    EXPECT_EQ(marked, 4);
    // The body has not moved since it was marked, so unmarking from the same state must clear
    // exactly those four cells. A bit left behind would keep a body in a cell it is no longer in.
    phys_grid_unmark(row, phys_state);
    for (int i = 0; i < PHYS_GRID_SIZE * PHYS_GRID_SIZE; i++)
        ASSERT_EQ(phys_grid[i], 0u);
}

// Scaled by 100/68, 1.0 gives 1.47, 1.4 gives 2.06, 66.6 gives 97.94 and 67.4 gives 99.12. The
// last case repeats the upper limit for y.
TEST_F(PhysEngine, GridCellsOneAndNinetyNineAreOffTheMap)
{
    struct Case
    {
        double x, y;
        bool outside;
    } cases[] = {{1.0, 10.0, true},   // cell 1
                 {1.4, 10.0, false},  // cell 2
                 {66.6, 10.0, false}, // cell 97
                 {67.4, 10.0, true},  // cell 99
                 {10.0, 67.4, true}};
    for (const Case& c : cases)
    {
        // Each case needs an empty event list: the report from x = 1.0 would otherwise still be
        // there when 1.4 expects none.
        SetUp();
        i32 h = sphere(FX(c.x), FX(c.y), FX(5));
        phys_grid_mark(phys_row_of(h), phys_state);
        EXPECT_EQ(!phys_events.out_of_map.empty(), c.outside) << c.x << "," << c.y;
    }
}

TEST_F(PhysEngine, TerrainProbeIsStrictlyInsideOneToSixtyFour)
{
    // Exactly 1.0 already counts as off the map. The probe must then return before the terrain
    // query, report the body, put it to sleep and clear the old contact, or the caller would act
    // on the stale 1234.
    i32 h = sphere(FX(1), FX(10), FX(5));
    fix x = FX(1), y = FX(10), z = FX(5), r = FX(0.5);
    terrain_double.queries = 0;
    phys_terrain.b[2] = 1234; // left over from an earlier query
    EXPECT_EQ(phys_terrain_probe(&x, &y, &z, &r, h), 0);
    EXPECT_EQ(terrain_double.queries, 0);
    EXPECT_EQ(phys_events.out_of_map, std::vector<i32>{h});
    EXPECT_EQ(phys_awake[phys_row_of(h)], 0);
    EXPECT_EQ(phys_terrain.b[2], 0); // no contact seen off the map

    x = FX(64);
    phys_terrain_probe(&x, &y, &z, &r, -1);
    EXPECT_EQ(terrain_double.queries, 0);
    EXPECT_EQ(phys_events.out_of_map.size(), 1u); // handle -1 reports nothing

    // One 16.16 unit above the limit is enough to be inside. With its centre at 0.25 and a radius
    // of 0.5 the sphere reaches 0.25 below height 0, and that depth is the contact.
    x = FX(1) + 1;
    z = FX(0.25);
    EXPECT_EQ(phys_terrain_probe(&x, &y, &z, &r, h), 1);
    EXPECT_EQ(terrain_double.queries, 1);
    EXPECT_EQ(phys_terrain.b[2], FX(0.25));
}

TEST_F(PhysEngine, RemovingRowZeroKeepsHandlesAndPartners)
{
    i32 h[5];
    for (int i = 0; i < 5; i++)
        h[i] = sphere(FX(10 + 3 * i), FX(10), FX(5));
    // Partners are stored as row numbers shifted left by 16, not as handles. When row 0 goes,
    // every later row moves down by one, so h[1]'s word must change from 3 << 16 to 2 << 16, and
    // h[4], whose partner is gone, must end up with none.
    phys_link_bodies(h[1], h[3]);
    phys_link_bodies(h[0], h[4]);
    phys_remove_body(h[0]);

    EXPECT_EQ(phys_row_of(h[0]), -1);
    for (int i = 1; i < 5; i++)
    {
        EXPECT_EQ(phys_row_of(h[i]), i - 1);
        EXPECT_EQ(phys_row_handle[i - 1], h[i]);
        EXPECT_EQ(dofs(h[i])[0].pos, FX(10 + 3 * i));
    }
    EXPECT_EQ(phys_state[4][0].pos, PHYS_NONE);
    EXPECT_EQ(phys_row_handle[4], -1);
    EXPECT_EQ(params(h[1])[PHYS_W_PARTNER], phys_row_of(h[3]) << 16);
    EXPECT_EQ(params(h[3])[PHYS_W_PARTNER], phys_row_of(h[1]) << 16);
    EXPECT_EQ(params(h[4])[PHYS_W_PARTNER], PHYS_NO_PARTNER);
    // The freed handle is given out again.
    EXPECT_EQ(sphere(FX(30), FX(30), FX(5)), h[0]);
}

TEST_F(PhysEngine, MoveRowToEndKeepsHandleAndPartner)
{
    i32 h[4];
    for (int i = 0; i < 4; i++)
        h[i] = sphere(FX(10 + 3 * i), FX(10), FX(5));
    phys_link_bodies(h[0], h[2]);
    // Put to sleep first, so that the awake flag found in row 3 below can only come from the move
    // itself.
    phys_awake[0] = 0;
    phys_move_row_to_end(0);
    EXPECT_EQ(phys_row_of(h[0]), 3);
    EXPECT_EQ(phys_row_of(h[2]), 1);
    EXPECT_EQ(params(h[0])[PHYS_W_PARTNER], 1 << 16);
    EXPECT_EQ(params(h[2])[PHYS_W_PARTNER], 3 << 16);
    EXPECT_EQ(phys_awake[3], 1);
    EXPECT_EQ(phys_rk4_flag[3], 1);
    EXPECT_EQ(dofs(h[0])[0].pos, FX(10));
}

TEST_F(PhysEngine, BodiesSharingABitClassMeetThroughTheSphereTest)
{
    // Rows 5 and 37 both use bit 5; only overlapping spheres touch.
    i32 h[38];
    for (int i = 0; i < 38; i++)
        h[i] = sphere(FX(5 + (i % 8) * 7), FX(5 + (i / 8) * 7), FX(5));
    ASSERT_EQ(phys_row_of(h[37]), 37);
    // Put row 37 next to row 5, then far from it.
    for (double dx : {0.6, 3.0})
    {
        // Row 5 stands at x = 40, which marks columns 58 and 59. At 0.6 further on, row 37 marks
        // 59 and 60 and the spheres overlap by 0.4; at 3.0 it marks 62 and 63, and nothing may
        // touch.
        phys_state[37][0].pos = phys_state[5][0].pos + FX(dx);
        phys_state[37][1].pos = phys_state[5][1].pos;
        phys_state[37][2].pos = phys_state[5][2].pos;
        // The positions were written straight into the table, so marks from the previous round
        // would no longer match them.
        std::fill(std::begin(phys_grid), std::end(phys_grid), 0u);
        phys_grid_mark(5, phys_state);
        phys_grid_mark(37, phys_state);
        prime(5);
        prime(37);
        fix cx, cy, cz;
        phys_events.collisions.clear();
        phys_collide_bodies(5, &cx, &cy, &cz);
        if (dx < 1.0)
        {
            EXPECT_LT(cx, 0);
            ASSERT_EQ(phys_events.collisions.size(), 1u);
            EXPECT_EQ(phys_events.collisions[0].a, h[5]);
            EXPECT_EQ(phys_events.collisions[0].b, h[37]);
        }
        else
        {
            EXPECT_EQ(cx, 0);
            EXPECT_TRUE(phys_events.collisions.empty());
        }
    }
}

TEST_F(PhysEngine, SphereContactPushesAlongTheNormalAndClampsPlanar)
{
    fix ra = FX(0.5), rb = FX(0.5);
    i32 a = sphere(FX(10), FX(10), FX(5));
    i32 b = sphere(FX(10.5), FX(10), FX(5));
    fix pa[3] = {FX(10), FX(10), FX(5)};
    fix pb[3] = {FX(10.5), FX(10), FX(5)};
    fix ox = 0, oy = 0, oz = 0;
    // A contact does not wake a sleeper at once; it only sets the pending flag, which the step
    // acts on later.
    phys_awake[phys_row_of(b)] = 0;
    ASSERT_EQ(phys_sphere_contact(phys_row_of(a), phys_row_of(b), &ra, &rb, pa, pb, &ox, &oy, &oz), 1);
    EXPECT_EQ(ox, -FX(0.5)); // d = -0.5, overlap 0.5
    EXPECT_EQ(phys_events.collisions[0].strength, 10);
    EXPECT_EQ(phys_pending_wake[phys_row_of(b)], 1);
    // Only the positive side is rejected early; a far point on the negative
    // side is rejected by its distance.
    pb[0] = FX(12);
    EXPECT_EQ(phys_sphere_contact(phys_row_of(a), phys_row_of(b), &ra, &rb, pa, pb, &ox, &oy, &oz), 0);
    // The clamp: many contacts never push more than the radius in x.
    pb[0] = FX(10.1);
    for (int i = 0; i < 5; i++)
        phys_sphere_contact(phys_row_of(a), phys_row_of(b), &ra, &rb, pa, pb, &ox, &oy, &oz);
    // The push adds up in ox over the calls and already stood at -0.5 after the first contact, so
    // five more in the same direction must leave it there.
    EXPECT_EQ(ox, -ra);
    (void)a;
}

TEST_F(PhysEngine, LinkedPartnersPassThroughEachOther)
{
    i32 a = sphere(FX(10), FX(10), FX(5), FX(0.5), FX(1), 0);
    i32 b = sphere(FX(10.3), FX(10), FX(5), FX(0.5), FX(1), 0);
    phys_link_bodies(a, b);
    step(5);
    EXPECT_TRUE(phys_events.collisions.empty());
    phys_unlink_body(a);
    EXPECT_EQ(params(b)[PHYS_W_PARTNER], PHYS_NO_PARTNER);
    // After five steps without any motion the spheres may have fallen asleep, so both are woken by
    // hand to let them meet.
    phys_awake[phys_row_of(a)] = phys_awake[phys_row_of(b)] = 1;
    step();
    EXPECT_FALSE(phys_events.collisions.empty());
}

TEST_F(PhysEngine, TouchedSleeperWakesAtTheEndOfTheTable)
{
    i32 sleeper = sphere(FX(10), FX(10), FX(0.5), FX(0.5), FX(1), 0);
    i32 other = sphere(FX(20), FX(10), FX(5), FX(0.5), FX(1), 0);
    i32 mover = sphere(FX(9.6), FX(10), FX(0.5), FX(0.5), FX(1), 0);
    phys_awake[phys_row_of(sleeper)] = 0;
    // The sleeper got its flag by hand and has not been through a step, so its cells are marked
    // here for the mover to find it.
    phys_grid_mark(phys_row_of(sleeper), phys_state);
    dofs(mover)[0].vel = FX(2);
    step();
    // The sleeper leaves row 0 for the end of the table and the other two move down by one. Being
    // last, it still gets its turn in the running step.
    EXPECT_EQ(phys_row_of(sleeper), 2);
    EXPECT_EQ(phys_row_of(other), 0);
    EXPECT_EQ(phys_row_of(mover), 1);
    EXPECT_EQ(phys_awake[2], 1);
    EXPECT_EQ(phys_pending_wake[2], 0);
    // The woken body was integrated in this step: it got pushed away.
    EXPECT_GT(dofs(sleeper)[0].vel, 0);
}

TEST_F(PhysEngine, RemoveFlagRemovesAtTheEndOfTheStepWithoutSkippingTheNext)
{
    i32 a = sphere(FX(10), FX(10), FX(5));
    i32 b = sphere(FX(20), FX(10), FX(5));
    params(a)[PHYS_W_REMOVE] = -1;
    step();
    EXPECT_EQ(phys_row_of(a), -1);
    // Removing row 0 moves b into the row just handled. A loop that went straight on to row 1
    // would miss b, and its speed would not show the 7864 of a first step.
    EXPECT_EQ(phys_row_of(b), 0);
    EXPECT_EQ(dofs(b)[2].vel, -7864); // committed like any other body
}

TEST_F(PhysEngine, SettlingABodyAtRestTakesOneStep)
{
    terrain_double.reset(0);
    i32 a = sphere(FX(10), FX(10), FX(5), FX(0.5), FX(1), 0);
    // The result is the number of steps taken, or -1 when the handle has no body: out of range, or
    // removed as below.
    EXPECT_EQ(phys_settle_body(a), 1);
    EXPECT_EQ(phys_settle_body(-1), -1);
    EXPECT_EQ(phys_settle_body(96), -1);
    phys_remove_body(a);
    EXPECT_EQ(phys_settle_body(a), -1);
}

TEST_F(PhysEngine, HandlesOutOfRangeAreIgnored)
{
    i32 a = sphere(FX(10), FX(10), FX(5));
    PhysState s = {};
    phys_set_state(96, &s);
    phys_set_state(-1, &s);
    phys_remove_body(96);
    phys_remove_body(-1);
    // A link with one bad end must not be half made: a would then name a partner that does not
    // exist.
    phys_link_bodies(a, 96);
    phys_control_walker(96, FX(1), 0, 0, 0, 0, 0);
    EXPECT_EQ(phys_row_of(a), 0);
    EXPECT_EQ(params(a)[PHYS_W_PARTNER], PHYS_NO_PARTNER);
    PhysState out = {};
    phys_get_state_generic(&out, 96);
    EXPECT_EQ(out.pos[0], 0);
}

TEST_F(PhysEngine, FullTableRefusesCreation)
{
    for (int i = 0; i < PHYS_MAX_BODIES; i++)
        ASSERT_EQ(sphere(FX(2 + (i % 12) * 5), FX(2 + (i / 12) * 5), FX(5)), i);
    // All creators share one table, so once it is full the walker and flyer creators must fail
    // with -1 as well.
    EXPECT_EQ(sphere(FX(30), FX(30), FX(5)), -1);
    fix in[7] = {FX(1), FX(0.5), FX(15), FX(5), FX(4), FX(1), 0};
    PhysState s = {};
    EXPECT_EQ(phys_create_body_k2(in, &s), -1);
    EXPECT_EQ(phys_create_body_k4(in, &s), -1);
}

TEST_F(PhysEngine, SetStateKeepsTheSphereListAndBuildsTheFlyerQuaternion)
{
    i32 a = sphere(FX(10), FX(10), FX(5));
    PhysState s = {};
    s.pos[0] = FX(12);
    s.pos[1] = FX(13);
    s.pos[2] = FX(4);
    s.pos[3] = FX(1);
    s.pos[4] = FX(2);
    s.vel[0] = FX(1);
    phys_set_state(a, &s);
    EXPECT_EQ(phys_dof_count(phys_row_of(a)), 4);
    EXPECT_EQ(dofs(a)[3].pos, FX(1));
    EXPECT_EQ(dofs(a)[0].vel, FX(1));
    PhysState out;
    phys_get_state_generic(&out, phys_row_of(a));
    // A sphere has four degrees of freedom, so the 2.0 given in pos[4] is dropped and reads back
    // as 0.
    EXPECT_EQ(out.pos[4], 0);

    i32 f = flyer(FX(20), FX(20), FX(5));
    // The flyer keeps its orientation in degrees of freedom 3 to 6 as w, x, y, z. pos[4] still
    // holds 2.0 from above, yet the result must be a pure turn about z.
    s.pos[3] = PHYS_TWO_PI / 2; // half a turn: q = (cos 90deg, 0, 0, sin 90deg)
    phys_set_state(f, &s);
    EXPECT_NEAR(dofs(f)[3].pos, 0, 0x100);
    EXPECT_NEAR(dofs(f)[6].pos, FX(1), 0x100);
    EXPECT_EQ(dofs(f)[4].pos, 0);
}
