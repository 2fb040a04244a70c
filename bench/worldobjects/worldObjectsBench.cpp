// The world objects beside two references, on the same 64 x 64 maps:
// compute_view_visibility from 10,000 viewpoints (a near full-turn cone of
// radius 20) against libtcod's shadow-casting field of view of the same
// radius, on an open level with pillars and on a maze; and
// check_terrain_collision for 100,000 spheres against Bullet's contact test
// of a sphere with the level's faces as a static triangle mesh. Prints the
// speed ratios (reference time / our time).
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>
#include <libtcod.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/support/benchmarkPairs.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/terrainQuery.h"
#include "source/tarvo/objects/tileWalker.h"
#include "source/tarvo/objects/viewVisibility.h"

namespace
{
const int kViews = 10000;
const int kSpheres = 100000;
const int kRadius = 20;

struct Point
{
    double x, y, z, r;
};

// 0: a level of rooms with pillars; 1: a maze of one-tile corridors.
void BuildMap(int kind)
{
    std::memset(level_tiles, 0, sizeof level_tiles);
    level_map.header[0] = level_map.header[1] = 64;
    level_map.header[4] = 3;
    level_map.cyberspace = 0;
    crt_srand(1234 + kind);
    for (int y = 1; y < 63; y++)
        for (int x = 1; x < 63; x++)
        {
            MapTile* t = level_tile(x, y);
            bool open = kind == 0 ? !(x % 6 == 0 && y % 6 == 0) && !(x % 16 == 0 && y % 4 != 0)
                                  : (x % 2 == 1 || y % 2 == 1) && crt_rand() % 4 != 0;
            t->kind = open ? 1 : 0;
            t->floor = (u8)(open && kind == 0 ? (x / 16) : 0);
        }
    init_render_map();
    install_contact_handlers();
}

std::vector<Point> OpenPoints(int n, unsigned seed)
{
    std::vector<Point> out;
    crt_srand(seed);
    while ((int)out.size() < n)
    {
        const int x = 1 + crt_rand() % 62, y = 1 + crt_rand() % 62;
        if (!tile_kind_at(x, y))
            continue;
        const double fx = x + (crt_rand() % 1000) / 1000.0, fy = y + (crt_rand() % 1000) / 1000.0;
        const double floor = (level_tile(x, y)->floor & 0x1F) / 8.0;
        out.push_back({fx, fy, floor + 0.2 + (crt_rand() % 100) / 200.0, 0.3 + (crt_rand() % 20) / 100.0});
    }
    return out;
}

void BM_Visibility(benchmark::State& state)
{
    BuildMap((int)state.range(0));
    const std::vector<Point> views = OpenPoints(kViews, 7);
    for (auto _ : state)
        for (int i = 0; i < kViews; i++)
        {
            const ViewCone cone = {(fix)(views[i].x * 65536), (fix)(views[i].y * 65536), (FixAngle)(i * 977),
                                   0x7F00, kRadius};
            compute_view_visibility(cone, 0, 1);
            benchmark::DoNotOptimize(vis_view_radius);
        }
}

void BM_TcodFov(benchmark::State& state)
{
    BuildMap((int)state.range(0));
    const std::vector<Point> views = OpenPoints(kViews, 7);
    TCOD_Map* map = TCOD_map_new(64, 64);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
            TCOD_map_set_properties(map, x, y, tile_kind_at(x, y) != 0, tile_kind_at(x, y) != 0);
    for (auto _ : state)
        for (int i = 0; i < kViews; i++)
        {
            TCOD_map_compute_fov(map, (int)views[i].x, (int)views[i].y, kRadius, true, FOV_SHADOW);
            benchmark::DoNotOptimize(TCOD_map_is_in_fov(map, 32, 32));
        }
    TCOD_map_delete(map);
}

void BM_TerrainQuery(benchmark::State& state)
{
    BuildMap(0);
    const std::vector<Point> spheres = OpenPoints(kSpheres, 9);
    TerrainResult t;
    for (auto _ : state)
        for (const Point& p : spheres)
            benchmark::DoNotOptimize(check_terrain_collision(
                (fix)(p.x * 65536), (fix)(p.y * 65536), (fix)(p.z * 65536), (fix)(p.r * 65536), -1, 0, &t));
}

// The level's faces: every open tile's floor and ceiling, and a wall quad
// wherever an open tile meets a solid one or a higher floor.
void AddQuad(btTriangleMesh* m, btVector3 a, btVector3 b, btVector3 c, btVector3 d)
{
    m->addTriangle(a, b, c);
    m->addTriangle(a, c, d);
}

struct CountContacts : btCollisionWorld::ContactResultCallback
{
    int count = 0;
    btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override
    {
        count++;
        return 0;
    }
};

void BM_BulletContacts(benchmark::State& state)
{
    BuildMap(0);
    const std::vector<Point> spheres = OpenPoints(kSpheres, 9);
    btTriangleMesh* mesh = new btTriangleMesh();
    const double top = 4.0;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
        {
            if (!tile_kind_at(x, y))
                continue;
            const double f = (level_tile(x, y)->floor & 0x1F) / 8.0;
            AddQuad(
                mesh, {(btScalar)x, (btScalar)y, (btScalar)f}, {(btScalar)x + 1, (btScalar)y, (btScalar)f},
                {(btScalar)x + 1, (btScalar)y + 1, (btScalar)f}, {(btScalar)x, (btScalar)y + 1, (btScalar)f});
            AddQuad(mesh, {(btScalar)x, (btScalar)y, (btScalar)top},
                    {(btScalar)x + 1, (btScalar)y, (btScalar)top},
                    {(btScalar)x + 1, (btScalar)y + 1, (btScalar)top},
                    {(btScalar)x, (btScalar)y + 1, (btScalar)top});
            const int dx[4] = {0, 1, 0, -1}, dy[4] = {1, 0, -1, 0};
            for (int s = 0; s < 4; s++)
            {
                const int nx = x + dx[s], ny = y + dy[s];
                const double nf = tile_kind_at(nx, ny) ? (level_tile(nx, ny)->floor & 0x1F) / 8.0 : top;
                if (nf <= f)
                    continue;
                const double ex = s == 1 ? x + 1 : x, ey = s == 0 ? y + 1 : y;
                const double lx = s == 0 || s == 2 ? 1 : 0, ly = s == 1 || s == 3 ? 1 : 0;
                AddQuad(mesh, {(btScalar)ex, (btScalar)ey, (btScalar)f},
                        {(btScalar)(ex + lx), (btScalar)(ey + ly), (btScalar)f},
                        {(btScalar)(ex + lx), (btScalar)(ey + ly), (btScalar)nf},
                        {(btScalar)ex, (btScalar)ey, (btScalar)nf});
            }
        }
    btBvhTriangleMeshShape shape(mesh, true);
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &config);
    btCollisionObject level;
    level.setCollisionShape(&shape);
    world.addCollisionObject(&level);
    btSphereShape ball(0.4f);
    btCollisionObject probe;
    probe.setCollisionShape(&ball);
    for (auto _ : state)
        for (const Point& p : spheres)
        {
            ball.setUnscaledRadius((btScalar)p.r);
            btTransform at;
            at.setIdentity();
            at.setOrigin({(btScalar)p.x, (btScalar)p.y, (btScalar)p.z});
            probe.setWorldTransform(at);
            CountContacts cb;
            world.contactPairTest(&probe, &level, cb);
            benchmark::DoNotOptimize(cb.count);
        }
    world.removeCollisionObject(&level);
    delete mesh;
}

BENCHMARK(BM_Visibility)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TcodFov)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerrainQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BulletContacts)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    using zulbench::Sense;
    return zulbench::BenchmarkMain(
        argc, argv,
        {{"world.visibility_pillars", "BM_Visibility/0", "BM_TcodFov/0", Sense::Speed},
         {"world.visibility_maze", "BM_Visibility/1", "BM_TcodFov/1", Sense::Speed},
         {"world.terrain", "BM_TerrainQuery", "BM_BulletContacts", Sense::Speed}});
}
