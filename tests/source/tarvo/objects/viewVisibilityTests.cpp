#include "mapFixture.h"
#include "objectTestSupport.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/objects/viewVisibility.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>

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
