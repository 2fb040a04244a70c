// The classic physics beside ODE: 96 spheres dropped into a closed room
// (floor and four walls) stepped 1000 times at 0.03 s, and 100,000 ray
// casts through the settled scene. ODE steps the same spheres against
// planes in a hash space with dWorldQuickStep and casts its ray geometry
// with dSpaceCollide2. Both put resting bodies to sleep - the dropped
// spheres all sleep within some 50 steps - so a third scene keeps them
// awake: a stack of the same spheres pushed sideways every step, its push
// turning round, measures the cost of a step of moving bodies. Prints the
// ratios and how many bodies each side left awake.
#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bench/support/benchmarkPairs.h"
#include "bench/support/sameOutput.h"
#include "source/tarvo/physics/physics.h"

namespace
{
const int kBodies = 96;
const int kSteps = 1000;
const int kRays = 100000;
const double kLo = 8, kHi = 24, kRadius = 0.5, kGravity = 4;

fix fx(double v)
{
    return (fix)(v * 65536.0);
}

// Drop points: a 8 x 12 lattice inside the room, staggered in height.
void drop_point(int i, double* p)
{
    p[0] = kLo + 1 + (i % 8) * 1.9;
    p[1] = kLo + 1 + (i / 8) * 1.2;
    p[2] = 1 + (i % 3) * 1.1;
}

// The room as the tile map would answer it: floor at 0, walls at 8 and 24.
i32 room_terrain(fix x, fix y, fix z, fix r, i32, i32, TerrainResult* out)
{
    std::memset(out, 0, sizeof(*out));
    fix lo = fx(kLo), hi = fx(kHi);
    if (z - r < 0)
        out->b[2] = r - z;
    if (x - r < lo)
        out->c[0] = lo - (x - r);
    else if (x + r > hi)
        out->c[0] = hi - (x + r);
    if (y - r < lo)
        out->c[1] = lo - (y - r);
    else if (y + r > hi)
        out->c[1] = hi - (y + r);
    return out->b[2] || out->c[0] || out->c[1];
}

// The pushed scene's stack: 4 x 4 columns six spheres high in the room's
// middle, each sphere resting on the one under it.
void stack_point(int i, double* p)
{
    p[0] = 14 + (i % 4) * 1.0;
    p[1] = 14 + (i / 4 % 4) * 1.0;
    p[2] = kRadius + (i / 16) * 2 * kRadius;
}

// The push of step k: horizontal, turning once round every kTurn steps -
// fast enough that no sphere comes to rest against a wall.
const int kTurn = 60;
void push_dir(int k, double* d)
{
    const double a = k * 6.283185307 / kTurn;
    d[0] = std::cos(a);
    d[1] = std::sin(a);
    d[2] = 0;
}
const double kPush = 1.0; // the pusher's speed

std::vector<i32> g_handles;
// Bodies awake summed over the steps, when counting (outside the timing).
double* g_awake_sum = nullptr;

void phys_scene(bool stack = false)
{
    g_handles.clear();
    PhysInitConfig cfg = {fx(68), 0};
    phys_init(&cfg);
    phys_terrain_hooks.check_terrain_collision = room_terrain;
    phys_sleep_threshold = 0x3333;
    for (int i = 0; i < kBodies; i++)
    {
        double p[3];
        (stack ? stack_point : drop_point)(i, p);
        fix in[6] = {fx(1), fx(kRadius), fx(15), fx(5), fx(kGravity), 0};
        PhysState s = {};
        s.pos[0] = fx(p[0]);
        s.pos[1] = fx(p[1]);
        s.pos[2] = fx(p[2]);
        g_handles.push_back(phys_create_body_k1(in, &s));
    }
}

int phys_awake_count()
{
    int n = 0;
    for (i32 h : g_handles)
    {
        const i32 row = phys_row_of(h);
        n += row >= 0 && phys_awake[row];
    }
    return n;
}

// The push sets each sphere's horizontal velocity, as a pusher moving at
// that speed does; a body moving that fast never counts as at rest.
void phys_pushed_steps()
{
    fix dt = PHYS_STEP;
    for (int k = 0; k < kSteps; k++)
    {
        double d[3];
        push_dir(k, d);
        for (i32 h : g_handles)
        {
            const i32 row = phys_row_of(h);
            PhysState st;
            phys_get_state_generic(&st, row);
            st.vel[0] = fx(d[0] * kPush);
            st.vel[1] = fx(d[1] * kPush);
            phys_set_state(h, &st);
            phys_awake[row] = 1;
        }
        phys_run_step(&dt);
        if (g_awake_sum)
            *g_awake_sum += phys_awake_count();
    }
}

void phys_steps()
{
    fix dt = PHYS_STEP;
    for (int i = 0; i < kSteps; i++)
    {
        phys_run_step(&dt);
        if (g_awake_sum)
            *g_awake_sum += phys_awake_count();
    }
}

struct Ray
{
    double start[3], dir[3];
};

const std::vector<Ray>& rays()
{
    static std::vector<Ray> list;
    if (list.empty())
    {
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> pos(kLo + 0.5, kHi - 0.5), ang(0, 6.283185307);
        std::uniform_real_distribution<double> h(0.2, 2.0), tilt(-0.3, 0.3);
        for (int i = 0; i < kRays; i++)
        {
            Ray r;
            r.start[0] = pos(rng);
            r.start[1] = pos(rng);
            r.start[2] = h(rng);
            double a = ang(rng), t = tilt(rng);
            r.dir[0] = std::cos(a) * std::cos(t);
            r.dir[1] = std::sin(a) * std::cos(t);
            r.dir[2] = std::sin(t);
            list.push_back(r);
        }
    }
    return list;
}

void BM_PhysicsStep(benchmark::State& state)
{
    for (auto _ : state)
    {
        phys_scene();
        phys_steps();
        benchmark::DoNotOptimize(phys_state[0][2].pos);
    }
    double sum = 0;
    g_awake_sum = &sum;
    phys_scene();
    phys_steps();
    g_awake_sum = nullptr;
    state.counters["mean_awake"] = sum / kSteps;
}

void BM_PhysicsPushedStack(benchmark::State& state)
{
    for (auto _ : state)
    {
        phys_scene(true);
        phys_pushed_steps();
        benchmark::DoNotOptimize(phys_state[0][2].pos);
    }
    double sum = 0;
    g_awake_sum = &sum;
    phys_scene(true);
    phys_pushed_steps();
    g_awake_sum = nullptr;
    state.counters["mean_awake"] = sum / kSteps;
}

void BM_PhysicsRays(benchmark::State& state)
{
    phys_scene();
    phys_steps();
    const std::vector<Ray>& list = rays();
    for (auto _ : state)
    {
        int hits = 0;
        for (const Ray& r : list)
        {
            fix start[3] = {fx(r.start[0]), fx(r.start[1]), fx(r.start[2])};
            fix dir[3] = {fx(r.dir[0]), fx(r.dir[1]), fx(r.dir[2])};
            fix recoil = 0, impact = 0, step = fx(0.25), range = fx(20);
            hits += phys_cast_ray(start, dir, &recoil, &impact, &step, &range, -1, -1) >= 0;
        }
        benchmark::DoNotOptimize(hits);
        state.counters["hits"] = hits;
    }
}

struct OdeScene
{
    dWorldID world;
    dSpaceID space;
    dJointGroupID contacts;
    std::vector<dGeomID> spheres;
};

void ode_near(void* data, dGeomID a, dGeomID b)
{
    OdeScene* s = (OdeScene*)data;
    dBodyID ba = dGeomGetBody(a), bb = dGeomGetBody(b);
    if (ba && bb && dAreConnected(ba, bb))
        return;
    dContact c[4];
    int n = dCollide(a, b, 4, &c[0].geom, sizeof(dContact));
    for (int i = 0; i < n; i++)
    {
        c[i].surface.mode = dContactBounce;
        c[i].surface.mu = 0.5;
        c[i].surface.bounce = 0.2;
        c[i].surface.bounce_vel = 0.1;
        dJointID j = dJointCreateContact(s->world, s->contacts, &c[i]);
        dJointAttach(j, ba, bb);
    }
}

// Without a floor: the wrong side of the check.
bool g_ode_floorless = false;

void ode_scene(OdeScene* s, bool stack = false)
{
    s->world = dWorldCreate();
    dWorldSetGravity(s->world, 0, 0, -kGravity);
    dWorldSetAutoDisableFlag(s->world, 1);
    dWorldSetQuickStepNumIterations(s->world, 20);
    s->space = dHashSpaceCreate(nullptr);
    s->contacts = dJointGroupCreate(0);
    if (!g_ode_floorless)
        dCreatePlane(s->space, 0, 0, 1, 0);
    dCreatePlane(s->space, 1, 0, 0, kLo);
    dCreatePlane(s->space, -1, 0, 0, -kHi);
    dCreatePlane(s->space, 0, 1, 0, kLo);
    dCreatePlane(s->space, 0, -1, 0, -kHi);
    s->spheres.clear();
    for (int i = 0; i < kBodies; i++)
    {
        double p[3];
        (stack ? stack_point : drop_point)(i, p);
        dBodyID b = dBodyCreate(s->world);
        dMass m;
        dMassSetSphereTotal(&m, 1, kRadius);
        dBodySetMass(b, &m);
        dBodySetPosition(b, p[0], p[1], p[2]);
        dGeomID g = dCreateSphere(s->space, kRadius);
        dGeomSetBody(g, b);
        s->spheres.push_back(g);
    }
}

int ode_awake_count(const OdeScene& s);

void ode_steps(OdeScene* s)
{
    for (int i = 0; i < kSteps; i++)
    {
        dSpaceCollide(s->space, s, ode_near);
        dWorldQuickStep(s->world, 0.03);
        dJointGroupEmpty(s->contacts);
        if (g_awake_sum)
            *g_awake_sum += ode_awake_count(*s);
    }
}

// The same push: each body's horizontal velocity set, the body woken.
void ode_pushed_steps(OdeScene* s)
{
    for (int k = 0; k < kSteps; k++)
    {
        double d[3];
        push_dir(k, d);
        for (dGeomID g : s->spheres)
        {
            dBodyID b = dGeomGetBody(g);
            const dReal* v = dBodyGetLinearVel(b);
            dBodySetLinearVel(b, d[0] * kPush, d[1] * kPush, v[2]);
            dBodyEnable(b);
        }
        dSpaceCollide(s->space, s, ode_near);
        dWorldQuickStep(s->world, 0.03);
        dJointGroupEmpty(s->contacts);
        if (g_awake_sum)
            *g_awake_sum += ode_awake_count(*s);
    }
}

int ode_awake_count(const OdeScene& s)
{
    int n = 0;
    for (dGeomID g : s.spheres)
        n += dBodyIsEnabled(dGeomGetBody(g)) != 0;
    return n;
}

void ode_free(OdeScene* s)
{
    dJointGroupDestroy(s->contacts);
    dSpaceDestroy(s->space);
    dWorldDestroy(s->world);
}

void BM_OdeStep(benchmark::State& state)
{
    for (auto _ : state)
    {
        OdeScene s;
        ode_scene(&s);
        ode_steps(&s);
        benchmark::DoNotOptimize(dBodyGetPosition(dGeomGetBody(s.spheres[0])));
        ode_free(&s);
    }
    double sum = 0;
    g_awake_sum = &sum;
    OdeScene s;
    ode_scene(&s);
    ode_steps(&s);
    ode_free(&s);
    g_awake_sum = nullptr;
    state.counters["mean_awake"] = sum / kSteps;
}

void BM_OdePushedStack(benchmark::State& state)
{
    for (auto _ : state)
    {
        OdeScene s;
        ode_scene(&s, true);
        ode_pushed_steps(&s);
        benchmark::DoNotOptimize(dBodyGetPosition(dGeomGetBody(s.spheres[0])));
        ode_free(&s);
    }
    double sum = 0;
    g_awake_sum = &sum;
    OdeScene s;
    ode_scene(&s, true);
    ode_pushed_steps(&s);
    ode_free(&s);
    g_awake_sum = nullptr;
    state.counters["mean_awake"] = sum / kSteps;
}

struct RayQuery
{
    dReal best;
    bool hit;
};

void ode_ray_near(void* data, dGeomID a, dGeomID b)
{
    RayQuery* q = (RayQuery*)data;
    dContactGeom c;
    if (dCollide(a, b, 1, &c, sizeof(c)) && c.depth < q->best)
    {
        q->best = c.depth;
        q->hit = dGeomGetBody(b) != nullptr || dGeomGetBody(a) != nullptr;
    }
}

void BM_OdeRays(benchmark::State& state)
{
    OdeScene s;
    ode_scene(&s);
    ode_steps(&s);
    const std::vector<Ray>& list = rays();
    dGeomID ray = dCreateRay(nullptr, 20);
    for (auto _ : state)
    {
        int hits = 0;
        for (const Ray& r : list)
        {
            dGeomRaySet(ray, r.start[0], r.start[1], r.start[2], r.dir[0], r.dir[1], r.dir[2]);
            RayQuery q = {1e9, false};
            dSpaceCollide2(ray, (dGeomID)s.space, &q, ode_ray_near);
            hits += q.hit;
        }
        benchmark::DoNotOptimize(hits);
        state.counters["hits"] = hits;
    }
    dGeomDestroy(ray);
    ode_free(&s);
}

// Where a side left its spheres: how many are inside the room (the floor
// under them, the walls round them) and how many rest on the floor.
struct Settled
{
    int inside = 0, onFloor = 0;
    void Add(double x, double y, double z)
    {
        const double slack = 0.1;
        inside += x > kLo + kRadius - slack && x < kHi - kRadius + slack && y > kLo + kRadius - slack &&
                  y < kHi - kRadius + slack && z > kRadius - slack;
        onFloor += std::fabs(z - kRadius) < slack;
    }
};

Settled ours_settled()
{
    Settled out;
    for (i32 h : g_handles)
    {
        PhysState st;
        phys_get_state_generic(&st, phys_row_of(h));
        out.Add(st.pos[0] / 65536.0, st.pos[1] / 65536.0, st.pos[2] / 65536.0);
    }
    return out;
}

Settled ode_settled(const OdeScene& s)
{
    Settled out;
    for (dGeomID g : s.spheres)
    {
        const dReal* p = dBodyGetPosition(dGeomGetBody(g));
        out.Add(p[0], p[1], p[2]);
    }
    return out;
}

int ours_ray_hits(std::vector<bool>* each)
{
    int hits = 0;
    for (const Ray& r : rays())
    {
        fix start[3] = {fx(r.start[0]), fx(r.start[1]), fx(r.start[2])};
        fix dir[3] = {fx(r.dir[0]), fx(r.dir[1]), fx(r.dir[2])};
        fix recoil = 0, impact = 0, step = fx(0.25), range = fx(20);
        const bool hit = phys_cast_ray(start, dir, &recoil, &impact, &step, &range, -1, -1) >= 0;
        each->push_back(hit);
        hits += hit;
    }
    return hits;
}

int ode_ray_hits(OdeScene& s, std::vector<bool>* each)
{
    int hits = 0;
    dGeomID ray = dCreateRay(nullptr, 20);
    for (const Ray& r : rays())
    {
        dGeomRaySet(ray, r.start[0], r.start[1], r.start[2], r.dir[0], r.dir[1], r.dir[2]);
        RayQuery q = {1e9, false};
        dSpaceCollide2(ray, (dGeomID)s.space, &q, ode_ray_near);
        each->push_back(q.hit);
        hits += q.hit;
    }
    dGeomDestroy(ray);
    return hits;
}

// Before any timing, each scene once on each side, outside the timed runs.
// The two simulators take different paths, so their outcomes are compared
// as a player would see them: every sphere stays in the room on both sides
// (pushed ones too), at least 90 % of the dropped ones rest on the floor
// (measured: all on both), and the rays through the settled scenes hit on
// both sides or on neither for at least 70 % of them (measured 80 %), the
// hit counts at most 1.6 times apart (1.33). The rays differ by our cast's
// rules: its line test takes a sphere's radius plus the march step (0.75
// for these 0.5 spheres), so ours hits nearly every ray ODE hits and those
// passing within 0.25 past a sphere's surface too - up to (0.75 / 0.5)^2 =
// 2.25 times the hits of lone spheres, less where the spheres' shadows
// overlap along a ray (measured: ours alone 17 % of the rays); and its march
// stops a step's probe (0.25) short of the floor, so a ray from below 0.25
// or one meeting the floor beside a sphere is not tested past there (ODE
// alone 3 %). A side that hit always or never would agree on some 43 % or
// 57 %: 70 % lies between those and what the widening allows. The wrong
// reference has no floor.
const double kLeastResting = 0.9, kLeastRayAgreement = 0.7, kMostRayRatio = 1.6;

void RequireSamePhysics()
{
    g_ode_floorless = zulbench::WrongSide("physics");
    Settled ours[2], ode[2];
    std::vector<bool> oursHits, odeHits;
    phys_scene(true);
    phys_pushed_steps();
    ours[1] = ours_settled();
    phys_scene();
    phys_steps();
    ours[0] = ours_settled();
    const int oursRays = ours_ray_hits(&oursHits);
    OdeScene s;
    ode_scene(&s, true);
    ode_pushed_steps(&s);
    ode[1] = ode_settled(s);
    ode_free(&s);
    ode_scene(&s);
    ode_steps(&s);
    ode[0] = ode_settled(s);
    const int odeRays = ode_ray_hits(s, &odeHits);
    ode_free(&s);
    g_ode_floorless = false;
    int agree = 0, odeOnly = 0;
    for (size_t i = 0; i < oursHits.size() && i < odeHits.size(); i++)
    {
        agree += oursHits[i] == odeHits[i];
        odeOnly += odeHits[i] && !oursHits[i];
    }
    std::printf(
        "physics: spheres inside the room, ours / ODE: dropped %d / %d (%d / %d resting on the floor), "
        "pushed %d / %d; rays hitting a sphere %d / %d, the same answer for %d, ODE's hit only %d\n",
        ours[0].inside, ode[0].inside, ours[0].onFloor, ode[0].onFloor, ours[1].inside, ode[1].inside,
        oursRays, odeRays, agree, odeOnly);
    const char* why = nullptr;
    if (ours[0].inside < kBodies || ours[1].inside < kBodies || ode[0].inside < kBodies ||
        ode[1].inside < kBodies)
        why = "a sphere left the room";
    else if (ours[0].onFloor < kLeastResting * kBodies || ode[0].onFloor < kLeastResting * kBodies)
        why = "the dropped spheres did not come to rest on the floor";
    else if (agree < kLeastRayAgreement * kRays || oursRays > kMostRayRatio * odeRays ||
             odeRays > kMostRayRatio * oursRays)
        why = "the rays hit other spheres";
    if (why)
        zulbench::RefuseOutput("physics", why);
}

BENCHMARK(BM_PhysicsStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OdeStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhysicsPushedStack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OdePushedStack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhysicsRays)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OdeRays)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    using zulbench::Sense;
    dInitODE2(0);
    zulbench::StartBenchmarks(argc, argv);
    RequireSamePhysics();
    zulbench::RunTable();
    // Same work on both sides: the speed ratio is the inverse time ratio.
    zulbench::PrintPair({"physics.step", "BM_PhysicsStep", "BM_OdeStep", Sense::Speed});
    zulbench::PrintPair({"physics.pushed_stack", "BM_PhysicsPushedStack", "BM_OdePushedStack", Sense::Speed});
    zulbench::PrintPair({"physics.rays", "BM_PhysicsRays", "BM_OdeRays", Sense::Speed});
    dCloseODE();
    benchmark::Shutdown();
    return 0;
}
