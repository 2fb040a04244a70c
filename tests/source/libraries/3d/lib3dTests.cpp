// Points, projection, view set-up, frames, clipping and drawing of the 3D
// library, with golden pictures of projected and clipped primitives.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "lib3dTestSupport.h"
#include "source/libraries/2d/gfxcolour.h"

using lib3dtest::F;
using lib3dtest::ViewTest;

namespace
{
// Taking the vector by value gives lib3d_draw_poly a mutable pointer array even when a test passes
// a braced list. An empty list becomes a count of 0.
int draw(std::vector<Point3d*> pts, int colour = 5)
{
    return lib3d_draw_poly(colour, (i32)pts.size(), pts.data());
}
} // namespace

TEST_F(ViewTest, ProjectionAndClipCodes)
{
    // 16 x 12 canvas: scales 8 and 6; x is narrowed by the aspect (0.75).
    Point3d* p = P(2, 2, 4);
    // The point (2, 2, 4) is stored as x = 1.5, y = 2, z = 4 once x is narrowed, so it lies inside
    // x = +-z and y = +-z and no code is set.
    EXPECT_EQ(p->codes, 0);
    EXPECT_EQ(lib3d_project_point(p), 1);
    // Worked through, 1.5 * 8 / 4 = 3 gives screen x 8 + 3 = 11, and 2 * 6 / 4 = 3 gives screen y
    // 6 - 3 = 3, since y grows downwards on the canvas. Both values are exact in 16.16, so no
    // tolerance is needed.
    EXPECT_EQ(p->sx, F(8 + 0.75 * 2 * 8 / 4));
    EXPECT_EQ(p->sy, F(6 - 2.0 * 6 / 4));
    EXPECT_TRUE(p->flags & LIB3D_PF_PROJECTED);

    // Depth 0 already counts as behind. The 1234 markers show that a refused projection returns 0
    // and leaves the screen position as it was, so callers must not read it after a 0.
    Point3d* behind = P(1, 1, 0);
    behind->sx = behind->sy = 1234;
    EXPECT_EQ(behind->codes & LIB3D_CC_BEHIND, LIB3D_CC_BEHIND);
    EXPECT_EQ(lib3d_project_point(behind), 0);
    EXPECT_EQ(behind->sx, 1234);
    EXPECT_EQ(behind->sy, 1234);

    // The codes compare the narrowed x and the plain y with the depth. At z = 4, x = -8 becomes
    // -6, which is left of -4, while y = 5 is above 4. A corner case sets two codes at once, and
    // equality on the whole byte also catches stray bits.
    struct Case
    {
        double x, y, z;
        u8 codes;
    } cases[] = {{-8, 0, 4, LIB3D_CC_LEFT},
                 {8, 0, 4, LIB3D_CC_RIGHT},
                 {0, 5, 4, LIB3D_CC_ABOVE},
                 {0, -5, 4, LIB3D_CC_BELOW},
                 {-8, 5, 4, LIB3D_CC_LEFT | LIB3D_CC_ABOVE}};
    for (const Case& c : cases)
        EXPECT_EQ(P(c.x, c.y, c.z)->codes, c.codes) << c.x << "," << c.y;
}

TEST_F(ViewTest, HugeCoordinatesOverflowTheProjection)
{
    // Far off to the side at minimal depth: the quotient does not fit.
    Point3d pt = {};
    // This point is built on the stack instead of coming from lib3d_transform_point, so its clip
    // codes have to be computed by hand before it is projected.
    pt.x = 0x7FFFFF00;
    pt.y = 0;
    pt.z = 1;
    pt.codes = lib3d_clip_codes(pt.x, pt.y, pt.z);
    // An overflow is reported differently from a point behind the eye: the call still returns 1,
    // and the failure shows only in the overflow code and in the projected flag staying clear.
    // Testing the return value alone is therefore not enough.
    EXPECT_EQ(lib3d_project_point(&pt), 1);
    EXPECT_TRUE(pt.codes & LIB3D_CC_OVERFLOW);
    EXPECT_FALSE(pt.flags & LIB3D_PF_PROJECTED);
    GfxBitmap bm;
    u8 bits[4] = {1, 2, 3, 4};
    bitmap_init(&bm, bits, GFX_BMT_FLAT8, 0, 2, 2);
    // Drawing a sprite at the overflowed point must give null, because there is no valid screen
    // position to place it at.
    EXPECT_EQ(lib3d_draw_bitmap(&bm, &pt), nullptr);

    // World coordinates near the 32-bit limit wrap in the transform and
    // still give a point whose drawing is refused, not a crash.
    fix v[3] = {0x7FFFFFFF, (fix)0x80000001, 0x7FFFFFFF};
    Point3d* q = lib3d_transform_point(v);
    ASSERT_NE(q, nullptr);
    lib3d_project_point(q);
    Point3d* a = P(0, 0, 4);
    Point3d* b = P(1, 0, 4);
    EXPECT_EQ(draw({q, a, b}), 0);
}

TEST_F(ViewTest, PolygonsOutsideOnePlaneAreRejectedWithoutClipping)
{
    // The value 7 is a marker. All three points have a narrowed x of -6 or less at z = 4, so they
    // share the left code and the polygon is dropped before the clipper runs. Had the clipper run
    // and written its count, the marker would be gone.
    lib3d_clip_point_count = 7;
    EXPECT_EQ(draw({P(-9, 0, 4), P(-8, 1, 4), P(-9, 1, 4)}), GFX_CLIP_ALL);
    EXPECT_EQ(lib3d_clip_point_count, 7);
    // A polygon without points gets the same result as one that is wholly off screen.
    EXPECT_EQ(draw({}), GFX_CLIP_ALL);
    EXPECT_EQ(Count(), 0);
}

TEST_F(ViewTest, TriangleAcrossTheLeftPlaneBecomesAQuadrilateral)
{
    // Only the third point is outside: its x of -10 narrows to -7.5, past -4. The two edges that
    // meet there each give a new point on the plane, so 3 - 1 + 2 = 4 points come out.
    Point3d* in[3] = {P(0, 1, 4), P(1, -1, 4), P(-10, -1, 4)};
    Point3d* out[LIB3D_CLIP_VERTS];
    EXPECT_EQ(lib3d_clip_poly(3, in, out), 4);
    int made = 0;
    for (int k = 0; k < 4; k++)
        if (out[k]->flags & LIB3D_PF_CLIPPER)
        {
            // Points made by the clipper carry the clipper flag and are already projected. Being
            // on the left plane means x is exactly -z, and 8 + (-z) * 8 / z = 0 puts them on the
            // first column with no rounding error.
            made++;
            EXPECT_EQ(out[k]->codes & 0x30, 0x10);
            EXPECT_EQ(out[k]->sx, 0);
            EXPECT_EQ(out[k]->x, -out[k]->z);
        }
    EXPECT_EQ(made, 2);
}

// One triangle per clip plane, each drawn into its own canvas: the
// pictures show the cut along the canvas edge (or, for the near plane, the
// part in front of the eye).
TEST_F(ViewTest, GoldenClippedTrianglesOnEveryPlane)
{
    // The pictures can be checked by hand. In the left case the tip (2, 0, 4) narrows to x = 1.5
    // and lands at column 8 + 1.5 * 8 / 4 = 11 on row 6, which is why that row holds 11 filled
    // pixels. The other two corners land at column -4 and are cut away.
    struct Case
    {
        const char* name;
        double v[3][3];
        const char* picture;
    } cases[] = {
        {"left",
         {{-8, 3, 4}, {2, 0, 4}, {-8, -3, 4}},
         "................\n"
         "................\n"
         "................\n"
         "55..............\n"
         "55555...........\n"
         "55555555........\n"
         "55555555555.....\n"
         "55555555........\n"
         "55555...........\n"
         "5...............\n"
         "................\n"
         "................\n"},
        {"right",
         {{8, 3, 4}, {8, -3, 4}, {-2, 0, 4}},
         "................\n"
         "................\n"
         "................\n"
         "................\n"
         "............5555\n"
         ".........5555555\n"
         ".....55555555555\n"
         ".........5555555\n"
         "............5555\n"
         "...............5\n"
         "................\n"
         "................\n"},
        {"above",
         {{0, 6, 4}, {3, 0, 4}, {-3, 0, 4}},
         ".......555......\n"
         "......5555......\n"
         "......55555.....\n"
         ".....555555.....\n"
         ".....5555555....\n"
         "....55555555....\n"
         "................\n"
         "................\n"
         "................\n"
         "................\n"
         "................\n"
         "................\n"},
        {"below",
         {{-3, 0, 4}, {3, 0, 4}, {0, -6, 4}},
         "................\n"
         "................\n"
         "................\n"
         "................\n"
         "................\n"
         "................\n"
         "....555555555...\n"
         "....55555555....\n"
         ".....5555555....\n"
         ".....555555.....\n"
         "......55555.....\n"
         "......5555......\n"},
        {"near",
         {{0, 1, 4}, {2, -1, -2}, {-2, -1, -2}},
         "................\n"
         "................\n"
         "................\n"
         "................\n"
         "................\n"
         ".......5555.....\n"
         "...555555555555.\n"
         "5555555555555555\n"
         "5555555555555555\n"
         "5555555555555555\n"
         "5555555555555555\n"
         "5555555555555555\n"},
    };
    for (const Case& c : cases)
    {
        // The view has to be set up before the points are made, because P transforms them through
        // the current view matrix at once.
        View(16, 12);
        std::vector<Point3d*> pts;
        for (const auto& v : c.v)
            pts.push_back(P(v[0], v[1], v[2]));
        EXPECT_EQ(draw(pts), 0) << c.name;
        // The actual picture is printed on failure so that it can be compared row by row with the
        // expected one.
        EXPECT_EQ(Dump(), c.picture) << c.name << "\n" << Dump();
    }
}

TEST_F(ViewTest, FrameStackDepthIsFive)
{
    // Push and pop report in opposite senses: push returns true when the stack is full, while pop
    // returns true when it restored a frame.
    for (int k = 0; k < LIB3D_FRAME_DEPTH; k++)
        EXPECT_FALSE(lib3d_push_frame());
    // The position changes only after the stack is full, so each saved frame still holds 0. The
    // refused push must leave the depth alone, and after the pops the 3 has to be gone.
    fix before = lib3d_view_pos[0] = F(3);
    EXPECT_TRUE(lib3d_push_frame());
    EXPECT_EQ(lib3d_frame_depth, LIB3D_FRAME_DEPTH);
    for (int k = 0; k < LIB3D_FRAME_DEPTH; k++)
        EXPECT_TRUE(lib3d_pop_frame());
    // Popping an empty stack fails and leaves the view position unchanged.
    EXPECT_FALSE(lib3d_pop_frame());
    EXPECT_EQ(lib3d_view_pos[0], 0);
    (void)before;
}

TEST_F(ViewTest, ObjectFramePlacesPointsRelativeToTheObject)
{
    // lib3d_start_object takes the position from these globals, so they are filled in first.
    lib3d_object_pos[0] = F(1);
    lib3d_object_pos[1] = 0;
    lib3d_object_pos[2] = F(5);
    // Unlike lib3d_push_frame, this call returns true on success.
    ASSERT_TRUE(lib3d_start_object(0, 0x4000, 0)); // turned a quarter about the vertical
    Point3d* p = P(1, 0, 0);
    // The object's x axis now points along view z (or against it); view x
    // is the object's own position, narrowed by the aspect.
    EXPECT_EQ(p->y, 0);
    // The turn takes the local offset (1, 0, 0) onto the z axis, leaving view x at 1 * 0.75 and z
    // at 5 + 1 or 5 - 1. The tolerance of 4 is in raw 16.16 units, so it is far below a
    // thousandth.
    EXPECT_NEAR(p->x, F(0.75), 4);
    EXPECT_NEAR(std::abs(p->z - F(5)), F(1), 4);
    // Starting an object pushes one frame, so it must be matched by one pop, which also brings
    // back the viewer's position.
    EXPECT_TRUE(lib3d_pop_frame());
    EXPECT_EQ(lib3d_view_pos[2], 0);
}

TEST_F(ViewTest, ZoomFromFieldOfView)
{
    // The angle 0x4000 is a quarter turn; half of it is 45 degrees, whose tangent is 1. Across the
    // shorter canvas side this gives a zoom of 1; across the longer side it is scaled by short /
    // long, 480 / 640 = 0.75.
    EXPECT_EQ(lib3d_zoom_from_fov('Y', 0x4000, 640, 480), FIX_ONE);
    EXPECT_EQ(lib3d_zoom_from_fov('X', 0x4000, 640, 480), F(0.75));
    EXPECT_EQ(lib3d_zoom_from_fov('Y', 0x4000, 480, 640), F(0.75));
}

// Each corner direction is where two neighbouring side planes meet: seen
// through the view it lies on x = +-z and y = +-z, in front, in the order
// (+,+), (+,-), (-,-), (-,+). Looking straight up or down the planes' cross
// products have no depth part and take the other divisors.
TEST_F(ViewTest, ViewPlanesGiveTheFrustumCornersInOrder)
{
    struct Case
    {
        FixAngle a0, a1, a2;
        int w, h;
        u8 mirror;
    };
    // Besides the plain view, the cases cover square, wide and tall canvases, both mirror
    // settings, the two vertical directions, and 0x3F00, which is about 1.4 degrees short of
    // vertical.
    const Case cases[] = {
        {0, 0, 0, 16, 16, 0},           {0, 0, 0, 16, 12, 2},           {0, 0x4000, 0, 16, 12, 2},
        {0x4000, 0, 0, 16, 12, 2},      {0xC000, 0x2000, 0, 12, 16, 2}, {0x1234, 0x9876, 0x0800, 32, 9, 2},
        {0x3F00, 0x6000, 0, 16, 12, 0},
    };
    // These signs spell out the corner order that callers of lib3d_get_view_planes receive.
    const int sx[4] = {1, 1, -1, -1}, sy[4] = {1, -1, -1, 1};
    for (const Case& c : cases)
    {
        // The steps of View are repeated here because View fixes the angles and the mirror setting
        // at 0.
        Make(c.w, c.h);
        lib3d_begin_view();
        lib3d_axis_mirror = c.mirror;
        lib3d_zoom = FIX_ONE;
        lib3d_matrix_from_angles(c.a0, c.a1, c.a2, &lib3d_view_matrix);
        lib3d_finish_view_matrix();
        fix planes[4][3];
        lib3d_get_view_planes(planes);
        for (int k = 0; k < 4; k++)
        {
            const fix* d = planes[k];
            // The sum is done in double because the square of 65536, which is 1.0 in 16.16, is
            // 2^32 and does not fit in 32 bits.
            const double len = std::sqrt((double)d[0] * d[0] + (double)d[1] * d[1] + (double)d[2] * d[2]);
            EXPECT_NEAR(len, 65536.0, 64) << c.a0 << "/" << c.a1 << " corner " << k;
            fix v[3];
            lib3d_rotate_vector(d, v);
            // This check is what rejects a corner pointing backwards: negating the whole vector
            // keeps x = +-z and y = +-z true, so the two checks below would still pass.
            EXPECT_GT(v[2], F(0.1)) << c.a0 << "/" << c.a1 << " corner " << k << " points forward";
            EXPECT_NEAR(v[0], sx[k] * v[2], 64) << c.a0 << "/" << c.a1 << " corner " << k;
            EXPECT_NEAR(v[1], sy[k] * v[2], 64) << c.a0 << "/" << c.a1 << " corner " << k;
        }
    }
    // Square and unturned, the first corner is (1, 1, 1) normalised.
    Make(16, 16);
    lib3d_begin_view();
    lib3d_axis_mirror = 0;
    lib3d_zoom = FIX_ONE;
    lib3d_matrix_from_angles(0, 0, 0, &lib3d_view_matrix);
    lib3d_finish_view_matrix();
    fix planes[4][3];
    lib3d_get_view_planes(planes);
    // Each part of the normalised (1, 1, 1) is 65536 / sqrt(3), about 37837.
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(planes[0][k], 37837, 8);
}

TEST_F(ViewTest, LinesDrawColourZeroForColour255AndFlatRgbLines)
{
    View(16, 12);
    lib3d_light_mode = 0;
    // Drawing a line with colour 255 also rewrites the global draw colour to 0, so the colour must
    // be set again before another line that needs 255.
    lib3d_draw_colour = 255;
    EXPECT_EQ(lib3d_draw_line(P(-2, 1, 4), P(2, 1, 4)), 0);
    EXPECT_EQ(lib3d_draw_colour, 0);

    // Equal packed colours: one palette entry through the inverse table.
    Point3d* a = P(-2, 1, 4);
    Point3d* b = P(2, 1, 4);
    u32 rgb = gfx_pack_colour(200, 55, 49);
    for (Point3d* p : {a, b})
    {
        p->flags |= LIB3D_PF_RGB;
        lib3d_point_set_rgb(p, rgb);
    }
    EXPECT_EQ(lib3d_draw_rgb_line(a, b), 0);
    EXPECT_EQ(lib3d_light_mode, 0);
    u8 expected = gfx_inverse8(200, 55, 49);
    EXPECT_EQ(lib3d_draw_colour, expected);
    int drawn = 0;
    for (u8 px : pixels)
        drawn += px == expected;
    // The line runs from column 8 - 3 = 5 to column 8 + 3 = 11, so asking for 5 pixels leaves room
    // for how the end pixels are rounded.
    EXPECT_GE(drawn, 5);
    // Both ends narrow to x = -15 and x = -22.5, left of -4, so they share one clip code and
    // nothing is left to draw.
    EXPECT_EQ(lib3d_draw_line(P(-20, 1, 4), P(-30, 1, 4)), GFX_CLIP_ALL);
}

TEST_F(ViewTest, BackFacingPolygonsAreSkipped)
{
    Point3d* a = P(0, 2, 4);
    Point3d* b = P(2, -2, 4);
    Point3d* c = P(-2, -2, 4);
    Point3d* front[3] = {a, b, c};
    Point3d* back[3] = {a, c, b};
    // A skipped polygon returns 0, just like a drawn one, so only the pixel count tells them
    // apart. The back face goes first because the count covers the whole canvas. The front order
    // is clockwise on screen.
    EXPECT_EQ(lib3d_check_draw_poly(5, 3, back), 0);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(lib3d_check_draw_poly(5, 3, front), 0);
    EXPECT_GT(Count(), 0);
}

TEST_F(ViewTest, AnEmptyPoolGivesNullPointsThatDrawNothing)
{
    std::vector<Point3d*> taken;
    // The loop ends at the first null, which is how an exhausted pool reports itself.
    while (Point3d* p = lib3d_alloc_point())
        taken.push_back(p);
    EXPECT_EQ((int)taken.size(), LIB3D_POOL_SIZE);
    EXPECT_EQ(P(0, 0, 4), nullptr);
    Point3d* slots[2];
    // The six values are two points packed as x, y, z triples.
    fix v[6] = {0, 0, F(4), F(1), 0, F(4)};
    EXPECT_EQ(lib3d_transform_points(2, slots, v) & 0x80, 0x80);
    EXPECT_EQ(slots[0], nullptr);
    // One null among valid points is enough to reject the whole polygon.
    EXPECT_EQ(draw({taken[0], nullptr, taken[1]}), GFX_CLIP_ALL);
    EXPECT_EQ(lib3d_draw_line(nullptr, taken[0]), GFX_CLIP_ALL);
}

TEST_F(ViewTest, PolygonsBeyondTheClipperLimitsAreSkipped)
{
    // A comb of 100 points whose teeth cross the left plane again and again:
    // far more crossings than the clipper's 20 points.
    std::vector<Point3d*> comb;
    // Points alternate between x = -7.5 (outside) and x = 0.75 (inside) after narrowing, so all
    // 100 edges, the closing one included, cross the left plane. Heights run from 3 down to -1.95,
    // within +-4, so no other plane is involved.
    for (int k = 0; k < 50; k++)
    {
        comb.push_back(P(-10, 3 - 0.1 * k, 4));
        comb.push_back(P(1, 3 - 0.1 * k - 0.05, 4));
    }
    EXPECT_EQ(draw(comb), GFX_CLIP_ALL);
    EXPECT_EQ(Count(), 0);
    // P runs once here and the same pointer is repeated, so the pool loses a single point. That
    // point is in full view, so the refusal comes from the count and not from clipping.
    std::vector<Point3d*> too_many(LIB3D_MAX_VERTS + 1, P(0, 0, 4));
    EXPECT_EQ(draw(too_many), GFX_CLIP_ALL);
}

TEST_F(ViewTest, ShadedAndRgbPolygonsCarryTheirValues)
{
    // The light mode is a global that outlives the test; TearDown puts it back to 0.
    lib3d_light_mode = 4;
    Point3d* pts[3] = {P(0, 2, 4), P(2, -2, 4), P(-2, -2, 4)};
    for (Point3d* p : pts)
    {
        p->flags |= LIB3D_PF_RGB;
        lib3d_point_set_rgb(p, gfx_pack_colour(40, 200, 120));
    }
    EXPECT_EQ(lib3d_draw_poly(0, 3, pts), 0);
    u8 expected = gfx_inverse8(40, 200, 120);
    // The corners land at (8, 3), (11, 9) and (5, 9), so (8, 6) is well inside. All three carry
    // the same colour, so any blend of them is that colour too, taken from the points and not from
    // the colour argument 0.
    EXPECT_EQ(At(8, 6), expected);
    // A light mode the polygon code does not accept makes it refuse the draw, even with points
    // that have just been drawn.
    lib3d_light_mode = 7;
    EXPECT_EQ(lib3d_draw_poly(0, 3, pts), GFX_CLIP_ALL);
}

namespace
{
// A 4 x 4 texture of distinct colours, row r column c = 10 + 4r + c.
struct Texture
{
    u8 bits[16];
    GfxBitmap bm;
    Texture(int w = 4, int h = 4)
    {
        // All 16 texels are filled whatever size is asked for, so w * h must not exceed 16.
        for (int k = 0; k < 16; k++)
            bits[k] = (u8)(10 + k);
        bitmap_init(&bm, bits, GFX_BMT_FLAT8, 0, w, h);
    }
};

// A value of 256 spans the texture once, as the floor picture below shows. The flags mark the
// point as carrying both coordinates.
void set_uv(Point3d* p, int u, int v)
{
    p->u = (i16)u;
    p->v = (i16)v;
    p->flags |= LIB3D_PF_U | LIB3D_PF_V;
}
} // namespace

TEST_F(ViewTest, TexturesMustBePowersOfTwo)
{
    // One bad side is enough: the width of 3 is refused although the height of 4 would do.
    Texture t(3, 4);
    Point3d* pts[3] = {P(0, 2, 4), P(2, -2, 4), P(-2, -2, 4)};
    EXPECT_EQ(lib3d_tmap_linear(3, pts, &t.bm), GFX_CLIP_ALL);
    EXPECT_EQ(Count(), 0);
}

TEST_F(ViewTest, ShallowPerspectivePolygonsUseTheLinearMapper)
{
    Texture t;
    // The depths 4 and 4.01 differ by only a quarter of a percent, so the perspective calls settle
    // for the linear mode. The global lib3d_tmap_info keeps the mode of the latest call, so it is
    // read right after each one.
    Point3d* pts[4] = {P(-2, 2, 4), P(2, 2, 4.01), P(2, -2, 4.01), P(-2, -2, 4)};
    set_uv(pts[0], 0, 0);
    set_uv(pts[1], 256, 0);
    set_uv(pts[2], 256, 256);
    set_uv(pts[3], 0, 256);
    EXPECT_EQ(lib3d_tmap_persp(4, pts, &t.bm), 0);
    EXPECT_EQ(lib3d_tmap_info.mode, GFX_MODE_LINEAR);
    EXPECT_EQ(lib3d_tmap_wall_lit(4, pts, &t.bm), 0);
    EXPECT_EQ(lib3d_tmap_info.mode, GFX_MODE_LINEAR_LIT); // no light table: no lookup variant
}

// A floor square receding from the eye, drawn with the free-direction
// perspective mapper: nearer texels are larger.
TEST_F(ViewTest, GoldenPerspectiveTexturedFloor)
{
    View(32, 24);
    Texture t;
    // The far edge projects to row 12 + 2 * 12 / 10 = 14.4 and the near edge to 21.6, so rows 15
    // to 21 are filled. The first texture row (a to d) ends at depth 8.125, row 14.95, so no
    // scanline meets it and the picture starts with e.
    Point3d* pts[4] = {P(-3, -2, 10), P(3, -2, 10), P(3, -2, 2.5), P(-3, -2, 2.5)};
    set_uv(pts[0], 0, 0);
    set_uv(pts[1], 256, 0);
    set_uv(pts[2], 256, 256);
    set_uv(pts[3], 0, 256);
    EXPECT_EQ(lib3d_tmap_persp(4, pts, &t.bm), 0);
    EXPECT_EQ(lib3d_tmap_info.mode, GFX_MODE_PERSP);
    EXPECT_EQ(Dump(), "................................\n"
                      "................................\n"
                      "................................\n"
                      "................................\n"
                      "................................\n"
                      "................................\n"
                      "................................\n"
                      "................................\n"
                      "................................\n"
                      "................................\n"
                      "................................\n"
                      "................................\n"
                      "................................\n"
                      "................................\n"
                      "................................\n"
                      "............eefffgghh...........\n"
                      "..........iiijjjjkkkll..........\n"
                      ".........iiiijjjjkkkllll........\n"
                      ".......mmmmmnnnnnoooopppp.......\n"
                      "......mmmmmnnnnnnoooooppppp.....\n"
                      "....mmmmmmnnnnnnnooooooppppp....\n"
                      "...mmmmmmmnnnnnnnooooooppppppp..\n"
                      "................................\n"
                      "................................\n")
        << Dump();
}

TEST_F(ViewTest, BitmapSpritesStandAtTheirPoint)
{
    View(16, 12);
    Texture t;
    // At depth 8 a scale of 16 gives 2 pixels per texel, so the sprite is 8 by 8. The anchor of 2
    // texels moves its corner 4 pixels left and up from (8, 6), to column 4 and row 2.
    lib3d_bitmap_scale_x = lib3d_bitmap_scale_y = F(16);
    lib3d_bitmap_anchor_x = 2;
    lib3d_bitmap_anchor_y = 2;
    lib3d_view_bank = 0;
    Point3d* p = P(0, 0, 8);
    EXPECT_NE(lib3d_draw_bitmap(&t.bm, p), nullptr);
    // The right and bottom corners carry the last texel's coordinates.
    EXPECT_EQ(Dump(), "................\n"
                      "................\n"
                      "....aaabbbcc....\n"
                      "....aaabbbcc....\n"
                      "....aaabbbcc....\n"
                      "....eeefffgg....\n"
                      "....eeefffgg....\n"
                      "....eeefffgg....\n"
                      "....iiijjjkk....\n"
                      "....iiijjjkk....\n"
                      "................\n"
                      "................\n")
        << Dump();
    // At this depth a texel would be about 16000 pixels wide and the sprite about 64000, beyond
    // the 32767 that 16.16 can hold, so nothing is drawn.
    Point3d* near = P(0, 0, 0.001);
    EXPECT_EQ(lib3d_draw_bitmap(&t.bm, near), nullptr);
}

TEST_F(ViewTest, LinesAreClippedAtTheNearPlane)
{
    lib3d_light_mode = 0;
    lib3d_draw_colour = 9;
    // The line enters the view at z = 1, y = -1, on the bottom plane, and then climbs to its far
    // end.
    EXPECT_EQ(lib3d_draw_line(P(0, -3, -2), P(0, 1, 4)), 0);
    // The clipped list still has two entries, since the end behind the eye is replaced and not
    // added to. The check is an ASSERT because the next line indexes the list.
    ASSERT_EQ(lib3d_clip_count, 2);
    EXPECT_TRUE(lib3d_clip_list[0]->flags & LIB3D_PF_CLIPPER);
    EXPECT_GT(Count(), 0);
    for (u8 px : pixels)
        EXPECT_TRUE(px == 0 || px == 9);
    // With both ends behind the eye there is no crossing to cut at, so the whole line is rejected.
    EXPECT_EQ(lib3d_draw_line(P(0, 0, -2), P(1, 1, -4)), GFX_CLIP_ALL);
}
