// Pixels, rectangles, boxes, lines, ellipses and discs: golden pictures and
// the clip codes at every canvas edge.
#include <gtest/gtest.h>

#include "gfxTestSupport.h"
#include "source/libraries/2d/gfxint.h"

using gfxtest::CanvasTest;
using gfxtest::V;

TEST_F(CanvasTest, PixelEntriesClipAtEveryEdge)
{
    Clip(2, 1, 10, 7);
    struct Case
    {
        int x, y, result;
    } cases[] = {{2, 1, 0}, {9, 6, 0}, {1, 3, 16}, {10, 3, 16}, {5, 0, 16}, {5, 7, 16}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(GFX_ENTRY(CANVAS_OP_PUT_PIXEL_CLIPPED, GfxPixelFn)(7, c.x, c.y), c.result)
            << c.x << "," << c.y;
        EXPECT_EQ(GFX_ENTRY(CANVAS_OP_GET_PIXEL_CLIPPED, GfxPointFn)(c.x, c.y), c.result ? -1 : 7);
        EXPECT_EQ(GFX_ENTRY(CANVAS_OP_PUT_PIXEL_ALT_CLIPPED, GfxPixelFn)(7, c.x, c.y), c.result);
    }
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(GFX_ENTRY(CANVAS_OP_GET_RGB_PIXEL_CLIPPED, GfxPointFn)(0, 0), 16);
    // RGB read-back: red in the low byte.
    EXPECT_EQ(GFX_ENTRY(CANVAS_OP_GET_RGB_PIXEL, GfxPointFn)(2, 1), 7 | (248 << 8) | (49 << 16));
}

TEST_F(CanvasTest, FillPixelFollowsFillType)
{
    static u8 table[256];
    for (int i = 0; i < 256; i++)
        table[i] = (u8)(255 - i);
    canvas.colour = 3;
    struct Case
    {
        int fill;
        intptr_t parm;
        u8 before, after;
    } cases[] = {{GFX_FILL_NORM, 0, 5, 3},
                 {GFX_FILL_CLUT, (intptr_t)table, 5, 252},
                 {GFX_FILL_XOR, 0, 5, 6},
                 {GFX_FILL_BLEND, 0x8000, 5, 3},
                 {GFX_FILL_SOLID, 9, 5, 9}};
    for (const Case& c : cases)
    {
        SetFill(c.fill, c.parm);
        pixels[0] = c.before;
        GFX_ENTRY(CANVAS_OP_FILL_PIXEL, GfxPointFn)(0, 0);
        EXPECT_EQ(At(0, 0), c.after) << c.fill;
    }
}

TEST_F(CanvasTest, RectanglesAndBoxes)
{
    canvas.colour = 1;
    GFX_ENTRY(CANVAS_OP_FILL_RECT, GfxRectFn)(2, 2, 3, 3);
    GFX_ENTRY(CANVAS_OP_FILL_RECT, GfxRectFn)(5, 2, 6, 2); // empty
    canvas.colour = 2;
    GFX_ENTRY(CANVAS_OP_FILL_RECT, GfxRectFn)(7, 1, 10, 3);
    // The box under xor: each of its pixels is written exactly once.
    SetFill(GFX_FILL_XOR, 0);
    canvas.colour = 4;
    GFX_ENTRY(CANVAS_OP_BOX, GfxRectFn)(0, 5, 2, 7);
    GFX_ENTRY(CANVAS_OP_BOX, GfxRectFn)(4, 4, 9, 8);
    EXPECT_EQ(Dump(), "............\n"
                      ".......222..\n"
                      "..1....222..\n"
                      "............\n"
                      "....44444...\n"
                      "44..4...4...\n"
                      "44..4...4...\n"
                      "....44444...\n");
}

TEST_F(CanvasTest, ClippedRectangleCodes)
{
    Clip(2, 2, 8, 6);
    canvas.colour = 1;
    struct Case
    {
        int x0, y0, x1, y1, code;
    } cases[] = {
        {8, 3, 10, 4, 16}, // touches only the exclusive right edge
        {0, 3, 2, 4, 16},  {3, 6, 4, 7, 16}, {3, 0, 4, 2, 16}, {3, 3, 4, 4, 0},   {0, 3, 3, 4, 1},
        {7, 3, 12, 4, 4},  {5, 0, 6, 3, 2},  {6, 5, 7, 9, 8},  {0, 0, 12, 8, 15},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GFX_ENTRY(CANVAS_OP_FILL_RECT_CLIPPED, GfxRectFn)(c.x0, c.y0, c.x1, c.y1), c.code)
            << c.x0 << "," << c.y0 << "," << c.x1 << "," << c.y1;
    EXPECT_EQ(Dump(), "............\n"
                      "............\n"
                      "..111111....\n"
                      "..111111....\n"
                      "..111111....\n"
                      "..111111....\n"
                      "............\n"
                      "............\n");
}

TEST_F(CanvasTest, ClippedLinesReportSides)
{
    Clip(2, 2, 8, 6);
    GfxHLineFn h = GFX_DEVICE(GFX_DEV_CLIPPED_HLINE, GfxHLineFn);
    GfxVLineFn v = GFX_DEVICE(GFX_DEV_CLIPPED_VLINE, GfxVLineFn);
    EXPECT_EQ(h(0, 3, 11, 1, 0), 5); // both sides
    EXPECT_EQ(h(9, 4, 3, 2, 0), 4);  // either order
    EXPECT_EQ(h(0, 1, 11, 1, 0), 16);
    EXPECT_EQ(v(3, 0, 7, 3, 0), 10);
    EXPECT_EQ(v(9, 0, 7, 3, 0), 16);
    // Top row and right column wholly outside (16 each), bottom row cut on
    // the right (4), left column inside (0).
    canvas.colour = 5;
    EXPECT_EQ(GFX_ENTRY(CANVAS_OP_BOX_CLIPPED, GfxRectFn)(5, 1, 12, 5), 16 | 4);
    EXPECT_EQ(At(2, 3), 1);
    EXPECT_EQ(At(7, 3), 1);
    EXPECT_EQ(At(8, 3), 0);
    EXPECT_EQ(At(3, 4), 3); // the vertical line drew after the row
    EXPECT_EQ(At(4, 4), 2);
    EXPECT_EQ(At(7, 4), 5); // the box's bottom row, cut at the clip
    EXPECT_EQ(At(5, 3), 5); // the box's left column
    EXPECT_EQ(At(3, 5), 3);
}

TEST_F(CanvasTest, FixedPointLineRules)
{
    GfxLineFn line = GFX_SPAN(GFX_SPAN_LINE, GfxLineFn);
    struct Case
    {
        GfxPolyVertex a, b;
        int pixels;
    } cases[] = {
        {V(10, 5), V(11, 5), 0}, // same pixel after the reduction
        {V(1, 5), V(3, 5), 2},
        {V(0.5, 0.5), V(0.5, 4.5), 5},
        {V(0.5, 0.5), V(4.5, 4.5), 5},
    };
    for (const Case& c : cases)
    {
        Make(12, 8);
        GfxPolyVertex a = c.a, b = c.b;
        line(1, 0, &a, &b);
        EXPECT_EQ(Count(), c.pixels) << Dump();
    }
    Make(12, 8);
    GfxPolyVertex a = V(1, 5), b = V(3, 5);
    line(1, 0, &a, &b);
    EXPECT_EQ(At(1, 5), 1);
    EXPECT_EQ(At(2, 5), 1);
    // x-major, drawn from the left end: the row fraction starts at the
    // start's y fraction (0.5) and gains a third of a row per column.
    Make(12, 8);
    a = V(9.5, 3.5);
    b = V(0.5, 0.5);
    line(2, 0, &a, &b);
    EXPECT_EQ(Dump(), "22..........\n"
                      "..222.......\n"
                      ".....222....\n"
                      "........22..\n"
                      "............\n"
                      "............\n"
                      "............\n"
                      "............\n");
}

// Upward x-major lines keep to the rows the line crosses, through the span
// slot and the clipped device slot alike.
TEST_F(CanvasTest, UpwardLinesFollowTheirRows)
{
    const char* const golden = ".......222..\n"
                               "....222.....\n"
                               ".222........\n"
                               "2...........\n"
                               "............\n"
                               "............\n"
                               "............\n"
                               "............\n";
    // The same line drawn each way; the upward one starts at y 3.25.
    struct Case
    {
        GfxPolyVertex a, b;
        bool device;
    } cases[] = {
        {V(0.5, 3.25), V(9.5, 0.25), false},
        {V(9.5, 0.25), V(0.5, 3.25), false},
        {V(0.5, 3.25), V(9.5, 0.25), true},
    };
    for (const Case& c : cases)
    {
        Make(12, 8);
        GfxPolyVertex a = c.a, b = c.b;
        if (c.device)
            EXPECT_EQ(GFX_DEVICE(GFX_DEV_CLIPPED_LINE, GfxLineFn)(2, 0, &a, &b), 0);
        else
            GFX_SPAN(GFX_SPAN_LINE, GfxLineFn)(2, 0, &a, &b);
        EXPECT_EQ(Dump(), golden);
    }
    // Clipped at the top of the canvas: the last pixel is on row 0, none
    // before the buffer.
    for (double y0 : {5.9, 5.1, 6.5})
    {
        Make(12, 8);
        GfxPolyVertex a = V(0.5, y0), b = V(11.5, -3.7);
        EXPECT_EQ(GFX_DEVICE(GFX_DEV_CLIPPED_LINE, GfxLineFn)(2, 0, &a, &b), 0);
        EXPECT_EQ(At(0, (int)y0), 2) << Dump();
        int top = 0;
        for (int x = 0; x < 12; x++)
            top += At(x, 0) == 2;
        EXPECT_GT(top, 0) << Dump();
    }
}

TEST_F(CanvasTest, ClippedIntegerLineKeepsTheLastInsideColumnAndRow)
{
    // Clip columns 2..7, rows 2..5. Each case: the line's ends and the
    // pixels expected (axis-aligned, so the clipped line is the unclipped
    // one cut to the clip rectangle).
    struct Case
    {
        int x0, y0, x1, y1;
        int result;
        int from_x, from_y, to_x, to_y; // inclusive pixel range drawn
    } cases[] = {
        {0, 3, 11, 3, 0, 2, 3, 7, 3},    // crossing both sides
        {11, 3, 0, 3, 0, 2, 3, 7, 3},    // the same, drawn backwards
        {3, 4, 7, 4, 0, 3, 4, 7, 4},     // ending on the last inside column
        {7, 0, 7, 11, 0, 7, 2, 7, 5},    // along the last inside column
        {2, 5, 7, 5, 0, 2, 5, 7, 5},     // along the last inside row
        {8, 0, 8, 11, 16, 0, 0, -1, -1}, // on the first column outside
        {0, 6, 11, 6, 16, 0, 0, -1, -1}, // on the first row outside
        {0, 0, 1, 7, 16, 0, 0, -1, -1},
    };
    for (const Case& c : cases)
    {
        Make(12, 8);
        Clip(2, 2, 8, 6);
        GfxPolyVertex a = {c.x0, c.y0, 0, 0, 0, 0}, b = {c.x1, c.y1, 0, 0, 0, 0};
        EXPECT_EQ(GFX_DEVICE(GFX_DEV_CLIPPED_INT_LINE, GfxLineFn)(1, 0, &a, &b), c.result)
            << c.x0 << "," << c.y0;
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 12; x++)
            {
                bool in = x >= c.from_x && x <= c.to_x && y >= c.from_y && y <= c.to_y;
                EXPECT_EQ(At(x, y), in ? 1 : 0)
                    << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1 << " at " << x << "," << y;
            }
    }
    // A diagonal wholly inside draws what the unclipped integer line draws.
    Make(12, 8);
    GfxPolyVertex a = {0, 0, 0, 0, 0, 0}, b = {11, 7, 0, 0, 0, 0};
    GFX_SPAN(GFX_SPAN_INT_LINE, GfxLineFn)(1, 0, &a, &b);
    std::vector<u8> unclipped = pixels;
    Make(12, 8);
    EXPECT_EQ(GFX_DEVICE(GFX_DEV_CLIPPED_INT_LINE, GfxLineFn)(1, 0, &a, &b), 0);
    EXPECT_EQ(pixels, unclipped);
    EXPECT_EQ(At(11, 7), 1);
}

TEST_F(CanvasTest, ShadedLineClippedAtStartAdvancesIntensity)
{
    Clip(4, 0, 12, 8);
    GfxPolyVertex a = V(0, 2, 0, 0, 0, 0), b = V(8, 2, 0, 0, 0, 8);
    ASSERT_EQ(clip_line_shaded(&a, &b), 0);
    EXPECT_EQ(a.x, 4 << 16);
    EXPECT_EQ(a.i, 4 << 16); // half of the length cut, half of the range
    EXPECT_EQ(b.i, 8 << 16);
}

TEST_F(CanvasTest, EllipseRadiusScalesWithScreenWidth)
{
    Make(48, 48);
    canvas.colour = 1;
    GFX_ENTRY(CANVAS_OP_ELLIPSE_CLIPPED, GfxEllipseFn)(23, 23, 10);
    // rx = ry = 20: the outline reaches columns 3 and 43, rows 3 and 43.
    EXPECT_EQ(At(3, 23), 1);
    EXPECT_EQ(At(43, 23), 1);
    EXPECT_EQ(At(23, 3), 1);
    EXPECT_EQ(At(23, 43), 1);
    EXPECT_EQ(At(2, 23), 0);
    EXPECT_EQ(At(23, 23), 0);
    EXPECT_EQ(GFX_ENTRY(CANVAS_OP_ELLIPSE_CLIPPED, GfxEllipseFn)(-30, 23, 10), 16);

    // Radius 0: both radii 0, the centre alone.
    Make(48, 48);
    canvas.colour = 3;
    EXPECT_EQ(GFX_ENTRY(CANVAS_OP_ELLIPSE_CLIPPED, GfxEllipseFn)(5, 6, 0), 0);
    EXPECT_EQ(At(5, 6), 3);
    EXPECT_EQ(Count(), 1);

    Make(48, 48);
    canvas.colour = 2;
    GFX_ENTRY(CANVAS_OP_DISC, GfxEllipseFn)(23, 23, 5);
    // The midpoint disc: its first span already lies on row y0 - ry; row y0
    // spans 2 rx + 1.
    EXPECT_EQ(At(23, 12), 0);
    EXPECT_EQ(At(23, 13), 2);
    EXPECT_EQ(At(23, 33), 2);
    EXPECT_EQ(At(23, 34), 0);
    int row = 0;
    for (int x = 0; x < 48; x++)
        row += At(x, 23) == 2;
    EXPECT_EQ(row, 21);
    std::vector<u8> disc = pixels;
    Make(48, 48);
    canvas.colour = 2;
    EXPECT_EQ(GFX_ENTRY(CANVAS_OP_DISC_CLIPPED, GfxEllipseFn)(23, 23, 5), 0);
    EXPECT_EQ(pixels, disc);
}

TEST_F(CanvasTest, ClearIgnoresClipAndFill)
{
    Clip(2, 2, 3, 3);
    SetFill(GFX_FILL_XOR, 0);
    GFX_ENTRY(CANVAS_OP_CLEAR, GfxValueFn)(6);
    EXPECT_EQ(Count(), 12 * 8);
    EXPECT_EQ(At(11, 7), 6);
}
