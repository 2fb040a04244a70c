// The remaining drawers: span-table lines per fill type, the polygon-edge
// wire line, RGB lines and polygons, translucent bitmaps, smooth resizing,
// lookup-table scaling and the height-field rectangles.
#include <gtest/gtest.h>

#include "gfxTestSupport.h"
#include "source/libraries/2d/gfxint.h"

using gfxtest::CanvasTest;
using gfxtest::V;

// Draws small pictures through the span and canvas tables and compares them with pictures worked
// out by hand or with indices found from the palette. The fixture supplies a cleared, selected 12
// x 8 canvas, and Make replaces it whenever a test needs a clean one. Fills are set through
// SetFill, which reselects the canvas, before any span entry is called. Where a drawer computes a
// colour instead of copying an index, the expected value comes from the same inverse lookup, since
// the nearest index need not be the one started from.
TEST_F(CanvasTest, SpanLinesPerFillType)
{
    static u8 table[256];
    for (int i = 0; i < 256; i++)
        table[i] = (u8)(i + 100);
    struct Case
    {
        int fill;
        intptr_t parm;
        // Drawing with colour 6 gives 6 for the normal fill, table[6] = 106 for the lookup, 3 ^ 6
        // = 5 over a preset pixel or 0 ^ 6 = 6 over an empty one for XOR, and the parameter 9 for
        // the solid fill, which ignores the colour.
        u8 before, after, on_empty;
    } cases[] = {{GFX_FILL_NORM, 0, 1, 6, 6},
                 {GFX_FILL_CLUT, (intptr_t)table, 1, 106, 106},
                 {GFX_FILL_XOR, 0, 3, 5, 6},
                 {GFX_FILL_SOLID, 9, 1, 9, 9}};
    for (const Case& c : cases)
    {
        Make(12, 8);
        // SetFill has to follow Make, because canvas_init puts the fill type back to normal.
        SetFill(c.fill, c.parm);
        pixels[2 * 12 + 4] = c.before;
        GfxPolyVertex a = V(0.5, 2.5), b = V(8.5, 2.5);
        GFX_SPAN(GFX_SPAN_LINE, GfxLineFn)(6, c.parm, &a, &b);
        // The right end is inclusive: x runs from 0 to 3 on row 5.
        GFX_SPAN(GFX_SPAN_HLINE, GfxHLineFn)(0, 5, 3, 6, c.parm);
        // The ends are given bottom first, and both rows 6 and 7 must still be painted.
        GFX_SPAN(GFX_SPAN_VLINE, GfxVLineFn)(11, 7, 6, 6, c.parm);
        EXPECT_EQ(At(4, 2), c.after) << c.fill;
        EXPECT_EQ(At(3, 5), c.on_empty) << c.fill;
        EXPECT_EQ(At(11, 6), c.on_empty) << c.fill;
        EXPECT_EQ(At(11, 7), c.on_empty) << c.fill;
    }
    // Blend: weight 1.0 gives the colour's own nearest index.
    Make(12, 8);
    SetFill(GFX_FILL_BLEND, 0x10000);
    GfxPolyVertex a = V(0.5, 0.5), b = V(3.5, 0.5);
    GFX_SPAN(GFX_SPAN_LINE, GfxLineFn)(40, 0x10000, &a, &b);
    const u8* p = gfx_palette + 3 * 40;
    EXPECT_EQ(At(1, 0), gfx_inverse8(p[0], p[1], p[2]));
    // Generic rows draw through the pixel writer: same picture.
    Make(12, 8);
    GfxFunc* generic = gfx_generic_span_table;
    // The line ends at x = 3.5, so pixel 3 is painted and pixel 4 stays empty.
    gfx_fn<GfxLineFn>(generic[GFX_SPAN_LINE])(6, 0, &a, &b);
    EXPECT_EQ(At(3, 0), 6);
    EXPECT_EQ(At(4, 0), 0);
}

TEST_F(CanvasTest, WireLineFollowsThePolygonEdgeRule)
{
    GfxPolyVertex a = V(1, 0), b = V(3, 4);
    // The lower end comes first, so the drawer has to order the ends itself. On rows 0 to 3 the
    // edge is at x = 1, 1.5, 2 and 2.5, which round up to 1, 2, 2 and 3; row 4, the bottom end, is
    // left out.
    GFX_SPAN(GFX_SPAN_WIRE_LINE, GfxLineFn)(2, 0, &b, &a);
    // Within one row band: one run on row ceil(top y), from ceil(smaller x)
    // to ceil(larger x) - 1.
    GfxPolyVertex c = V(5.5, 6.2), d = V(9.2, 6.8);
    // Both y values round up to 7, so this is a single run on row 7 from ceil(5.5) = 6 to
    // ceil(9.2) - 1 = 9.
    GFX_SPAN(GFX_SPAN_WIRE_LINE, GfxLineFn)(3, 0, &c, &d);
    EXPECT_EQ(Dump(), ".2..........\n"
                      "..2.........\n"
                      "..2.........\n"
                      "...2........\n"
                      "............\n"
                      "............\n"
                      "............\n"
                      "......3333..\n");
}

TEST_F(CanvasTest, RgbLineAndPolygon)
{
    const u8* col = gfx_palette + 3 * 40;
    auto rgbv = [&](double x, double y)
    {
        GfxPolyVertex v = V(x, y);
        // The polygon drawer takes red, green and blue in u, v and w as 16.16 values.
        v.u = col[0] << 16;
        v.v = col[1] << 16;
        v.w = col[2] << 16;
        return v;
    };
    u8 expect = gfx_inverse8(col[0], col[1], col[2]);
    std::vector<GfxPolyVertex> q = {rgbv(0, 0), rgbv(4, 0), rgbv(4, 2), rgbv(0, 2)};
    GfxPolyVertex* v[4] = {&q[0], &q[1], &q[2], &q[3]};
    GFX_ENTRY(CANVAS_OP_POLY_RGB, GfxPolyFn)(0, 4, v);
    EXPECT_EQ(At(0, 0), expect);
    EXPECT_EQ(At(3, 1), expect);
    // The quad covers 4 x 2 pixels; its right and bottom edges are not painted.
    EXPECT_EQ(Count(), 8);
    GfxPolyVertex a = V(0.5, 5.5), b = V(6.5, 5.5);
    // The RGB span line takes the same fields as plain 0 to 255 integers, without the shift used
    // for the polygon.
    a.u = b.u = col[0];
    a.v = b.v = col[1];
    a.w = b.w = col[2];
    GFX_SPAN(GFX_SPAN_RGB_LINE, GfxLineFn)(0, 0, &a, &b);
    EXPECT_EQ(At(3, 5), expect);
}

TEST_F(CanvasTest, TranslucentBitmapUsesItsTables)
{
    static u8 t9[256];
    for (int i = 0; i < 256; i++)
        t9[i] = (u8)(i + 1);
    gfx_translucency_tables[9] = t9;
    std::vector<u8> bits = {9, 4, 0};
    GfxBitmap bm;
    bitmap_init(&bm, bits.data(), GFX_BMT_TRANS8, GFX_BMF_TRANSPARENT, 3, 1);
    pixels[0] = 20;
    pixels[2] = 30;
    // Source pixel 9 has a table, so it maps the 20 already on the canvas to t9[20] = 21. Pixel 4
    // has none and is copied, and pixel 0 is transparent and leaves the 30 alone.
    GFX_ENTRY(CANVAS_OP_BITMAP + 10, GfxBitmapFn)(&bm, 0, 0);
    // The table list is global, so the entry is cleared before the checks to keep later tests from
    // using it.
    gfx_translucency_tables[9] = nullptr;
    EXPECT_EQ(At(0, 0), 21);
    EXPECT_EQ(At(1, 0), 4);
    EXPECT_EQ(At(2, 0), 30);
}

TEST_F(CanvasTest, SmoothResizing)
{
    const u8 c = 40;
    std::vector<u8> src = {c, c, c, c, c, c, c, c};
    GfxBitmap bm;
    bitmap_init(&bm, src.data(), GFX_BMT_FLAT8, 0, 4, 2);
    const u8* p = gfx_palette + 3 * c;
    // Averaged pixels are looked up with 5 bits per channel, hence the shifts by 3. Even four
    // equal pixels may therefore come back as an index other than 40.
    u8 same = gfx_inverse5(p[0] >> 3, p[1] >> 3, p[2] >> 3);
    GFX_ENTRY(CANVAS_OP_HALF_SIZE_SMOOTH, GfxBitmapOnlyFn)(&bm);
    EXPECT_EQ(At(0, 0), same);
    EXPECT_EQ(At(1, 0), same);
    EXPECT_EQ(At(2, 0), 0);
    // The 4 x 2 source doubles to exactly 8 x 4. Source pixels land unchanged on even columns and
    // rows, and the pixels between them are averages.
    Make(8, 4);
    GFX_ENTRY(CANVAS_OP_DOUBLE_SIZE_SMOOTH, GfxBitmapOnlyFn)(&bm);
    EXPECT_EQ(At(0, 0), c);
    EXPECT_EQ(At(2, 2), c);
    EXPECT_EQ(At(1, 0), same);
    EXPECT_EQ(At(4, 1), same);
    EXPECT_EQ(At(0, 3), 0); // the last odd row
}

TEST_F(CanvasTest, LookupScaledBitmap)
{
    static u8 table[256];
    for (int i = 0; i < 256; i++)
        table[i] = (u8)(i + 1);
    std::vector<u8> src = {3, 4};
    GfxBitmap bm;
    bitmap_init(&bm, src.data(), GFX_BMT_FLAT8, 0, 2, 1);
    // Each source pixel becomes a 2 x 2 block after the table adds 1, so 3 and 4 show as 4 and 5.
    EXPECT_EQ(GFX_ENTRY(CANVAS_OP_CLUT_SCALE_BITMAP + 4, GfxScaleClutFn)(&bm, 0, 0, 4, 2, table), 0);
    EXPECT_EQ(Dump().substr(0, 26), "4455........\n"
                                    "4455........\n");
    // The clip cuts the fourth column, so the row reads 445 instead of 4455.
    Clip(0, 0, 3, 8);
    EXPECT_EQ(GFX_ENTRY(CANVAS_OP_CLUT_SCALE_BITMAP + 5, GfxScaleClutFn)(&bm, 0, 4, 4, 1, table), 0);
    EXPECT_EQ(Dump().substr(4 * 13, 13), "445.........\n");
}

TEST_F(CanvasTest, HeightFieldRectangles)
{
    std::vector<u8> colours = {1, 0, 2, 3}, heights = {0, 0, 0, 1};
    GfxBitmap cb, hb;
    bitmap_init(&cb, colours.data(), GFX_BMT_FLAT8, 0, 2, 2);
    bitmap_init(&hb, heights.data(), GFX_BMT_FLAT8, 0, 2, 2);
    // The three points are corners of the grid: the origin, the end of the first row and the far
    // corner. With two samples per side the step is 4 pixels.
    fix xs[3] = {0, 4 << 16, 4 << 16}, ys[3] = {0, 0, 4 << 16};
    // Each sample is a 2 x 2 block. Height 1 times the scale 1.0 lifts colour 3 from row 4 to row
    // 3, and the sample of colour 0 leaves no mark.
    GFX_ENTRY(CANVAS_OP_HEIGHTMAP_RECTS, GfxHeightRectsFn)(xs, ys, 1 << 16, 1, &cb, &hb, 2, 2);
    EXPECT_EQ(Dump(), "11..........\n"
                      "11..........\n"
                      "............\n"
                      "....33......\n"
                      "22..33......\n"
                      "22..........\n"
                      "............\n"
                      "............\n");
}

TEST_F(CanvasTest, HeightFieldQuads)
{
    // A flat 3 x 3 grid of one colour: the quads tile the square between the
    // corners whatever the walking direction.
    std::vector<u8> colours(9, 40), heights(9, 0);
    GfxBitmap cb, hb;
    bitmap_init(&cb, colours.data(), GFX_BMT_FLAT8, 0, 3, 3);
    bitmap_init(&hb, heights.data(), GFX_BMT_FLAT8, 0, 3, 3);
    fix xs[3] = {1 << 16, 9 << 16, 9 << 16}, ys[3] = {0, 0, 6 << 16};
    for (int dir = 0; dir < 4; dir++)
    {
        Make(12, 8);
        GFX_ENTRY(CANVAS_OP_HEIGHTMAP_POLYS, GfxHeightPolysFn)(xs, ys, 0, dir, &cb, &hb);
        // The corners span x 1 to 9 and y 0 to 6, so 48 pixels must be set. The count shows gaps
        // between quads but not overlaps.
        EXPECT_EQ(Count(), 8 * 6) << dir;
        EXPECT_EQ(At(1, 0), 40);
        EXPECT_EQ(At(8, 5), 40);
    }
    Make(12, 8);
    GFX_ENTRY(CANVAS_OP_HEIGHTMAP_SHADED, GfxHeightPolysFn)(xs, ys, 0, 1, &cb, &hb);
    const u8* p = gfx_palette + 3 * 40;
    EXPECT_EQ(At(4, 3), gfx_inverse8(p[0], p[1], p[2]));
    EXPECT_EQ(Count(), 8 * 6);
}

TEST_F(CanvasTest, RunLengthTexturesAreUnpackedForMapping)
{
    std::vector<u8> flat(16 * 16);
    // Texels run from 1 to 200 and are never 0, so every mapped pixel shows up in Count.
    for (size_t k = 0; k < flat.size(); k++)
        flat[k] = (u8)(1 + k % 200);
    // The same texture as literal runs of 16.
    std::vector<u8> stream;
    for (int row = 0; row < 16; row++)
    {
        stream.push_back(16);
        stream.insert(stream.end(), flat.begin() + row * 16, flat.begin() + row * 16 + 16);
    }
    stream.insert(stream.end(), {0x80, 0x00, 0x00});
    GfxBitmap rle, plain;
    bitmap_init(&rle, stream.data(), GFX_BMT_RLE8, 0, 16, 16);
    // bitmap_init leaves row at 0 for run-length data, so the width of the unpacked texture is set
    // by hand.
    rle.row = 16;
    bitmap_init(&plain, flat.data(), GFX_BMT_FLAT8, 0, 16, 16);
    auto draw = [&](GfxBitmap* t)
    {
        GfxPolyVertex q[4] = {V(0, 0, 0, 0), V(10, 0, 10, 0), V(10, 7, 10, 7), V(0, 7, 0, 7)};
        GfxPolyVertex* v[4] = {&q[0], &q[1], &q[2], &q[3]};
        // The slot depends on the texture type, so the two calls use different entries with the
        // same vertices.
        GFX_ENTRY(CANVAS_OP_LINEAR_MAP + 2 * t->type, GfxTmapFn)(t, 4, v);
    };
    draw(&plain);
    std::vector<u8> expect = pixels;
    Make(12, 8);
    draw(&rle);
    EXPECT_EQ(pixels, expect);
    // 10 x 7 pixels: this rules out a match between two empty pictures.
    EXPECT_EQ(Count(), 70);
}
