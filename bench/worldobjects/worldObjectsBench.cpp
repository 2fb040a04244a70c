// The world objects beside two references, on the same 64 x 64 maps:
// compute_view_visibility from 10,000 viewpoints (a near full-turn cone of
// radius 20) against libtcod's shadow-casting field of view of the same
// radius, on an open level with pillars and on a maze; and
// check_terrain_collision for 100,000 spheres against Bullet's contact test
// of a sphere with the level's faces as a static triangle mesh. Prints the
// speed ratios (reference time / our time), after checking that the sides
// agree on what is seen and what is touched (RequireSameVisibility,
// RequireSameContacts); the program ends with exit code 1 when they do not.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>
#include <libtcod.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/support/benchmarkPairs.h"
#include "bench/support/sameOutput.h"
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

// The level as Bullet's static mesh, and a sphere probe to place in it.
struct BulletLevel
{
    btTriangleMesh* mesh = new btTriangleMesh();
    btBvhTriangleMeshShape* shape = nullptr;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &config};
    btCollisionObject level;
    btSphereShape ball{0.4f};
    btCollisionObject probe;

    BulletLevel()
    {
        const double top = 4.0;
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++)
            {
                if (!tile_kind_at(x, y))
                    continue;
                const double f = (level_tile(x, y)->floor & 0x1F) / 8.0;
                AddQuad(mesh, {(btScalar)x, (btScalar)y, (btScalar)f},
                        {(btScalar)x + 1, (btScalar)y, (btScalar)f},
                        {(btScalar)x + 1, (btScalar)y + 1, (btScalar)f},
                        {(btScalar)x, (btScalar)y + 1, (btScalar)f});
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
        shape = new btBvhTriangleMeshShape(mesh, true);
        level.setCollisionShape(shape);
        world.addCollisionObject(&level);
        probe.setCollisionShape(&ball);
    }
    ~BulletLevel()
    {
        world.removeCollisionObject(&level);
        delete shape;
        delete mesh;
    }
    void Place(const Point& p)
    {
        ball.setUnscaledRadius((btScalar)p.r);
        btTransform at;
        at.setIdentity();
        at.setOrigin({(btScalar)p.x, (btScalar)p.y, (btScalar)p.z});
        probe.setWorldTransform(at);
    }
};

void BM_BulletContacts(benchmark::State& state)
{
    BuildMap(0);
    const std::vector<Point> spheres = OpenPoints(kSpheres, 9);
    BulletLevel b;
    for (auto _ : state)
        for (const Point& p : spheres)
        {
            b.Place(p);
            CountContacts cb;
            b.world.contactPairTest(&b.probe, &b.level, cb);
            benchmark::DoNotOptimize(cb.count);
        }
}

// The deepest point of a sphere's contacts (negative: it reaches into the
// surface; Bullet also reports points a little way off the surface).
struct DeepestContact : btCollisionWorld::ContactResultCallback
{
    double distance = 1e9;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override
    {
        distance = std::min(distance, (double)cp.getDistance());
        return 0;
    }
};

// Before any timing, the sides' outputs are compared, outside the timed
// loops.
//
// Visibility: the sides are compared over the tiles of our cone, a tile
// short of the radius (the sides measure it from different places). Two
// rules make them differ:
// - Our rule: a tile whose centre a straight ray from the viewer's exact
//   place reaches, past open tiles only, is seen (the tile itself may be a
//   wall: its face is what is seen). libtcod looks from the centre of the
//   viewer's tile and counts a tile seen when its shadows leave any of it
//   lit, which takes in tiles no ray reaches the centre of, those along the
//   diagonals where two solid tiles meet at a corner most of all (a maze
//   of one-tile corridors has them everywhere). So every tile libtcod sees
//   and ours leaves out must be one no ray from the viewer reaches the
//   centre of: each is checked with a ray of its own, and none may be left
//   (measured on these maps, pillars / maze: 102,895 / 54,326 such tiles,
//   none with a ray; ours sees 97.9 % / 89.6 % of libtcod's tiles). Its
//   wrong side is ours, with the viewer's row left unseen.
//   ZUL_BENCH_PICTURES keeps the cells of the view where ours leaves out
//   the most.
// - Ours is a drawing set, not an exact field of view: each row's runs
//   cover whole wedges between the rays that pass blocking corners, and a
//   row keeps at most seven runs, the seventh widening over the rest, so
//   it holds tiles no ray reaches (2.18 M / 0.97 M here), more so far
//   away, and rays from the viewer's exact place reach tiles libtcod's
//   view from the tile's centre misses (58,416 / 2,363). Those rules allow
//   any share of hidden tiles in a row between its first and last run, so
//   the two limits below are not worked out from them; they lie between
//   what a sound sweep gives here and what a wrong side gives:
// - on whether a tile is seen, the sides agree on at least 65 % of the
//   tiles (73 % / 88 %). A side that sees every tile agrees on 57 % / 6 %,
//   the wrong reference (libtcod looking from the next view's place) on
//   27 % of the pillars' tiles;
// - ours sees 0.9 to 4 times as many tiles as libtcod (1.43 / 2.75): at
//   least about as many, since every tile of libtcod's that ours leaves
//   out is one libtcod sees only partly, and at most what the seven-run
//   widening adds in the maze's many-walled rows. The wrong reference on
//   the maze gives 12.3, a side that sees nothing 0.
const double kTwoPi = 6.283185307179586;
const double kLeastAgreement = 0.65, kLeastRatio = 0.9, kMostRatio = 4.0;

// The view where ours leaves out the most tiles libtcod sees, as a text map
// in the folder ZUL_BENCH_PICTURES, when set: '#' solid, '.' open and
// unseen, 'o' seen by both, '+' by ours only, 'T' by libtcod only (a tile no
// ray from the viewer reaches the centre of), '!' by libtcod only though a
// ray reaches its centre (refused), '@' the viewer; tiles outside the
// compared part of the cone are blank.
void KeepCells(const char* what, const std::vector<char>& cells, int view, const Point& at)
{
    const char* folder = std::getenv("ZUL_BENCH_PICTURES");
    if (!folder || !*folder || cells.empty())
        return;
    const std::string path = std::string(folder) + "/" + what + "-cells.txt";
    if (FILE* f = std::fopen(path.c_str(), "w"))
    {
        std::fprintf(f, "view %d at %.3f, %.3f (rows from y 0 down)\n", view, at.x, at.y);
        for (int y = 0; y < 64; y++)
            std::fprintf(f, "%.64s\n", &cells[(size_t)y * 64]);
        std::fclose(f);
    }
}

// Whether a straight ray from (vx, vy) to the centre of tile (tx, ty)
// crosses only open tiles before it gets there (the tile itself may be
// solid: its face is what is seen), stepping from tile to tile along it. A
// ray through a tile corner exactly is not counted: it passes between two
// tiles and enters neither.
bool RayReachesCentre(double vx, double vy, int tx, int ty)
{
    const double dx = tx + 0.5 - vx, dy = ty + 0.5 - vy;
    int cx = (int)std::floor(vx), cy = (int)std::floor(vy);
    const int sx = dx > 0 ? 1 : -1, sy = dy > 0 ? 1 : -1;
    // The ray's part (0 at the viewer, 1 at the centre) where it crosses
    // the next column and row boundary, and the part one tile takes.
    const double stepX = dx != 0 ? 1 / std::fabs(dx) : 1e300, stepY = dy != 0 ? 1 / std::fabs(dy) : 1e300;
    double nextX = dx > 0 ? (cx + 1 - vx) * stepX : dx < 0 ? (vx - cx) * stepX : 1e300;
    double nextY = dy > 0 ? (cy + 1 - vy) * stepY : dy < 0 ? (vy - cy) * stepY : 1e300;
    while (cx != tx || cy != ty)
    {
        if (!tile_kind_at(cx, cy) || nextX == nextY || std::min(nextX, nextY) > 1)
            return false;
        if (nextX < nextY)
            cx += sx, nextX += stepX;
        else
            cy += sy, nextY += stepY;
    }
    return true;
}

void RequireSameVisibility(int kind, const char* what, bool wrong, bool wrongOurs)
{
    BuildMap(kind);
    const std::vector<Point> views = OpenPoints(kViews, 7);
    TCOD_Map* map = TCOD_map_new(64, 64);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
            TCOD_map_set_properties(map, x, y, tile_kind_at(x, y) != 0, tile_kind_at(x, y) != 0);
    size_t compared = 0, agreed = 0, oursSeen = 0, referenceSeen = 0, bothSeen = 0;
    // Tiles seen by one side only: libtcod's that a ray from our viewer's
    // place reaches the centre of (none may be) and not; ours likewise.
    size_t referenceOnlyReached = 0, referenceOnly = 0, oursOnlyReached = 0, oursOnly = 0;
    std::vector<char> cells(64 * 64), worstCells;
    int worst = 0, worstView = 0;
    for (int i = 0; i < kViews; i++)
    {
        int left = 0;
        for (int t = 0; t < 64 * 64; t++)
            cells[(size_t)t] = ' ';
        const ViewCone cone = {(fix)(views[i].x * 65536), (fix)(views[i].y * 65536), (FixAngle)(i * 977),
                               0x7F00, kRadius};
        // Tiles outside the cone keep the marks of earlier calls: 0xFF
        // everywhere first (anyone may write it between calls).
        for (MapTile& t : level_tiles)
            t.bytes[TILE_VISIT] = 0xFF;
        compute_view_visibility(cone, 0, 1);
        // The wrong side of the ray check is ours, its viewer's row unseen.
        if (wrongOurs)
            for (int x = 0; x < 64; x++)
                level_tile(x, (int)views[i].y)->bytes[TILE_VISIT] = 0xFF;
        // The wrong reference looks from the next view's place.
        const Point& from = views[wrong ? (i + 1) % kViews : i];
        TCOD_map_compute_fov(map, (int)from.x, (int)from.y, kRadius, true, FOV_SHADOW);
        const double heading = cone.heading * (kTwoPi / 65536.0), half = cone.half_fov * (kTwoPi / 65536.0);
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++)
            {
                // Tile centres inside the cone, a tile short of the radius
                // (the sides measure it from different places).
                const double dx = x + 0.5 - views[i].x, dy = y + 0.5 - views[i].y;
                if (dx * dx + dy * dy > (kRadius - 1.0) * (kRadius - 1.0) ||
                    std::fabs(std::remainder(std::atan2(dx, dy) - heading, kTwoPi)) > half)
                    continue;
                const bool ours = level_tile(x, y)->bytes[TILE_VISIT] == 0;
                const bool reference = TCOD_map_is_in_fov(map, x, y);
                compared++;
                agreed += ours == reference;
                oursSeen += ours;
                referenceSeen += reference;
                bothSeen += ours && reference;
                left += reference && !ours;
                const bool reached = ours != reference && RayReachesCentre(views[i].x, views[i].y, x, y);
                referenceOnly += reference && !ours;
                referenceOnlyReached += reference && !ours && reached;
                oursOnly += ours && !reference;
                oursOnlyReached += ours && !reference && reached;
                cells[(size_t)(y * 64 + x)] = ours                 ? (reference ? 'o' : '+')
                                              : reference          ? (reached ? '!' : 'T')
                                              : tile_kind_at(x, y) ? '.'
                                                                   : '#';
            }
        if (left > worst)
        {
            cells[(size_t)((int)views[i].y * 64 + (int)views[i].x)] = '@';
            worst = left, worstView = i, worstCells = cells;
        }
    }
    KeepCells(what, worstCells, worstView, views[(size_t)worstView]);
    TCOD_map_delete(map);
    const double agreement = compared ? (double)agreed / compared : 0;
    const double ofReference = referenceSeen ? (double)bothSeen / referenceSeen : 0;
    const double ratio = referenceSeen ? (double)oursSeen / referenceSeen : 0;
    std::printf(
        "%s: %zu tiles of %d views compared: %.1f %% agree, ours sees %zu (%.1f %% of libtcod's %zu), "
        "%.2f times as many; seen by libtcod alone %zu (%zu of them with a ray from the viewer to the "
        "centre), "
        "by ours alone %zu (%zu)\n",
        what, compared, kViews, 100 * agreement, oursSeen, 100 * ofReference, referenceSeen, ratio,
        referenceOnly, referenceOnlyReached, oursOnly, oursOnlyReached);
    char why[160];
    if (oursSeen == 0 || referenceSeen == 0)
        zulbench::RefuseOutput(what, oursSeen ? "libtcod saw nothing" : "ours saw nothing");
    if (referenceOnlyReached)
    {
        std::snprintf(
            why, sizeof why,
            "on %s, ours leaves out %zu tiles libtcod sees whose centre a straight ray from the viewer "
            "reaches",
            what, referenceOnlyReached);
        zulbench::RefuseOutput("world.visibility_rays", why);
    }
    if (agreement < kLeastAgreement)
    {
        std::snprintf(why, sizeof why, "they agree on %.1f %% of the tiles (at least %.0f %%)",
                      100 * agreement, 100 * kLeastAgreement);
        zulbench::RefuseOutput(what, why);
    }
    if (ratio < kLeastRatio || ratio > kMostRatio)
    {
        std::snprintf(why, sizeof why, "ours sees %.2f times as many tiles as libtcod (%.1f to %.1f)", ratio,
                      kLeastRatio, kMostRatio);
        zulbench::RefuseOutput(what, why);
    }
}

// Terrain: whether each sphere touches the level. Two rules make the sides
// differ, and every sphere they differ on must be one of theirs:
// - Bullet's contact test reports points up to its contact breaking
//   threshold, 0.02 tile, off a surface, and of those we count only the
//   ones reaching in: a sphere within 0.02 of a surface may go either way;
// - our plane test measures the reach past an outer corner or edge as a
//   square (the larger of the two distances across it), where Bullet's
//   is round: a sphere whose square reach to the corner of a solid tile
//   (across x and y) or to the top edge of a floor step (across the row or
//   column and up) is under its radius and its round reach is not touches
//   on our side only.
// About half the spheres touch, so a side that answered always or never
// would differ on half; the wrong reference asks about each sphere a tile
// higher. The contact vectors are not compared: ours are weighted by the
// share of the radius reached, Bullet's are distances.
const double kGrazing = 0.02;

// Whether the sphere's square reach to an outer corner of a solid tile or to
// the top edge of a floor step next to its tile is under its radius while
// its round reach is not.
bool TouchesBySquareReachOnly(const Point& p)
{
    const auto squareOnly = [&p](double a, double b)
    { return a > 0 && b > 0 && std::max(a, b) < p.r && std::hypot(a, b) >= p.r; };
    const auto floorOf = [](int x, int y) { return (level_tile(x, y)->floor & 0x1F) / 8.0; };
    const int px = (int)p.x, py = (int)p.y;
    for (int ty = py - 1; ty <= py + 1; ty++)
        for (int tx = px - 1; tx <= px + 1; tx++)
        {
            if (tx < 0 || ty < 0 || tx > 63 || ty > 63)
                continue;
            if (!tile_kind_at(tx, ty))
            {
                // Past a solid tile's corner: off both of its sides.
                const double nx = std::min(std::max(p.x, (double)tx), tx + 1.0),
                             ny = std::min(std::max(p.y, (double)ty), ty + 1.0);
                if (squareOnly(std::fabs(p.x - nx), std::fabs(p.y - ny)))
                    return true;
                continue;
            }
            // A higher open neighbour across a column or row boundary of
            // the sphere's own tile: its floor's top edge.
            const double rise = floorOf(tx, ty);
            if (ty == py && (tx == px - 1 || tx == px + 1) && tile_kind_at(px, py) &&
                rise > floorOf(px, py) && squareOnly(std::fabs(p.x - (tx > px ? tx : tx + 1.0)), p.z - rise))
                return true;
            if (tx == px && (ty == py - 1 || ty == py + 1) && tile_kind_at(px, py) &&
                rise > floorOf(px, py) && squareOnly(std::fabs(p.y - (ty > py ? ty : ty + 1.0)), p.z - rise))
                return true;
        }
    return false;
}

void RequireSameContacts()
{
    const char* what = "world.terrain";
    BuildMap(0);
    const std::vector<Point> spheres = OpenPoints(kSpheres, 9);
    const bool wrong = zulbench::WrongSide("world.terrain");
    BulletLevel b;
    size_t oursHits = 0, bulletHits = 0, grazing = 0, square = 0, differing = 0;
    for (const Point& p : spheres)
    {
        TerrainResult t;
        const bool ours = check_terrain_collision((fix)(p.x * 65536), (fix)(p.y * 65536), (fix)(p.z * 65536),
                                                  (fix)(p.r * 65536), -1, 0, &t) != 0;
        // The wrong reference asks about a sphere a tile higher.
        Point at = p;
        at.z += wrong ? 1.0 : 0.0;
        b.Place(at);
        DeepestContact contact;
        b.world.contactPairTest(&b.probe, &b.level, contact);
        const bool bullet = contact.distance < 0;
        oursHits += ours;
        bulletHits += bullet;
        if (ours == bullet)
            continue;
        if (std::fabs(contact.distance) < kGrazing)
            grazing++;
        else if (ours && TouchesBySquareReachOnly(p))
            square++;
        else
            differing++;
    }
    std::printf("%s: of %d spheres ours touches %zu, Bullet %zu; they differ on %zu grazing ones, %zu that "
                "touch by our square reach only and %zu others\n",
                what, kSpheres, oursHits, bulletHits, grazing, square, differing);
    if (differing)
    {
        char why[128];
        std::snprintf(why, sizeof why,
                      "%zu spheres touch on one side only, neither grazing nor by a square reach", differing);
        zulbench::RefuseOutput(what, why);
    }
}

BENCHMARK(BM_Visibility)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TcodFov)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerrainQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BulletContacts)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    using zulbench::Sense;
    const bool wrongRays = zulbench::WrongSide("world.visibility_rays");
    RequireSameVisibility(0, "world.visibility_pillars", zulbench::WrongSide("world.visibility_pillars"),
                          wrongRays);
    RequireSameVisibility(1, "world.visibility_maze", zulbench::WrongSide("world.visibility_maze"),
                          wrongRays);
    RequireSameContacts();
    return zulbench::BenchmarkMain(
        argc, argv,
        {{"world.visibility_pillars", "BM_Visibility/0", "BM_TcodFov/0", Sense::Speed},
         {"world.visibility_maze", "BM_Visibility/1", "BM_TcodFov/1", Sense::Speed},
         {"world.terrain", "BM_TerrainQuery", "BM_BulletContacts", Sense::Speed}});
}
