// Polygon fills through the scan drivers, the polygon clippers and the
// line-depth rewriting of the drivers.
#include <gtest/gtest.h>

#include "gfxTestSupport.h"
#include "source/libraries/2d/gfxscan.h"
#include "source/libraries/tw/tmpalloc.h"

using gfxtest::CanvasTest;
using gfxtest::V;

namespace
{
// The entries take an array of vertex pointers, so this points into the caller's vector without
// copying: whatever a driver changes in a vertex shows in pts afterwards. The entry's result is
// passed on, which for the clipped entries is the clip code.
int fill(int entry, int colour, std::vector<GfxPolyVertex>& pts)
{
    std::vector<GfxPolyVertex*> v;
    for (auto& p : pts)
        v.push_back(&p);
    return GFX_ENTRY(entry, GfxPolyFn)(colour, (i32)v.size(), v.data());
}
} // namespace

TEST_F(CanvasTest, FlatPolygonCoverageRule)
{
    // Right and bottom edges are exclusive: corners 0 and 4 fill columns 0..3 of rows 0..3.
    std::vector<GfxPolyVertex> square = {V(0, 0), V(4, 0), V(4, 4), V(0, 4)};
    fill(CANVAS_OP_POLY_FLAT, 1, square);
    // On row y the span runs from x = 6 to x = 5 + y, so row 2 gets one pixel and row 5 gets four.
    std::vector<GfxPolyVertex> tri = {V(6, 1), V(11, 6), V(6, 6)};
    fill(CANVAS_OP_POLY_FLAT, 2, tri);
    // Counter-clockwise on the screen, so it draws nothing: rows 5..7 stay empty on the left of
    // the picture.
    std::vector<GfxPolyVertex> ccw = {V(0, 5), V(0, 8), V(4, 8), V(4, 5)};
    fill(CANVAS_OP_POLY_FLAT, 3, ccw);
    // Lies wholly between y = 6 and y = 7, so it meets no integer row and leaves no pixel.
    std::vector<GfxPolyVertex> band = {V(0, 6.2), V(4, 6.4), V(2, 6.9)};
    fill(CANVAS_OP_POLY_FLAT, 4, band);
    // Rows sample the edges at integer y: the triangle's apex row (1) is
    // empty and its bottom edge at y = 6 ends it before row 6.
    EXPECT_EQ(Dump(), "1111........\n"
                      "1111........\n"
                      "1111..2.....\n"
                      "1111..22....\n"
                      "......222...\n"
                      "......2222..\n"
                      "............\n"
                      "............\n");
}

TEST_F(CanvasTest, ClippedFillsAtEveryEdge)
{
    Clip(1, 1, 11, 7);
    std::vector<GfxPolyVertex> big = {V(-5, -5), V(20, -5), V(20, 20), V(-5, 20)};
    // The result is 0 although all four sides are cut; the clipped polygon fill does not report
    // sides as the clipped rectangle does.
    EXPECT_EQ(fill(CANVAS_OP_POLY_FLAT_CLIPPED, 1, big), 0);
    EXPECT_EQ(Dump(), "............\n"
                      ".1111111111.\n"
                      ".1111111111.\n"
                      ".1111111111.\n"
                      ".1111111111.\n"
                      ".1111111111.\n"
                      ".1111111111.\n"
                      "............\n");
    std::vector<GfxPolyVertex> outside = {V(20, 0), V(30, 0), V(30, 5)};
    EXPECT_EQ(fill(CANVAS_OP_POLY_FLAT_CLIPPED, 2, outside), 16);
    // The rejected polygon must leave the temporary arena as empty as a drawn one does.
    EXPECT_EQ(tmp_arena->current, tmp_arena->base);
}

TEST_F(CanvasTest, ClipperKeepsInsideVerticesAndAddsIntersections)
{
    GfxPolyVertex a = V(1, 1), b = V(5, 1), c = V(3, 4);
    GfxPolyVertex* in[3] = {&a, &b, &c};
    GfxPolyVertex** out = nullptr;
    ASSERT_EQ(poly_clip_vertices(3, 6, in, &out), 3);
    // Inside vertices come back as the caller's own pointers, not as copies, so they must outlive
    // the list. The list itself is temporary memory that the caller frees.
    EXPECT_EQ(out[0], &a);
    EXPECT_EQ(out[1], &b);
    EXPECT_EQ(out[2], &c);
    tmp_free(out);

    // Crossing the left edge (clip left 2): shaded intensity interpolated.
    Clip(2, 0, 12, 8);
    // Only q is inside. Edge p-q crosses x = 2 halfway, at (2, 0) with intensity 0 + 8 / 2 = 4,
    // and q-r crosses it at (2, 2); with q that makes three vertices, two of them on the boundary.
    GfxPolyVertex p = V(0, 0, 0, 0, 0, 0), q = V(4, 0, 0, 0, 0, 8), r = V(0, 4, 0, 0, 0, 0);
    GfxPolyVertex* tri[3] = {&p, &q, &r};
    i32 n = poly_clip_vertices(3, 6, tri, &out);
    ASSERT_EQ(n, 3);
    int at_left = 0;
    for (int k = 0; k < n; k++)
        if (out[k]->x == 2 << 16)
        {
            at_left++;
            if (out[k]->y == 0)
            {
                EXPECT_EQ(out[k]->i, 4 << 16);
            }
        }
    EXPECT_EQ(at_left, 2);
    tmp_free(out);

    // A vertex exactly on the boundary after an outside one adds nothing.
    GfxPolyVertex s = V(0, 0), t = V(2, 0), u = V(4, 4);
    GfxPolyVertex* on[3] = {&s, &t, &u};
    n = poly_clip_vertices(3, 4, on, &out);
    ASSERT_EQ(n, 3);
    // The closing edge from the last vertex to the first is handled first, so its crossing leads
    // the output.
    EXPECT_EQ(out[0]->x, 2 << 16); // the crossing of u-s
    EXPECT_EQ(out[0]->y, 2 << 16);
    EXPECT_EQ(out[1], &t);
    EXPECT_EQ(out[2], &u);
    tmp_free(out);
}

TEST_F(CanvasTest, ShadedAndTranslucentFills)
{
    // Intensity rises from 1 to 9 over eight columns, one level each; the 9 belongs to the
    // exclusive right edge and is never drawn.
    std::vector<GfxPolyVertex> sq = {V(0, 0, 0, 0, 0, 1), V(8, 0, 0, 0, 0, 9), V(8, 2, 0, 0, 0, 9),
                                     V(0, 2, 0, 0, 0, 1)};
    fill(CANVAS_OP_POLY_SHADED, 0, sq);
    EXPECT_EQ(Dump().substr(0, 13), "12345678....\n");
    static u8 trans[256];
    for (int i = 0; i < 256; i++)
        trans[i] = (u8)(i + 3);
    gfx_translucency_tables[20] = trans;
    std::vector<GfxPolyVertex> box = {V(0, 3), V(4, 3), V(4, 4), V(0, 4)};
    // Here the colour argument selects the translucency table. The pixels underneath are 0, so
    // each becomes trans[0] = 3.
    fill(CANVAS_OP_POLY_FLAT_LIT, 20, box);
    // The table list is global, so the slot is emptied again for later tests.
    gfx_translucency_tables[20] = nullptr;
    EXPECT_EQ(Dump().substr(3 * 13, 13), "3333........\n");
}

TEST_F(CanvasTest, FillTypesOnPolygons)
{
    static u8 table[256];
    for (int i = 0; i < 256; i++)
        table[i] = (u8)(i + 1);
    std::vector<GfxPolyVertex> sq = {V(0, 0), V(2, 0), V(2, 1), V(0, 1)};
    // The lookup fill maps the colour through the table: 4 becomes table[4] = 5.
    SetFill(GFX_FILL_CLUT, (intptr_t)table);
    fill(CANVAS_OP_POLY_FLAT, 4, sq);
    EXPECT_EQ(At(0, 0), 5);
    // The solid fill's own parameter replaces the shading, whose intensities are all 0 here.
    SetFill(GFX_FILL_SOLID, 7);
    fill(CANVAS_OP_POLY_SHADED, 4, sq);
    EXPECT_EQ(At(1, 0), 7);
    SetFill(GFX_FILL_XOR, 0);
    // An xor of 2 onto the 7 already there would give 5; a plain write gives 2.
    fill(CANVAS_OP_POLY_FLAT, 2, sq); // polygons ignore xor
    EXPECT_EQ(At(1, 0), 2);
}

TEST_F(CanvasTest, OutputSwitchStopsTheRowDriver)
{
    std::vector<GfxPolyVertex> sq = {V(0, 0), V(2, 0), V(2, 2), V(0, 2)};
    poly_output_enabled = 0;
    fill(CANVAS_OP_POLY_FLAT, 1, sq);
    // The switch is global and must be back on before another test draws.
    poly_output_enabled = 1;
    EXPECT_EQ(Count(), 0);
}

TEST_F(CanvasTest, LineDepthRewritesOrRestoresW)
{
    static u8 tex[64 * 64];
    GfxBitmap t;
    bitmap_init(&t, tex, GFX_BMT_FLAT8, 0, 64, 64);
    struct Case
    {
        fix bottom_w;
        bool restored;
    } cases[] = {{0x90000, true}, {0x18000, false}};
    // With a bottom depth of 9.0 against 1.0 at the top, the caller's w values are intact after
    // the call; with 1.5 the rewritten ones remain. The vertices are rebuilt on each pass because
    // the driver may change them.
    for (const Case& c : cases)
    {
        GfxPolyVertex a = V(0, 0), b = V(4, 0), d = V(4, 4), e = V(0, 4);
        a.w = b.w = 0x10000;
        d.w = e.w = c.bottom_w;
        b.w = 0x10100; // off the linear function of y
        GfxPolyVertex* v[4] = {&a, &b, &d, &e};
        GfxTmapInfo ti = {GFX_MODE_FLOOR, GFX_TMAP_LINE_DEPTH, 0, nullptr};
        poly_scan_rows(&t, 4, v, &ti);
        if (c.restored)
            EXPECT_EQ(b.w, 0x10100);
        else
            EXPECT_EQ(b.w, 0x10000); // linearised: same row as the top
        EXPECT_EQ(tmp_arena->current, tmp_arena->base);
    }
}

TEST_F(CanvasTest, ClipScanRowsResult)
{
    static u8 tex[16];
    GfxBitmap t;
    bitmap_init(&t, tex, GFX_BMT_FLAT8, 0, 4, 4);
    GfxPolyVertex a = V(20, 0), b = V(30, 0), c = V(30, 5);
    GfxPolyVertex* v[3] = {&a, &b, &c};
    GfxTmapInfo ti = {GFX_MODE_LINEAR, 0, 0, nullptr};
    EXPECT_EQ(poly_clip_scan_rows(&t, 3, v, &ti), 16);
    // v still points at a, b and c, so assigning new vertices moves the same polygon inside the
    // clip rectangle.
    a = V(1, 1);
    b = V(3, 1);
    c = V(3, 3);
    EXPECT_EQ(poly_clip_scan_rows(&t, 3, v, &ti), 0);
    EXPECT_EQ(tmp_arena->current, tmp_arena->base);
}

TEST_F(CanvasTest, CanvasClipPolygonInPlace)
{
    Clip(0, 0, 10, 10);
    // Negative values are multiplied because left-shifting them is undefined before C++20. Cutting
    // x = -5..5 at 0 moves the two left corners and keeps the count at four.
    fix pts[4][2] = {{-5 * 65536, 2 << 16}, {5 << 16, 2 << 16}, {5 << 16, 6 << 16}, {-5 * 65536, 6 << 16}};
    std::memcpy(gfx_clip_points, pts, sizeof(pts));
    EXPECT_EQ(canvas_clip_polygon(4), 4);
    for (int k = 0; k < 4; k++)
        EXPECT_GE(gfx_clip_points[k][0], 0);
    EXPECT_EQ(canvas_clip_polygon(61), 0); // more than the block can hold
}
