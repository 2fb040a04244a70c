// The classic physics beside ODE: 96 spheres dropped into a closed room
// (floor and four walls) stepped 1000 times at 0.03 s, and 100,000 ray
// casts through the settled scene (ODE's spheres put where ours settled, so
// both casts see the same spheres). ODE steps the same spheres against
// planes in a hash space with dWorldQuickStep and casts its ray geometry
// with dSpaceCollide2. Both put resting bodies to sleep - the dropped
// spheres all sleep within some 50 steps - so a third scene keeps them
// awake: a stack of the same spheres pushed sideways every step, its push
// turning round, measures the cost of a step of moving bodies. Prints the
// ratios and how many bodies each side left awake.
#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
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
    phys_set_terrain_query(room_terrain);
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

// The rays are compared on one shared scene: ODE's spheres put where ours
// came to rest, not stepped, so the two casts look at the same spheres and
// every ray can be matched one by one. Each side's answer must then be its
// own contact rule's answer for that scene, worked out here in doubles, and
// the two rules differ only as written down:
// - ODE hits a sphere when the ray (a half-line 20 long) enters it (passes
//   within the 0.5 radius of its centre) before it meets the floor or a wall;
// - ours marches the ray in eighth steps until a probe of 0.25 touches the
//   floor or a wall (or 20 is reached), then hits a sphere whose centre lies
//   within the radius plus the probe (0.75) of the line through the march
//   and nearer the start than the march went, of the spheres its grid
//   names along the march (a body marks its class, row % 32, in the 2 x 2
//   cells of 0.68 nearest its centre; the march gathers the classes of the
//   cells it passes): a wider line, the line not the half-line (a sphere
//   behind the start counts when its class was gathered), and the distance
//   to the centre, not to where the ray enters, held against the march.
// A ray whose answer on either side lies within 1/64 of one of its rule's
// thresholds (ours works in 16.16 and rounds its square roots to 1/256)
// may go either way; any other ray answering against its side's rule
// refuses. The settling itself is compared per side: every sphere stays in
// the room on both sides (pushed ones too), and every dropped one rests on
// the floor: the drop points lie 1.9 and 1.2 apart, more than a sphere's
// width, so each falls straight down without meeting another, and it has
// 30 s to settle where the fall takes 1.3 s. The wrong reference has no
// floor. The rays'
// wrong reference has spheres as wide as our line test. (On ODE's own
// settled scene the rays answer by the same rules: the spheres fall
// straight down from the same lattice on both sides.)
const double kNearRule = 1.0 / 64;

// The two rules' answers for one ray among spheres at `centres`: whether
// each hits, and whether each answer lies within kNearRule of a threshold.
struct RuleAnswer
{
    bool ode = false, odeNear = false, ours = false, oursNear = false;
};

// Our grid: cells 0.68 wide (the 68-wide world in 100 cells), each holding
// the classes (row % 32) of the bodies whose centre is nearest it, a body
// marking the 2 x 2 cells nearest its centre.
const double kCell = 0.68;
const int kGrid = 100;
std::vector<u32> class_grid(const std::vector<std::array<double, 3>>& centres, const std::vector<i32>& rows)
{
    std::vector<u32> grid((size_t)kGrid * kGrid, 0);
    for (size_t k = 0; k < centres.size(); k++)
    {
        const double sx = centres[k][0] / kCell, sy = centres[k][1] / kCell;
        const int lx = (int)sx - (sx - std::floor(sx) < 0.5 ? 1 : 0);
        const int ly = (int)sy - (sy - std::floor(sy) < 0.5 ? 1 : 0);
        for (int x = lx; x <= lx + 1; x++)
            for (int y = ly; y <= ly + 1; y++)
                grid[(size_t)x * kGrid + y] |= 1u << (rows[k] & 31);
    }
    return grid;
}

RuleAnswer rule_answer(const Ray& r, const std::vector<std::array<double, 3>>& centres,
                       const std::vector<i32>& rows, const std::vector<u32>& grid)
{
    RuleAnswer a;
    const double* o = r.start;
    const double* u = r.dir;
    // Where the half-line meets the floor or a wall.
    double plane = 20;
    auto meet = [&](double from, double step, double at)
    {
        if (step != 0)
        {
            const double t = (at - from) / step;
            if (t >= 0)
                plane = std::min(plane, t);
        }
    };
    meet(o[2], u[2], 0);
    for (int k = 0; k < 2; k++)
    {
        meet(o[k], u[k], kLo);
        meet(o[k], u[k], kHi);
    }
    // How far our march goes: its probe stops it within 0.25 of a surface.
    const double probe = 0.25, half = 0.125;
    int marched = 0;
    u32 classes = 0;
    for (int i = 0; i < 160; i++)
    {
        const double p[3] = {o[0] + i * half * u[0], o[1] + i * half * u[1], o[2] + i * half * u[2]};
        marched++;
        const double cx = p[0] / kCell, cy = p[1] / kCell;
        classes |= grid[(size_t)cx * kGrid + (size_t)cy];
        // Near a cell's edge the march's 16.16 steps may fall on either side.
        const double ex = std::fabs(cx - std::round(cx)) * kCell, ey = std::fabs(cy - std::round(cy)) * kCell;
        a.oursNear = a.oursNear || ex < kNearRule || ey < kNearRule;
        const double gap = std::min({p[2], p[0] - kLo, kHi - p[0], p[1] - kLo, kHi - p[1]});
        if (gap < probe || std::fabs(gap - probe) < kNearRule)
        {
            a.oursNear = a.oursNear || std::fabs(gap - probe) < kNearRule;
            if (gap < probe)
                break;
        }
    }
    const double reach = half * marched;
    for (size_t k = 0; k < centres.size(); k++)
    {
        const std::array<double, 3>& c = centres[k];
        const double rel[3] = {c[0] - o[0], c[1] - o[1], c[2] - o[2]};
        const double along = rel[0] * u[0] + rel[1] * u[1] + rel[2] * u[2];
        const double dist = std::sqrt(rel[0] * rel[0] + rel[1] * rel[1] + rel[2] * rel[2]);
        const double line = std::sqrt(std::max(0.0, dist * dist - along * along));
        // ODE: the entry point along the half-line, before the plane.
        if (line <= kRadius)
        {
            const double enter = along - std::sqrt(kRadius * kRadius - line * line);
            const double leave = along + std::sqrt(kRadius * kRadius - line * line);
            if (leave >= 0 && std::max(enter, 0.0) < plane)
                a.ode = true;
            a.odeNear = a.odeNear || std::fabs(std::max(enter, 0.0) - plane) < kNearRule ||
                        std::fabs(leave) < kNearRule;
        }
        a.odeNear = a.odeNear || std::fabs(line - kRadius) < kNearRule;
        // Ours: the wider line, the centre nearer than the march went.
        if (line < kRadius + probe && dist < reach && (classes >> (rows[k] & 31) & 1))
            a.ours = true;
        a.oursNear = a.oursNear ||
                     (std::fabs(line - kRadius - probe) < kNearRule && dist < reach + kNearRule) ||
                     (line < kRadius + probe + kNearRule && std::fabs(dist - reach) < kNearRule);
    }
    return a;
}

// ODE's spheres at the given centres, not stepped.
void ode_scene_at(OdeScene* s, const std::vector<std::array<double, 3>>& centres)
{
    ode_scene(s);
    for (size_t i = 0; i < s->spheres.size() && i < centres.size(); i++)
        dBodySetPosition(dGeomGetBody(s->spheres[i]), centres[i][0], centres[i][1], centres[i][2]);
}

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
    std::vector<std::array<double, 3>> centres;
    std::vector<i32> rows;
    for (i32 h : g_handles)
    {
        PhysState st;
        rows.push_back(phys_row_of(h));
        phys_get_state_generic(&st, rows.back());
        centres.push_back({st.pos[0] / 65536.0, st.pos[1] / 65536.0, st.pos[2] / 65536.0});
    }
    const std::vector<u32> grid = class_grid(centres, rows);
    const int oursRays = ours_ray_hits(&oursHits);
    OdeScene s;
    ode_scene(&s, true);
    ode_pushed_steps(&s);
    ode[1] = ode_settled(s);
    ode_free(&s);
    ode_scene(&s);
    ode_steps(&s);
    ode[0] = ode_settled(s);
    ode_free(&s);
    g_ode_floorless = false;
    ode_scene_at(&s, centres);
    // The wrong reference's spheres are as wide as our line test: it hits
    // nearly as ours does, against its own contact rule.
    if (zulbench::WrongSide("physics.rays"))
        for (dGeomID g : s.spheres)
            dGeomSphereSetRadius(g, kRadius + 0.25);
    const int odeRays = ode_ray_hits(s, &odeHits);
    ode_free(&s);
    int agree = 0, nearRule = 0, against = 0;
    for (size_t i = 0; i < oursHits.size() && i < odeHits.size(); i++)
    {
        agree += oursHits[i] == odeHits[i];
        const RuleAnswer a = rule_answer(rays()[i], centres, rows, grid);
        if ((oursHits[i] != a.ours && !a.oursNear) || (odeHits[i] != a.ode && !a.odeNear))
            against++;
        else
            nearRule += (oursHits[i] != a.ours) || (odeHits[i] != a.ode);
    }
    std::printf(
        "physics: spheres inside the room, ours / ODE: dropped %d / %d (%d / %d resting on the floor), "
        "pushed %d / %d; on our settled scene, rays hitting a sphere %d / %d, the same answer for %d; "
        "answers against their side's rule %d, and %d near a threshold of it\n",
        ours[0].inside, ode[0].inside, ours[0].onFloor, ode[0].onFloor, ours[1].inside, ode[1].inside,
        oursRays, odeRays, agree, against, nearRule);
    const char* why = nullptr;
    if (ours[0].inside < kBodies || ours[1].inside < kBodies || ode[0].inside < kBodies ||
        ode[1].inside < kBodies)
        why = "a sphere left the room";
    else if (ours[0].onFloor < kBodies || ode[0].onFloor < kBodies)
        why = "the dropped spheres did not come to rest on the floor";
    if (why)
        zulbench::RefuseOutput("physics", why);
    if (against > 0 || oursRays == 0 || odeRays == 0)
        zulbench::RefuseOutput("physics.rays", "the rays answered against their contact rules");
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
