#include "mapFixture.h"
#include "objectTestSupport.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/objects/viewVisibility.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace
{
const double kTwoPi = 6.283185307179586;
using ViewVisibility = WorldTest;

// Marches a ray from the viewer to the centre of tile (tx, ty): true when it
// gets there without entering a solid tile or crossing a closed side.
bool RayReaches(double vx, double vy, i32 tx, i32 ty)
{
    const double ex = tx + 0.5, ey = ty + 0.5;
    const double len = std::hypot(ex - vx, ey - vy);
    const i32 steps = (i32)(len * 256) + 1;
    i32 cx = (i32)vx, cy = (i32)vy;
    for (i32 i = 1; i <= steps; i++)
    {
        const double x = vx + (ex - vx) * i / steps, y = vy + (ey - vy) * i / steps;
        const i32 nx = (i32)std::floor(x), ny = (i32)std::floor(y);
        if (nx == cx && ny == cy)
            continue;
        if (nx != cx && ny != cy)
            return false; // through a corner exactly: not counted
        const i32 side = ny > cy ? 0 : nx > cx ? 1 : ny < cy ? 2 : 3;
        const i32 from = tile_kind_at(cx, cy), to = tile_kind_at(nx, ny);
        if (to == 0 || tile_side_codes[from][side] == SIDE_CLOSED ||
            tile_side_codes[to][(side + 2) & 3] == SIDE_CLOSED)
            return false;
        cx = nx, cy = ny;
    }
    return true;
}

double Angle(double dx, double dy) // 0 along +y, quarter turn along +x
{
    return std::atan2(dx, dy);
}

// How far the direction (dx, dy) turns off the heading, either way (0..pi).
double OffHeading(double dx, double dy, double heading)
{
    return std::fabs(std::remainder(Angle(dx, dy) - heading, kTwoPi));
}

// Every open tile whose centre a ray inside the cone reaches is seen.
void ExpectSeenWhereRaysReach(const ViewCone& cone)
{
    const double vx = cone.x / 65536.0, vy = cone.y / 65536.0;
    const double heading = cone.heading * (kTwoPi / 65536.0), half = cone.half_fov * (kTwoPi / 65536.0);
    for (i32 ty = 0; ty < 64; ty++)
        for (i32 tx = 0; tx < 64; tx++)
        {
            const double dx = tx + 0.5 - vx, dy = ty + 0.5 - vy;
            const double dist = std::hypot(dx, dy);
            if (OffHeading(dx, dy, heading) > half * 0.98 || (cone.radius && dist > cone.radius) ||
                tile_kind_at(tx, ty) == 0)
                continue;
            if (RayReaches(vx, vy, tx, ty))
            {
                ASSERT_EQ(level_tile(tx, ty)->bytes[TILE_VISIT], 0)
                    << "tile " << tx << "," << ty << " from " << vx << "," << vy;
            }
        }
}

// The view radius is the largest Manhattan distance from the viewer's tile
// to a seen tile (the far-to-near drawing starts there).
void ExpectRadiusReachesTheFarthestSeenTile(const ViewCone& cone)
{
    const i32 vx = cone.x >> 16, vy = cone.y >> 16;
    i32 farthest = 0;
    for (i32 ty = 0; ty < 64; ty++)
        if (vis_row_spans[ty][0] != 0xFF)
            for (i32 tx = vis_row_spans[ty][0]; tx <= vis_row_spans[ty][1]; tx++)
                if (level_tile(tx, ty)->bytes[TILE_VISIT] == 0)
                    farthest = std::max(farthest, std::abs(tx - vx) + std::abs(ty - vy));
    EXPECT_EQ(vis_view_radius, farthest);
}

// Each row's span holds every point of the cone's sector in that row band
// (sampled finely, a hair inside its edges) and reaches at most one tile
// past the sector's points (a hair outside), for narrow, wide and whole-turn
// openings, with and without a radius, on the map, at its edge and off it.
TEST_F(ViewVisibility, EachRowSpanHoldsTheSectorAndLittleMore)
{
    MakeRoom(1, 1, 62, 62);
    init_render_map();
    const ViewCone cones[] = {
        {FX(31.3), FX(30.8), 0x2345, 0x7F00, 20}, {FX(31.3), FX(30.8), 0x9000, 0x8000, 20},
        {FX(12.6), FX(40.2), 0xE100, 0xC000, 12}, {FX(20.5), FX(20.5), 0x2345, 0x6000, 15},
        {FX(40.9), FX(22.1), 0x5000, 0x4000, 9},  {FX(33.0), FX(17.0), 0xC123, 0x0800, 0},
        {FX(30.0), FX(30.0), 0x8000, 0x3000, 20}, {FX(2.3), FX(60.7), 0x1000, 0x7F00, 20},
        {FX(-2.5), FX(20.5), 0x4000, 0x1000, 0},  {FX(50.2), FX(9.9), 0x0000, 0x0200, 20},
        {FX(19.99), FX(20.5), 0x1234, 0x8000, 2}, {FX(19.99), FX(20.5), 0xC000, 0x2000, 2},
    };
    for (const ViewCone& cone : cones)
    {
        SCOPED_TRACE(testing::Message() << "cone at " << cone.x / 65536.0 << "," << cone.y / 65536.0
                                        << " half " << cone.half_fov << " radius " << cone.radius);
        compute_view_visibility(cone, 0, 1);
        const double vx = cone.x / 65536.0, vy = cone.y / 65536.0;
        const double heading = cone.heading * (kTwoPi / 65536.0);
        const double half = std::min(cone.half_fov * (kTwoPi / 65536.0), kTwoPi / 2);
        const double reach = cone.radius ? cone.radius : 128.0;
        // Per row: the least and largest column of points inside (a hair
        // in) and of points at most a hair out.
        i32 inFirst[64], inLast[64], nearFirst[64], nearLast[64];
        std::fill(inFirst, inFirst + 64, 64), std::fill(inLast, inLast + 64, -1);
        std::fill(nearFirst, nearFirst + 64, 64), std::fill(nearLast, nearLast + 64, -1);
        const auto take = [&](double x, double y, double hair)
        {
            const double dx = x - vx, dy = y - vy, dist = std::hypot(dx, dy);
            if (dist > reach + hair)
                return;
            const bool whole = cone.half_fov >= 0x8000 || dist < 1e-9; // the apex has no angle
            if (!whole && OffHeading(dx, dy, heading) > half + hair / reach)
                return;
            const i32 col = std::min(std::max((i32)std::floor(x), 0), 63);
            // A point on a row boundary lies in both bands.
            for (i32 row = (i32)std::ceil(y) - 1; row <= (i32)std::floor(y); row++)
            {
                if (row < 0 || row > 63 || x < 0 || x >= 64)
                    continue;
                if (hair < 0)
                    inFirst[row] = std::min(inFirst[row], col), inLast[row] = std::max(inLast[row], col);
                nearFirst[row] = std::min(nearFirst[row], col), nearLast[row] = std::max(nearLast[row], col);
            }
        };
        const double step = 1.0 / 16;
        for (double y = -1; y <= 65; y += step)
            for (double x = -1; x <= 65; x += step)
                take(x, y, -1e-3), take(x, y, 1e-3);
        // Just inside the outline itself, where the grid may miss a thin
        // sliver or the circle's leftmost and rightmost points: the sides
        // and the arc.
        const double in = 2e-3, sideHalf = half - in / reach, arcReach = reach - in;
        for (double along = 0; along <= arcReach; along += 1.0 / 256)
            for (const double a : {heading - sideHalf, heading + sideHalf})
                take(vx + std::sin(a) * along, vy + std::cos(a) * along, -1e-3);
        for (double a = -sideHalf; a <= sideHalf; a += 1.0 / (256 * reach))
            take(vx + std::sin(heading + a) * arcReach, vy + std::cos(heading + a) * arcReach, -1e-3);
        for (i32 row = 0; row < 64; row++)
        {
            const i32 first = vis_row_spans[row][0], last = vis_row_spans[row][1];
            if (inLast[row] >= 0)
            {
                ASSERT_NE(first, 0xFF) << "row " << row;
                EXPECT_LE(first, inFirst[row]) << "row " << row;
                EXPECT_GE(last, inLast[row]) << "row " << row;
            }
            if (first != 0xFF)
            {
                ASSERT_GE(nearLast[row], 0) << "row " << row << " spans " << first << ".." << last;
                EXPECT_GE(first, nearFirst[row] - 1) << "row " << row;
                EXPECT_LE(last, nearLast[row] + 1) << "row " << row;
            }
        }
    }
}

// The outline through the view's corner points, step by step: each corner
// ray's ground direction cut at the radius (or, without one, at the map's
// border), the points sorted by their heading, the list started after a
// gap wider than 3/8 of a turn, a point repeating its neighbour dropped
// (a level view's upper and lower corners share their ground direction;
// dropping one that shares only its x or its y would flatten the outline
// of a view along an axis), the viewer put in when the outline leaves it out, the outline
// clipped to the map, and each row band's least and largest x.
struct Outline
{
    std::vector<std::pair<double, double>> points;
    i32 first[64], last[64]; // the row spans (first -1: none)
    double lo[64], hi[64];   // the least and largest x in each row band
};

std::vector<std::pair<double, double>> ClipToBand(const std::vector<std::pair<double, double>>& in,
                                                  bool alongX, double bound, bool keepBelow)
{
    std::vector<std::pair<double, double>> out;
    const auto inside = [&](const std::pair<double, double>& p)
    { return keepBelow ? (alongX ? p.first : p.second) <= bound : (alongX ? p.first : p.second) >= bound; };
    for (size_t i = 0; i < in.size(); i++)
    {
        const auto& p = in[i];
        const auto& q = in[(i + 1) % in.size()];
        if (inside(p))
            out.push_back(p);
        if (inside(p) != inside(q))
        {
            const double pa = alongX ? p.first : p.second, qa = alongX ? q.first : q.second;
            const double t = (bound - pa) / (qa - pa);
            out.push_back({p.first + (q.first - p.first) * t, p.second + (q.second - p.second) * t});
        }
    }
    return out;
}

Outline CornerOutline(double vx, double vy, const double corners[4][2], double radius)
{
    const double edge = 64 - 1.0 / 65536;
    std::vector<std::pair<double, double>> pts;
    for (i32 c = 0; c < 4; c++)
    {
        const double dx = corners[c][0], dy = corners[c][1];
        double t;
        if (radius > 0)
            t = radius / std::hypot(dx, dy);
        else
        {
            t = 1e9;
            if (dx > 0)
                t = std::min(t, (64 - vx) / dx);
            if (dx < 0)
                t = std::min(t, -vx / dx);
            if (dy > 0)
                t = std::min(t, (64 - vy) / dy);
            if (dy < 0)
                t = std::min(t, -vy / dy);
        }
        pts.push_back({vx + dx * t, vy + dy * t});
    }
    const auto angle = [&](const std::pair<double, double>& p)
    {
        const double a = Angle(p.first - vx, p.second - vy);
        return a < 0 ? a + kTwoPi : a;
    };
    std::sort(pts.begin(), pts.end(), [&](const auto& a, const auto& b) { return angle(a) < angle(b); });
    for (size_t i = 0; i < pts.size(); i++)
    {
        const size_t j = (i + 1) % pts.size();
        const double gap = angle(pts[j]) - angle(pts[i]) + (j == 0 ? kTwoPi : 0);
        if (gap > kTwoPi * 3 / 8)
        {
            std::rotate(pts.begin(), pts.begin() + j, pts.end());
            break;
        }
    }
    std::vector<std::pair<double, double>> kept;
    for (const auto& p : pts)
        if (kept.empty() || p.first != kept.back().first || p.second != kept.back().second)
            kept.push_back(p);
    // The viewer lies outside an outline of its corner points alone
    // whenever they span less than half a turn, as they do here.
    kept.insert(kept.begin(), {vx, vy});
    Outline o;
    o.points = kept;
    for (const bool alongX : {true, false})
    {
        o.points = ClipToBand(o.points, alongX, 0, false);
        o.points = ClipToBand(o.points, alongX, edge, true);
    }
    for (i32 row = 0; row < 64; row++)
    {
        o.first[row] = -1, o.last[row] = -1;
        const auto band = ClipToBand(ClipToBand(o.points, false, row, false), false, row + 1, true);
        if (band.empty())
            continue;
        double lo = 1e9, hi = -1e9;
        for (const auto& p : band)
            lo = std::min(lo, p.first), hi = std::max(hi, p.first);
        o.first[row] = (i32)std::floor(lo), o.last[row] = (i32)std::floor(hi);
        o.lo[row] = lo, o.hi[row] = hi;
    }
    return o;
}

// Whether (x, y) lies inside the convex outline, by at least `hair`.
bool InsideOutline(const std::vector<std::pair<double, double>>& pts, double x, double y, double hair)
{
    if (pts.size() < 3)
        return false;
    double sign = 0;
    for (size_t i = 0; i < pts.size(); i++)
    {
        const auto& p = pts[i];
        const auto& q = pts[(i + 1) % pts.size()];
        const double len = std::hypot(q.first - p.first, q.second - p.second);
        if (len < 1e-12)
            continue;
        const double cross =
            ((q.first - p.first) * (y - p.second) - (q.second - p.second) * (x - p.first)) / len;
        if (sign == 0)
            sign = cross > 0 ? 1 : -1;
        if (cross * sign < hair)
            return false;
    }
    return true;
}

// The view's cone is the sector of its corner headings, not the outline
// through its corner points: the outline's chords between those points
// leave out tiles still inside the radius that the view sees. So on a
// table of cameras (level and looking down, along the axes and the
// diagonals, beside a wall, at the map's edge, with and without a radius)
// each row's span holds the outline's, what it adds lies past the
// outline's chords and within the radius, and every open tile inside the
// outline whose centre a ray reaches is seen.
TEST_F(ViewVisibility, TheSectorHoldsTheCornerOutlineAndAddsOnlyPastItsChords)
{
    MakeRoom(1, 1, 62, 62);
    for (i32 y = 10; y <= 50; y += 8)
        for (i32 x = 8; x <= 56; x += 6)
            level_tile(x, y)->kind = 0; // pillars
    for (i32 x = 1; x <= 62; x++)
        level_tile(x, 30)->kind = 0; // a wall across the room ...
    level_tile(31, 30)->kind = 1;    // ... with a doorway
    init_render_map();
    const struct
    {
        double x, y;
        double heading, halfAcross, halfUp, pitch; // turns; pitch > 0 looks down
        i32 radius;
    } cameras[] = {
        {31.5, 20.5, 0.0, 0.125, 0.09, 0.0, 20}, {31.5, 20.5, 0.25, 0.125, 0.09, 0.0, 20},
        {31.5, 20.5, 0.5, 0.125, 0.09, 0.0, 20}, {31.5, 20.5, 0.75, 0.125, 0.09, 0.0, 20},
        {20.3, 40.7, 0.125, 0.1, 0.07, 0.0, 15}, {44.6, 22.2, 0.625, 0.1, 0.07, 0.05, 15},
        {31.5, 29.2, 0.0, 0.125, 0.09, 0.0, 20}, {31.5, 29.2, 0.25, 0.125, 0.09, 0.08, 12},
        {1.2, 1.3, 0.625, 0.125, 0.09, 0.0, 20}, {62.8, 33.4, 0.25, 0.125, 0.09, 0.0, 20},
        {2.5, 60.5, 0.375, 0.1, 0.07, 0.03, 0},  {45.2, 12.9, 0.9, 0.125, 0.09, 0.0, 0},
        {31.0, 20.0, 0.0, 0.125, 0.09, 0.1, 20},
    };
    i32 added = 0; // tiles the sector adds to the outline's spans
    for (const auto& cam : cameras)
    {
        SCOPED_TRACE(testing::Message() << "camera at " << cam.x << "," << cam.y << " heading " << cam.heading
                                        << " pitch " << cam.pitch << " radius " << cam.radius);
        const double heading = cam.heading * kTwoPi, pitch = cam.pitch * kTwoPi;
        const double across = std::tan(cam.halfAcross * kTwoPi), up = std::tan(cam.halfUp * kTwoPi);
        // The corner rays' ground directions: across the view and forward
        // (a pitched view's upper corners reach farther forward), turned to
        // the heading (0 along +y, a quarter turn along +x).
        double corners[4][2];
        double half = 0;
        for (i32 c = 0; c < 4; c++)
        {
            const double a = c & 1 ? across : -across, b = c & 2 ? up : -up;
            const double forward = b * std::sin(pitch) + std::cos(pitch);
            corners[c][0] = std::sin(heading) * forward + std::cos(heading) * a;
            corners[c][1] = std::cos(heading) * forward - std::sin(heading) * a;
            half = std::max(half, std::fabs(std::atan2(a, forward)));
        }
        // The view's sector: the corners' headings, rounded as a turn in
        // 65536ths, a hair wide of the corners.
        const ViewCone cone = {FX(cam.x), FX(cam.y), (FixAngle)(u16)std::lround(cam.heading * 65536),
                               (FixAngle)std::ceil(half / kTwoPi * 65536), cam.radius};
        for (MapTile& t : level_tiles)
            t.bytes[TILE_VISIT] = 0xFF;
        compute_view_visibility(cone, 0, 1);
        const Outline o = CornerOutline(cam.x, cam.y, corners, cam.radius);
        // Past the chords: along the heading, no nearer than the nearest
        // corner point (every point of the sector outside the outline is).
        double chord = 1e9;
        for (size_t i = 1; i < o.points.size(); i++)
            chord = std::min(chord, (o.points[i].first - cam.x) * std::sin(heading) +
                                        (o.points[i].second - cam.y) * std::cos(heading));
        const double reach = cam.radius ? cam.radius : 128.0;
        for (i32 row = 0; row < 64; row++)
        {
            const i32 first = vis_row_spans[row][0] == 0xFF ? -1 : vis_row_spans[row][0];
            const i32 last = vis_row_spans[row][1];
            if (o.first[row] >= 0)
            {
                ASSERT_GE(first, 0) << "row " << row;
                EXPECT_LE(first, o.first[row]) << "row " << row;
                EXPECT_GE(last, o.last[row]) << "row " << row;
            }
            for (i32 x = std::max(first, 0); first >= 0 && x <= last; x++)
            {
                // (A tile the outline touches only by a rounding's hair, on
                // a side at 45 degrees, is the outline's too.)
                if (o.first[row] >= 0 && x + 1 >= o.lo[row] - 1e-9 && x <= o.hi[row] + 1e-9)
                    continue;
                added++;
                // The tile's farthest corner along the heading and its
                // nearest point to the viewer.
                double along = -1e9;
                for (const double cx : {0.0, 1.0})
                    for (const double cy : {0.0, 1.0})
                        along = std::max(along, (x + cx - cam.x) * std::sin(heading) +
                                                    (row + cy - cam.y) * std::cos(heading));
                const double nx = std::min(std::max(cam.x, (double)x), x + 1.0),
                             ny = std::min(std::max(cam.y, (double)row), row + 1.0);
                EXPECT_GE(along, chord - 1e-6) << "tile " << x << "," << row;
                EXPECT_LE(std::hypot(nx - cam.x, ny - cam.y), reach + 1e-6) << "tile " << x << "," << row;
            }
        }
        for (i32 ty = 0; ty < 64; ty++)
            for (i32 tx = 0; tx < 64; tx++)
                if (tile_kind_at(tx, ty) && InsideOutline(o.points, tx + 0.5, ty + 0.5, 1e-3) &&
                    RayReaches(cam.x, cam.y, tx, ty))
                    ASSERT_EQ(level_tile(tx, ty)->bytes[TILE_VISIT], 0) << "tile " << tx << "," << ty;
    }
    EXPECT_GT(added, 0); // the chords do leave tiles out
}

TEST_F(ViewVisibility, AWallHidesWhatIsBehindIt)
{
    MakeRoom(5, 5, 40, 40);
    for (i32 x = 5; x <= 40; x++)
        level_tile(x, 20)->kind = 0; // a wall across the room
    init_render_map();
    for (MapTile& t : level_tiles)
        t.bytes[TILE_VISIT] = 0xFF; // as the last frame's drawing left them
    const ViewCone cone = {FX(20.5), FX(12.5), 0, 0x1800, 0};
    compute_view_visibility(cone, 0, 1);
    EXPECT_EQ(level_tile(20, 19)->bytes[TILE_VISIT], 0);
    EXPECT_EQ(level_tile(20, 20)->bytes[TILE_VISIT], 0); // the wall itself is drawn
    for (i32 y = 21; y <= 40; y++)
        for (i32 x = 5; x <= 40; x++)
            ASSERT_NE(level_tile(x, y)->bytes[TILE_VISIT], 0) << x << "," << y;
    EXPECT_GE(vis_view_radius, 8);
    ExpectSeenWhereRaysReach(cone);
}

// In the viewer's own row the rays run along the row to the walls that end
// it: those walls are seen, as a wall met in any other row is.
TEST_F(ViewVisibility, TheWallsEndingTheViewersRowAreSeen)
{
    MakeRoom(5, 5, 40, 40);
    level_tile(12, 20)->kind = 0;
    init_render_map();
    for (MapTile& t : level_tiles)
        t.bytes[TILE_VISIT] = 0xFF;
    const struct
    {
        FixAngle heading;
        i32 wall, behind; // the wall that ends the row, a tile past it
    } cases[] = {{0xC000, 12, 11}, {0x4000, 41, 42}, {0x0000, 12, 11}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.heading);
        compute_view_visibility({FX(20.5), FX(20.5), c.heading, 0x7F00, 0}, 0, 1);
        EXPECT_EQ(level_tile(c.wall, 20)->bytes[TILE_VISIT], 0);
        EXPECT_EQ(level_tile(c.behind, 20)->bytes[TILE_VISIT], 0xFF);
        EXPECT_EQ(level_tile(c.wall + (c.wall < 20 ? 1 : -1), 20)->bytes[TILE_VISIT], 0);
    }
}

TEST_F(ViewVisibility, MazesAndTileKindsAgainstABruteForceRayMarch)
{
    crt_srand(38);
    for (i32 round = 0; round < 12; round++)
    {
        SCOPED_TRACE(round);
        MakeRoom(1, 1, 62, 62);
        for (i32 k = 0; k < 500; k++)
        {
            MapTile* t = level_tile(1 + crt_rand() % 62, 1 + crt_rand() % 62);
            t->kind = (u8)(crt_rand() % 3 == 0 ? 0 : crt_rand() % 51);
        }
        init_render_map();
        for (i32 v = 0; v < 4; v++)
        {
            ViewCone cone = {FX(2) + (crt_rand() % 60) * 65536 + crt_rand() % 65536,
                             FX(2) + (crt_rand() % 60) * 65536 + crt_rand() % 65536, (FixAngle)crt_rand(),
                             (FixAngle)(0x1000 + crt_rand() % 0x1000), (i32)(crt_rand() % 2 ? 0 : 20)};
            if (v == 3)
            {
                // A viewer on a tile corner: the first row's wedge stays open
                // on both sides.
                cone.x &= ~0xFFFF;
                cone.y &= ~0xFFFF;
            }
            level_tile(cone.x >> 16, cone.y >> 16)->kind = 1;
            note_level_tile_edit();
            compute_view_visibility(cone, 0, 1);
            ExpectSeenWhereRaysReach(cone);
            ExpectRadiusReachesTheFarthestSeenTile(cone);
        }
    }
}

TEST_F(ViewVisibility, ManyGapsInOneRowStillSeeEveryGapAndTheRadiusHolds)
{
    // A wall of pillars one tile apart just ahead splits the view into more
    // wedges than there are records, and the far rows into more runs than a
    // row keeps: what any gap shows must stay seen.
    MakeRoom(1, 1, 62, 62);
    for (i32 x = 1; x <= 62; x += 2)
        level_tile(x, 33)->kind = 0;
    init_render_map();
    const ViewCone cone = {FX(12.5), FX(31.5), 0x1800, 0x3000, 0};
    compute_view_visibility(cone, 0, 1);
    ExpectSeenWhereRaysReach(cone);
    ExpectRadiusReachesTheFarthestSeenTile(cone);
}

TEST_F(ViewVisibility, AClosedDoorHidesTheFarRoomUntilItMoves)
{
    MakeRoom(5, 5, 30, 30);
    for (i32 x = 5; x <= 30; x++)
        if (x != 17)
            level_tile(x, 18)->kind = 0;
    init_render_map();
    const ViewCone cone = {FX(17.5), FX(10.5), 0, 0x1000, 0};
    compute_view_visibility(cone, 0, 1);
    EXPECT_EQ(level_tile(17, 22)->bytes[TILE_VISIT], 0) << "through the open doorway";
    // The door is placed after a view has been worked out.
    const i32 triple = MAKE_TRIPLE(10, 0, 0);
    obj_common_props[triple_type_index(triple)].flags = PROP_FLAG_REST_STATE;
    const ObjID door = create_object(triple);
    ObjTileList list = {};
    list.id = door;
    list.loc = {0x1180, 0x1280, 0, 0, 64, 0}; // across the rows
    list.tiles[0] = 18 << 16 | 17;
    list.tiles[1] = -1;
    ASSERT_TRUE(relink_object_tiles(&list));
    compute_view_visibility(cone, 0, 1);
    EXPECT_EQ(level_tile(17, 18)->bytes[TILE_VISIT], 0);
    EXPECT_NE(level_tile(17, 22)->bytes[TILE_VISIT], 0);
    objs[door].frame = 1; // opening
    compute_view_visibility(cone, 0, 1);
    EXPECT_EQ(level_tile(17, 22)->bytes[TILE_VISIT], 0);
}

// The view skips writing rows it finds unseen and unmarked; what others did
// to the marks in between must not fool it.
TEST_F(ViewVisibility, MarksStayRightAfterTheWalkerAndAfterATileEdit)
{
    MakeRoom(5, 5, 40, 40);
    for (i32 x = 5; x <= 40; x++)
        level_tile(x, 20)->kind = 0;
    init_render_map();
    const ViewCone cone = {FX(20.5), FX(12.5), 0, 0x1800, 0};
    for (MapTile& t : level_tiles)
        t.bytes[TILE_VISIT] = 0xFF;
    compute_view_visibility(cone, 0, 1);
    u8 first[MAP_TILES];
    i32 seen = 0;
    for (i32 i = 0; i < MAP_TILES; i++)
        seen += (first[i] = level_tiles[i].bytes[TILE_VISIT]) == 0;
    ASSERT_GT(seen, 20);
    // Over the view's rows, the marks are those of the first view.
    auto expectMarks = [&](const char* when)
    {
        for (i32 y = 0; y < 64; y++)
            if (vis_row_spans[y][0] != 0xFF)
                for (i32 x = vis_row_spans[y][0]; x <= vis_row_spans[y][1]; x++)
                    ASSERT_EQ(level_tile(x, y)->bytes[TILE_VISIT], first[y * MAP_SIZE + x])
                        << when << ": " << x << "," << y;
    };
    // The walker marks what it drew: the same view marks it seen again.
    for (MapTile& t : level_tiles)
        t.bytes[TILE_VISIT] = 0xFF;
    compute_view_visibility(cone, 0, 1);
    expectMarks("after drawing");
    // Tiles replaced with their marks cleared, as a level read may leave
    // them: every tile of the view is written again.
    for (MapTile& t : level_tiles)
        t.bytes[TILE_VISIT] = 0;
    note_level_tile_edit();
    compute_view_visibility(cone, 0, 1);
    expectMarks("after an edit");
}

TEST_F(ViewVisibility, CyberspaceSeesThroughWallsAndTwoEyesAddUp)
{
    MakeRoom(5, 5, 40, 40);
    for (i32 x = 5; x <= 40; x++)
        level_tile(x, 20)->kind = 0;
    level_map.cyberspace = 1;
    const ViewCone cone = {FX(20.5), FX(12.5), 0, 0x1800, 0};
    compute_view_visibility(cone, 0, 1);
    EXPECT_EQ(level_tile(20, 25)->bytes[TILE_VISIT], 0);
    EXPECT_EQ(level_tile(20, 20)->bytes[TILE_VISIT], 0xFF);
    level_map.cyberspace = 0;

    // The left eye looks left, the right eye right: both halves are seen.
    const ViewCone left = {FX(20.5), FX(12.5), 0xF000, 0x0800, 0};
    const ViewCone right = {FX(20.5), FX(12.5), 0x1000, 0x0800, 0};
    compute_view_visibility(left, 0, 2);
    compute_view_visibility(right, 1, 2);
    EXPECT_EQ(level_tile(17, 18)->bytes[TILE_VISIT], 0);
    EXPECT_EQ(level_tile(24, 18)->bytes[TILE_VISIT], 0);

    level_tile(3, 3)->bytes[TILE_SIDES] = 0x55;
    level_tile(1, 1)->bytes[TILE_SIDES] = 0x55;
    level_tile(0, 0)->bytes[TILE_SIDES] = 0x55;
    invalidate_tile_render_cache(0, 0, 0, 0);
    EXPECT_EQ(level_tile(0, 0)->bytes[TILE_SIDES], 0);
    EXPECT_EQ(level_tile(1, 1)->bytes[TILE_SIDES], 0);
    EXPECT_EQ(level_tile(3, 3)->bytes[TILE_SIDES], 0x55);
}
} // namespace

// The drawing must reach what either eye sees: the view radius of two eyes
// is the larger of theirs, whichever eye sees farther.
TEST_F(ViewVisibility, TheRadiusOfTwoEyesIsTheLargerOfTheirs)
{
    MakeRoom(5, 5, 40, 40);
    for (i32 x = 20; x <= 40; x++)
        level_tile(x, 14)->kind = 0; // a wall close in front of the right eye
    note_level_tile_edit();
    const ViewCone left = {FX(20.5), FX(12.5), 0xF000, 0x0800, 18};
    const ViewCone right = {FX(20.5), FX(12.5), 0x1000, 0x0800, 18};
    compute_view_visibility(left, 0, 1);
    const u16 far = vis_view_radius;
    compute_view_visibility(right, 0, 1);
    const u16 near = vis_view_radius;
    ASSERT_GT(far, near + 4);
    compute_view_visibility(left, 0, 2);
    compute_view_visibility(right, 1, 2);
    EXPECT_EQ(vis_view_radius, far);
    compute_view_visibility(right, 0, 2);
    compute_view_visibility(left, 1, 2);
    EXPECT_EQ(vis_view_radius, far);
}

TEST_F(ViewVisibility, AViewerOffTheMapSeesNothing)
{
    // Beside the map's left edge, on one of its rows, looking in.
    MakeRoom(0, 10, 30, 30);
    init_render_map();
    const ViewCone cone = {FX(-2.5), FX(20.5), 0x4000, 0x1000, 0};
    compute_view_visibility(cone, 0, 1);
    i32 spanTiles = 0;
    for (i32 y = 0; y < 64; y++)
    {
        if (vis_row_spans[y][0] == 0xFF)
            continue;
        for (i32 x = vis_row_spans[y][0]; x <= vis_row_spans[y][1]; x++, spanTiles++)
            ASSERT_EQ(level_tile(x, y)->bytes[TILE_VISIT], 0xFF) << x << "," << y;
    }
    EXPECT_GT(spanTiles, 0);
    EXPECT_EQ(vis_view_radius, 0);
}
