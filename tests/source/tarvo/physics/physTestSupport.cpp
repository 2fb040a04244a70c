/*
 * Puts the physics module into the same starting state for each test and records what it reports.
 * Set-up initialises the module, installs the terrain double and hooks three callbacks, which
 * append to one shared event record as steps run. The builders pass back the create call's result,
 * which tests then use as the body's handle.
 */
#include "tests/source/tarvo/physics/physTestSupport.h"

PhysEvents phys_events;

static void on_collision(i32 a, i32 b, i32 strength, i32, i32, const fix*)
{
    phys_events.collisions.push_back({a, b, strength});
}

static void on_out_of_map(i32 h)
{
    phys_events.out_of_map.push_back(h);
}

static void on_sleep(i32 h)
{
    phys_events.sleeps.push_back(h);
}

// Tests that loop over cases call this again in mid-test, so it must itself drop earlier events,
// walls and flags.
void PhysTest::SetUp()
{
    PhysInitConfig cfg = {FX(68), 0};
    phys_init(&cfg);
    terrain_double.reset();
    terrain_double.install();
    phys_events = PhysEvents();
    phys_collision_cb = on_collision;
    phys_out_of_map_cb = on_out_of_map;
    phys_sleep_cb = on_sleep;
    phys_sleep_threshold = 0x3333;
    phys_defer_wake = 0;
    phys_query_mode = 0;
}

void PhysTest::TearDown()
{
    // These hooks are globals that outlive the fixture; the recorded events stay until the next
    // set-up.
    phys_set_terrain_query(nullptr);
    phys_collision_cb = nullptr;
    phys_out_of_map_cb = nullptr;
    phys_sleep_cb = nullptr;
}

i32 PhysTest::sphere(fix x, fix y, fix z, fix radius, fix mass, fix gravity)
{
    fix in[6] = {mass, radius, FX(15), FX(5), gravity, 0};
    PhysState s = {};
    s.pos[0] = x;
    s.pos[1] = y;
    s.pos[2] = z;
    return phys_create_body_k1(in, &s);
}

i32 PhysTest::walker(fix x, fix y, fix z, fix heading, fix radius, fix gravity, i32 mode)
{
    // mode goes in as a bare integer, unlike radius and gravity, which are 16.16 fixed point.
    fix in[7] = {FX(1), radius, FX(15), FX(5), gravity, 0xBD00, mode};
    PhysState s = {};
    s.pos[0] = x;
    s.pos[1] = y;
    s.pos[2] = z;
    s.pos[3] = heading;
    return phys_create_body_k2(in, &s);
}

i32 PhysTest::flyer(fix x, fix y, fix z, fix heading)
{
    fix in[4] = {FX(1), FX(15), FX(5), 0};
    PhysState s = {};
    s.pos[0] = x;
    s.pos[1] = y;
    s.pos[2] = z;
    s.pos[3] = heading;
    return phys_create_body_k4(in, &s);
}

void PhysTest::step(int count)
{
    fix dt = PHYS_STEP;
    for (int i = 0; i < count; i++)
        phys_run_step(&dt);
}

void PhysTest::prime(i32 row)
{
    for (int d = 0; d < PHYS_MAX_DOF; d++)
    {
        phys_scratch[row][d].pos = phys_state[row][d].pos;
        phys_scratch[row][d].vel = phys_state[row][d].vel;
    }
}
