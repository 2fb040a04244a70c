// Creators, parameters, controls, the derivative functions and the
// viewpoints of the sphere, walker and flyer.
#include <cmath>

#include "tests/source/tarvo/physics/physTestSupport.h"
#include "zulEngine/source/core/cvar.h"

static const double kPi = 3.14159265358979;

// The renderer owns these options; the test program declares them so that
// it can switch them.
static zulCvar head_bob_cvar("head_bob", "1", "Head bobbing", CVF_BOOL);
static zulCvar rigid_neck_cvar("rigid_neck", "0", "Rigid neck", CVF_BOOL);
static zulCvar smoothvp_cvar("r_smoothvp", "1", "Smooth out viewpoint's position and orientation", CVF_BOOL);

class PhysModel : public PhysTest
{
protected:
    void TearDown() override
    {
        head_bob_cvar.SetInt(1);
        rigid_neck_cvar.SetInt(0);
        smoothvp_cvar.SetInt(1);
        PhysTest::TearDown();
    }
};

TEST_F(PhysModel, SphereCreationClampsMassAndSpring)
{
    struct Case
    {
        double mass, radius, spring;
        fix want_mass, want_k;
    } cases[] = {
        {50, 0.5, 15, FX(30), FX(4000)}, // 10 * 30 / 0.5 * 15 = 9000
        {0.5, 0.5, 15, FX(1), FX(300)},  // mass below 1.0 is raised
        {2, 0.25, 10, FX(2), FX(800)},
    };
    for (const Case& c : cases)
    {
        SetUp();
        fix in[6] = {FX(c.mass), FX(c.radius), FX(c.spring), FX(5), FX(4), 1};
        PhysState s = {};
        s.pos[0] = s.pos[1] = FX(10);
        i32 h = phys_create_body_k1(in, &s);
        fix* w = params(h);
        EXPECT_EQ(w[26], c.want_mass) << c.mass;
        EXPECT_EQ(w[20], c.want_k) << c.mass;
        EXPECT_EQ(w[PHYS_W_MODE], FX(1));
        EXPECT_EQ(w[PHYS_W_TAG], PHYS_TAG_SPHERE);
        EXPECT_EQ(w[PHYS_W_RADIUS], FX(c.radius));
        EXPECT_EQ(w[5], 0); // contacts enabled
        EXPECT_EQ(w[PHYS_W_PARTNER], PHYS_NO_PARTNER);
        EXPECT_EQ(phys_dof_count(phys_row_of(h)), 4);
    }
}

TEST_F(PhysModel, SphereParamsReadBackAndRewrite)
{
    i32 h = sphere(FX(10), FX(10), FX(5), FX(0.5), FX(2));
    fix out[6];
    phys_get_params_k1(h, out);
    EXPECT_EQ(out[0], FX(2));
    EXPECT_EQ(out[1], FX(0.5));
    EXPECT_NEAR(out[2], FX(15), 4);
    EXPECT_NEAR(out[3], FX(5), 4);
    EXPECT_EQ(out[4], FX(4));
    EXPECT_EQ(out[5], 0);
    fix in[6] = {FX(3), FX(0), FX(15), FX(5), FX(1), 1};
    phys_set_params_k1(h, in); // a zero radius: I = 0 saturates 1/I
    EXPECT_EQ(params(h)[27], 0x7FFFFFFF);
    EXPECT_EQ(params(h)[25], FX(1));
    EXPECT_EQ(params(h)[PHYS_W_MODE], FX(1));
    // Another model's operations leave the body alone.
    phys_set_params_k2(h, in);
    EXPECT_EQ(params(h)[25], FX(1));
}

TEST_F(PhysModel, WalkerHeadHeightIsThreeRadiiAtMost)
{
    struct Case
    {
        double radius, standing;
        fix want;
    } cases[] = {{0.5, 2.0, FX(1.0)}, {0.5, 0.738, FX(0.738) - FX(0.5)}, {0.2, 2.0, FX(0.6) - FX(0.2)}};
    for (const Case& c : cases)
    {
        SetUp();
        fix in[7] = {FX(1), FX(c.radius), FX(15), FX(5), FX(4), FX(c.standing), 7};
        PhysState s = {};
        s.pos[0] = s.pos[1] = FX(10);
        i32 h = phys_create_body_k2(in, &s);
        EXPECT_NEAR(params(h)[6], c.want, 2) << c.radius;
        EXPECT_EQ(params(h)[0], params(h)[6]);
        EXPECT_EQ(params(h)[PHYS_W_MODE], 0); // mode 7 is not a mode
        fix out[7];
        phys_get_params_k2(h, out);
        EXPECT_EQ(out[5], params(h)[6] + FX(c.radius));
        EXPECT_NEAR(out[2], FX(15), 8);
    }
}

TEST_F(PhysModel, FlyerParamsSurviveAReadAndRewrite)
{
    i32 f = flyer(FX(10), FX(10), FX(5));
    fix before[10];
    for (int i = 0; i < 10; i++)
        before[i] = params(f)[20 + i];
    fix block[4];
    phys_get_params_k4(f, block);
    phys_set_params_k4(f, block);
    for (int i = 0; i < 6; i++)
        EXPECT_NEAR(params(f)[20 + i], before[i], before[i] / 1000 + 2) << i;
    EXPECT_EQ(params(f)[PHYS_W_RADIUS], 0x3333);
}

TEST_F(PhysModel, WalkerControlsDriveAlongTheHeadingAndWake)
{
    i32 h = walker(FX(10), FX(10), FX(0.5), PHYS_TWO_PI / 4); // facing +y
    i32 row = phys_row_of(h);
    phys_awake[row] = 0;
    phys_control_walker(h, 0, 0, 0, 0, 0, 6);
    EXPECT_EQ(phys_awake[row], 0); // the posture lean alone does not wake
    EXPECT_EQ(params(h)[7], (fix)(6 * 0.2 * params(h)[1]));
    phys_control_walker(h, FX(2), FX(1), 0, 0, FX(10), 0);
    EXPECT_EQ(phys_awake[row], 1);
    EXPECT_NEAR(params(h)[PHYS_W_DRIVE_X], 0, 0x200);
    EXPECT_NEAR(params(h)[PHYS_W_DRIVE_Y], FX(2), 0x200);
    EXPECT_EQ(params(h)[PHYS_W_VERTICAL], fix_mul(fix_mul(0xC4, FX(1)), FX(10)));
    EXPECT_EQ(params(h)[PHYS_W_TURN], fix_mul(params(h)[29], FX(1)));
    EXPECT_EQ(params(h)[7], 0);
    phys_control_walker(h, 0, 0, FX(1), 0, -FX(10), 0); // side is to the right
    EXPECT_NEAR(params(h)[PHYS_W_DRIVE_X], FX(1), 0x200);
    EXPECT_EQ(params(h)[PHYS_W_VERTICAL], fix_mul(fix_mul(0x27, FX(1)), -FX(10)));
}

TEST_F(PhysModel, WalkerFirstEvaluationInTheAir)
{
    // No gravity, no contact: the drive at rest gets the full efficiency 2.0.
    i32 h = walker(FX(10), FX(10), FX(5), 0, FX(0.5), 0);
    i32 row = phys_row_of(h);
    phys_control_walker(h, FX(1), 0, 0, 0, 0, 0);
    prime(row);
    phys_deriv_walker(row);
    EXPECT_EQ(phys_state[row][0].acc, FX(2));
    EXPECT_NEAR(phys_state[row][1].acc, 0, 8);
    EXPECT_EQ(phys_state[row][2].acc, 0);
    EXPECT_EQ(phys_state[row][3].acc, 0);
}

TEST_F(PhysModel, WalkerCannotJumpWithoutFloorContact)
{
    terrain_double.reset(0);
    for (fix z : {FX(0.45), FX(3)})
    {
        SetUp();
        terrain_double.reset(0);
        i32 h = walker(FX(10), FX(10), z, 0, FX(0.5), FX(4));
        i32 row = phys_row_of(h);
        phys_control_walker(h, 0, 0, 0, 0, FX(50), 0);
        prime(row);
        phys_deriv_walker(row);
        if (z == FX(3))
            EXPECT_EQ(phys_state[row][2].acc, -FX(4)); // free fall, no jump
        else
            EXPECT_GT(phys_state[row][2].acc, FX(4)); // pushes off the floor
    }
}

TEST_F(PhysModel, HeadBobOffEfficiencyFallsWithSpeed)
{
    head_bob_cvar.SetInt(0);
    struct Case
    {
        double speed, efficiency;
    } cases[] = {{0, 2.0}, {kPi / 2, 1.4}, {kPi, 0.8}, {20, 0.8}};
    for (const Case& c : cases)
    {
        SetUp();
        i32 h = walker(FX(10), FX(10), FX(5), 0, FX(0.5), 0);
        i32 row = phys_row_of(h);
        phys_control_walker(h, FX(1), 0, 0, 0, 0, 0);
        prime(row);
        phys_scratch[row][1].vel = FX(c.speed); // sideways: no friction in the air
        phys_deriv_walker(row);
        EXPECT_NEAR(phys_state[row][0].acc, FX(c.efficiency), FX(0.01)) << c.speed;
    }
}

TEST_F(PhysModel, HeadBobOnEfficiencyFollowsTheStride)
{
    i32 h = walker(FX(10), FX(10), FX(5), 0, FX(0.5), 0);
    i32 row = phys_row_of(h);
    phys_control_walker(h, FX(1), 0, 0, 0, 0, 0);
    fix lo = FX(3), hi = 0;
    for (int i = 0; i < 40; i++)
    {
        prime(row);
        phys_scratch[row][1].vel = FX(2);
        phys_scratch[row][1].pos += FX(0.1) * i; // moved along the stride
        phys_deriv_walker(row);
        lo = std::min(lo, phys_state[row][0].acc);
        hi = std::max(hi, phys_state[row][0].acc);
    }
    EXPECT_LT(lo, FX(1.0));
    EXPECT_GT(hi, FX(1.8));
}

TEST_F(PhysModel, TurningWithoutInputBrakesHarder)
{
    i32 h = walker(FX(10), FX(10), FX(5), 0, FX(0.5), 0);
    i32 row = phys_row_of(h);
    fix acc[2];
    for (int input = 0; input < 2; input++)
    {
        params(h)[PHYS_W_TURN] = input ? 1 : 0; // the smallest input
        prime(row);
        phys_scratch[row][3].vel = FX(2);
        phys_deriv_walker(row);
        acc[input] = phys_state[row][3].acc;
    }
    EXPECT_NEAR((double)acc[0] / acc[1], 2.2, 0.01);
}

// Both leans come to rest, whatever the walker weighs: after a walk
// backwards and with a side lean held. The demo's player (mass 0x10000 / 24)
// and its critters are heavy enough that 20 * I * I leaves the 16.16 range.
TEST_F(PhysModel, HeavyWalkersLeansSettle)
{
    struct Case
    {
        double mass, radius;
    } cases[] = {{1, 0.5}, {65536.0 / 24, 0.5}, {32768.0 / 24, 40.0 / 96}};
    for (const Case& c : cases)
    {
        SetUp();
        terrain_double.reset(0);
        fix in[7] = {FX(c.mass), FX(c.radius), FX(15), FX(5), FX(4), 0xBD00, 0};
        PhysState s = {};
        s.pos[0] = s.pos[1] = FX(10);
        s.pos[2] = FX(c.radius);
        i32 h = phys_create_body_k2(in, &s);
        i32 row = phys_row_of(h);
        EXPECT_GT(params(h)[2], 0) << c.mass; // lean damping
        step(30);
        for (int i = 0; i < 60; i++)
        {
            phys_control_walker(h, -FX(4), 0, 0, 0, 0, 0);
            step();
        }
        for (int i = 0; i < 300; i++)
        {
            phys_control_walker(h, 0, 0, 0, 0, 0, 0);
            step();
        }
        EXPECT_NEAR(phys_state[row][4].pos, 0, FX(0.01)) << c.mass;
        EXPECT_NEAR(phys_state[row][4].vel, 0, FX(0.01)) << c.mass;
        // A side lean held: the body leans over and stays there.
        for (int i = 0; i < 300; i++)
        {
            phys_control_walker(h, 0, 0, 0, -FX(10), 0, 0);
            step();
        }
        const fix leaned = phys_state[row][5].pos;
        EXPECT_LT(leaned, -FX(0.1)) << c.mass;
        fix lo = leaned, hi = leaned;
        for (int i = 0; i < 100; i++)
        {
            phys_control_walker(h, 0, 0, 0, -FX(10), 0, 0);
            step();
            lo = std::min(lo, phys_state[row][5].pos);
            hi = std::max(hi, phys_state[row][5].pos);
        }
        EXPECT_LT(hi - lo, FX(0.01)) << c.mass;
    }
}

TEST_F(PhysModel, WalkerRecoilKickIsAppliedOnce)
{
    i32 h = walker(FX(10), FX(10), FX(5), 0, FX(0.5), 0);
    i32 row = phys_row_of(h);
    params(h)[8] = FX(1);
    params(h)[9] = 0;
    prime(row);
    phys_deriv_walker(row);
    EXPECT_EQ(phys_state[row][0].acc, -FX(1));
    EXPECT_EQ(params(h)[8], 0);
    phys_deriv_walker(row);
    EXPECT_EQ(phys_state[row][0].acc, 0);
}

TEST_F(PhysModel, SphereLiftAndSlideSurfaces)
{
    // A strong lift field (bit 23, mode 1) pushes up; a down field pulls.
    for (u32 effect : {0x900000u, 0x200000u})
    {
        SetUp();
        terrain_double.reset(0);
        terrain_double.effect[10][10] = effect;
        i32 h = sphere(FX(10.5), FX(10.5), FX(5), FX(0.5), FX(1), FX(4));
        i32 row = phys_row_of(h);
        prime(row);
        phys_deriv_sphere(row);
        fix want = effect == 0x900000u ? FX(21) : -FX(7) / 2;
        EXPECT_EQ(phys_state[row][2].acc, FX(4) + want - FX(4)) << effect;
    }
}

TEST_F(PhysModel, SphereImpulseIsAppliedOnceAndBlockedByWalls)
{
    terrain_double.reset(0);
    terrain_double.wall_hi_x = FX(10.9);
    i32 h = sphere(FX(10.5), FX(10.5), FX(5), FX(0.5), FX(1), 0);
    i32 row = phys_row_of(h);
    fix* w = params(h);
    w[PHYS_W_IMPULSE] = FX(3);
    w[PHYS_W_IMPULSE + 1] = FX(2);
    w[PHYS_W_IMPULSE_FLAG] = FX(1);
    prime(row);
    phys_deriv_sphere(row);
    EXPECT_EQ(phys_state[row][1].acc, FX(2));
    EXPECT_LT(phys_state[row][0].acc, 0); // the wall pushes; the impulse is dropped
    EXPECT_EQ(w[PHYS_W_IMPULSE_FLAG], 0);
}

TEST_F(PhysModel, DerivativeOffTheMapSeesNoContact)
{
    terrain_double.reset(FX(3)); // a floor high above the body everywhere
    i32 a = sphere(FX(10), FX(10), FX(1), FX(0.5), FX(1), FX(4));
    i32 b = sphere(FX(0.5), FX(10), FX(1), FX(0.5), FX(1), FX(4));
    prime(phys_row_of(a));
    prime(phys_row_of(b));
    phys_deriv_sphere(phys_row_of(a)); // deep in the floor here
    EXPECT_GT(phys_state[0][2].acc, 0);
    phys_deriv_sphere(phys_row_of(b));
    EXPECT_EQ(phys_state[1][2].acc, -FX(4));
    EXPECT_EQ(phys_events.out_of_map, std::vector<i32>{b});
}

TEST_F(PhysModel, SphereSteeringTurnsTowardTheTarget)
{
    i32 h = sphere(FX(10), FX(10), FX(5));
    i32 row = phys_row_of(h);
    phys_awake[row] = 0;
    fix target = PHYS_TWO_PI / 4, speed = FX(2), side = 0, gain = FX(10), frac = 0, factor = FX(1);
    phys_steer_sphere(row, &target, &speed, &side, &gain, &frac, &factor);
    EXPECT_EQ(phys_awake[row], 1);
    EXPECT_NEAR(frac, FX(0.5), FX(0.01));
    EXPECT_GT(params(h)[PHYS_W_TURN], 0);
    EXPECT_GT(params(h)[PHYS_W_DRIVE_X], 0);
    fix full = params(h)[PHYS_W_DRIVE_X];
    factor = FX(0.5);
    phys_steer_sphere(row, &target, &speed, &side, &gain, &frac, &factor);
    EXPECT_NEAR(params(h)[PHYS_W_DRIVE_X], full / 2, 2);
}

// The turn is taken the short way round, whatever turn the committed
// heading has wound up in: a target almost ahead is almost no turn (and
// full thrust), one almost behind a half turn (and little thrust).
TEST_F(PhysModel, SphereSteeringTakesTheShortWayRound)
{
    i32 h = sphere(FX(10), FX(10), FX(5));
    i32 row = phys_row_of(h);
    const fix tenth = PHYS_TWO_PI / 10;
    struct Case
    {
        fix heading, target, frac; // frac: the off-target fraction expected
        int turn;                  // the torque's sign
    };
    const Case cases[] = {
        {0, 9 * tenth, FX(0.2), -1},                       // a fifth of a half turn right, ahead
        {0, PHYS_TWO_PI / 2 + tenth / 2, FX(0.9), -1},     // nearly behind, on the right
        {0, PHYS_TWO_PI / 2 - tenth / 2, FX(0.9), 1},      // nearly behind, on the left
        {-9 * tenth, 0, FX(0.2), -1},                      // the same way a turn over
        {-PHYS_TWO_PI + tenth, 2 * tenth, FX(0.2), 1},     // wound a turn back
        {PHYS_TWO_PI - tenth / 2, 9 * tenth, FX(0.1), -1}, // wound a turn on
        {-PHYS_TWO_PI / 4, PHYS_TWO_PI / 4 * 3, FX(0), 0}, // the same heading
    };
    for (const Case& c : cases)
    {
        phys_state[row][3].pos = c.heading;
        fix speed = FX(2), side = 0, gain = FX(10), frac = -1, factor = FX(1), target = c.target;
        phys_steer_sphere(row, &target, &speed, &side, &gain, &frac, &factor);
        EXPECT_NEAR(frac, c.frac, FX(0.01)) << c.heading << " to " << c.target;
        const fix turn = params(h)[PHYS_W_TURN];
        EXPECT_EQ((turn > FX(0.001)) - (turn < -FX(0.001)), c.turn) << c.heading << " to " << c.target;
    }
}

TEST_F(PhysModel, WalkerViewpoint)
{
    i32 h = walker(FX(10), FX(10), FX(0.5), FX(1));
    i32 row = phys_row_of(h);
    phys_state[row][4].pos = FX(0.2);
    phys_state[row][5].pos = FX(0.1);
    PhysState v;
    phys_get_state_k2(h, &v);
    EXPECT_EQ(v.pos[3], FX(1));
    EXPECT_EQ(v.pos[4], fix_mul(FX(0.2), 0x1999));
    EXPECT_EQ(v.pos[5], fix_mul(FX(0.1), 0x7AE));
    EXPECT_NE(v.pos[0], FX(10)); // leaned forward
    rigid_neck_cvar.SetInt(1);
    phys_get_state_k2(h, &v);
    EXPECT_EQ(v.pos[0], FX(10));
    EXPECT_EQ(v.pos[2], FX(0.5) + params(h)[0]);
    EXPECT_EQ(v.pos[4], 0);
    // Without smoothing a one-unit change keeps the previous viewpoint.
    smoothvp_cvar.SetInt(0);
    phys_state[row][0].pos += 1;
    PhysState w;
    phys_get_state_k2(h, &w);
    EXPECT_EQ(w.pos[0], FX(10));
    phys_state[row][0].pos += 2;
    phys_get_state_k2(h, &w);
    EXPECT_EQ(w.pos[0], FX(10) + 3);
    // Not a walker: nothing is written.
    i32 s = sphere(FX(20), FX(20), FX(5));
    PhysState untouched = {};
    phys_get_state_k2(s, &untouched);
    EXPECT_EQ(untouched.pos[0], 0);
}

TEST_F(PhysModel, FlyerViewpointAnglesAndMatrix)
{
    i32 f = flyer(FX(10), FX(11), FX(5));
    PhysState v = {};
    v.pos[0] = FX(10);
    v.pos[1] = FX(11);
    v.pos[2] = FX(5);
    v.pos[3] = FX(1); // a heading turn about z
    phys_set_state(f, &v);
    phys_get_state_k4(f, &v);
    EXPECT_EQ(v.pos[0], FX(10));
    EXPECT_EQ(v.pos[1], FX(11));
    EXPECT_NEAR(v.pos[3], -FX(1), FX(0.02)); // heading, negated
    EXPECT_NEAR(v.pos[4], 0, FX(0.02));
    EXPECT_NEAR(v.pos[5], 0, FX(0.05));
    // Heading 1 rad about z: body x is (cos 1, sin 1, 0) in the world.
    EXPECT_NEAR(phys_flyer_view[2], FX(std::cos(1.0)), FX(0.01));
    EXPECT_NEAR(phys_flyer_view[8], FX(std::sin(1.0)), FX(0.01));
    EXPECT_NEAR(phys_flyer_view[5], 0, FX(0.01));
}

TEST_F(PhysModel, FlyerFirstEvaluationThrustsForward)
{
    i32 f = flyer(FX(10), FX(10), FX(5));
    i32 row = phys_row_of(f);
    params(f)[0] = FX(3);
    prime(row);
    phys_deriv_flyer(row);
    EXPECT_NEAR(phys_state[row][0].acc, FX(3), 4);
    EXPECT_EQ(phys_state[row][1].acc, 0);
    EXPECT_EQ(phys_state[row][2].acc, 0);
    for (int d = 3; d < 7; d++)
        EXPECT_EQ(phys_state[row][d].acc, 0) << d;
}

TEST_F(PhysModel, FlyerCurrentPushesAlongItsDirection)
{
    struct Case
    {
        u32 effect;
        int axis;
        double value;
    } cases[] = {{0x40000, 1, 100},
                 {0x80000 | 0x10000, 0, 200},
                 {0xC0000 | 0x20000, 1, -270},
                 {0x40000 | 0x100000, 2, 100},
                 {0x40000 | 0x200000, 2, -100}};
    for (const Case& c : cases)
    {
        SetUp();
        terrain_double.effect[10][10] = c.effect;
        i32 f = flyer(FX(10.5), FX(10.5), FX(5));
        i32 row = phys_row_of(f);
        params(f)[1] = params(f)[2] = 1; // turn inputs hold the torques
        prime(row);
        phys_deriv_flyer(row);
        // Only the body's forward push of a current enters the force.
        fix want[3] = {0, 0, 0};
        if (c.axis == 0)
            want[0] = FX(c.value);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(phys_state[row][i].acc, want[i], 16) << c.effect << " " << i;
    }
}

TEST_F(PhysModel, WalkerClimbsOnlyAClimbableSurface)
{
    for (u32 effect : {0u, TERRAIN_EFFECT_CLIMB})
    {
        SetUp();
        terrain_double.wall_hi_x = FX(20);
        terrain_double.effect[19][10] = effect;
        i32 h = walker(FX(19.6), FX(10.5), FX(0.45)); // in the wall and on the floor
        i32 row = phys_row_of(h);
        phys_control_walker(h, FX(4), FX(1), 0, 0, FX(10), 0);
        prime(row);
        phys_deriv_walker(row);
        EXPECT_EQ(phys_climbing, effect ? 1 : 0);
        EXPECT_GT(phys_state[row][2].acc, 0); // up the wall, or a jump off the floor
    }
}

TEST_F(PhysModel, HeadUnderACeilingStopsTheJump)
{
    terrain_double.reset(0, FX(1.0)); // above the feet sphere, inside the head's
    i32 h = walker(FX(10.5), FX(10.5), FX(0.45));
    i32 row = phys_row_of(h);
    phys_control_walker(h, 0, 0, 0, 0, FX(50), 0);
    prime(row);
    phys_deriv_walker(row);
    EXPECT_EQ(params(h)[PHYS_W_VERTICAL], 0);
}

TEST_F(PhysModel, SphereDriveOnASlideKeepsATenth)
{
    terrain_double.effect[10][10] = TERRAIN_EFFECT_SLIDE;
    i32 h = sphere(FX(10.5), FX(10.5), FX(0.45), FX(0.5), FX(1), FX(4));
    i32 row = phys_row_of(h);
    params(h)[PHYS_W_DRIVE_X] = FX(2);
    prime(row);
    phys_deriv_sphere(row);
    EXPECT_EQ(phys_state[row][0].acc, fix_mul(0x1999, FX(2)));
    EXPECT_GT(phys_state[row][2].acc, FX(100)); // pushed up off the slope
}

TEST_F(PhysModel, MissingTerrainQueryMeansNoContact)
{
    phys_set_terrain_query(nullptr);
    fix x = FX(10), y = FX(10), z = FX(0), r = FX(0.5);
    EXPECT_EQ(phys_terrain_probe(&x, &y, &z, &r, -1), 0);
    EXPECT_EQ(phys_terrain.b[2], 0);
}
