// Texture-map entries and the scan-line mappers: addressing, transparency,
// lookup and lit colours, scaled boxes, floors, walls and the dispatcher.
#include <gtest/gtest.h>

#include "gfxTestSupport.h"
#include "source/libraries/2d/gfxscan.h"
#include "source/libraries/tw/tmpalloc.h"

using gfxtest::CanvasTest;
using gfxtest::V;

namespace
{
// Texel (x, y) = 1 + (x + y * w) % 250, so every texel is non-zero and
// tells where it came from.
struct Texture
{
    std::vector<u8> bits;
    GfxBitmap bm;
    Texture(int w, int h, int row = 0)
    {
        if (!row)
            row = w;
        bits.assign((size_t)row * h, 0);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                bits[(size_t)y * row + x] = (u8)(1 + (x + y * w) % 250);
        bitmap_init(&bm, bits.data(), GFX_BMT_FLAT8, 0, w, h);
        bm.row = (u16)row;
    }
    u8 At(int x, int y) const { return bits[(size_t)y * bm.row + x]; }
};

int map(int entry, Texture& t, std::vector<GfxPolyVertex>& pts, u8* table = nullptr)
{
    std::vector<GfxPolyVertex*> v;
    for (auto& p : pts)
        v.push_back(&p);
    if (table)
        return GFX_ENTRY(entry, GfxTmapClutFn)(&t.bm, (i32)v.size(), v.data(), table);
    return GFX_ENTRY(entry, GfxTmapFn)(&t.bm, (i32)v.size(), v.data());
}

// A quad on the screen from (x0, y0) to (x1, y1) mapping texels u0.. and v0..
std::vector<GfxPolyVertex> quad(double x0, double y0, double x1, double y1, double u0, double v0, double u1,
                                double v1)
{
    return {V(x0, y0, u0, v0), V(x1, y0, u1, v0), V(x1, y1, u1, v1), V(x0, y1, u0, v1)};
}
} // namespace

TEST_F(CanvasTest, LinearMapCopiesTexelsOneToOne)
{
    Texture t(16, 16);
    auto q = quad(1, 1, 5, 4, 2, 3, 6, 6);
    map(CANVAS_OP_LINEAR_MAP + 4, t, q);
    for (int y = 1; y < 4; y++)
        for (int x = 1; x < 5; x++)
            EXPECT_EQ(At(x, y), t.At(x + 1, y + 2)) << x << "," << y;
    EXPECT_EQ(Count(), 12);
}

TEST_F(CanvasTest, PowerOfTwoAddressingWrapsIntoTheNextRow)
{
    Texture t(64, 64);
    // u = 64.0 at the pixel: texel (0, v + 1).
    auto q = quad(0, 0, 2, 1, 64, 5, 66, 5);
    map(CANVAS_OP_LINEAR_MAP + 4, t, q);
    EXPECT_EQ(At(0, 0), t.At(0, 6));
    EXPECT_EQ(At(1, 0), t.At(1, 6));
}

TEST_F(CanvasTest, RowTableTextureTakesTemporaryMemory)
{
    Texture t(64, 48); // not a power of two high: row-table addressing
    auto q = quad(0, 0, 4, 2, 60, 40, 64, 42);
    map(CANVAS_OP_LINEAR_MAP + 4, t, q);
    EXPECT_EQ(At(0, 0), t.At(60, 40));
    EXPECT_EQ(At(3, 1), t.At(63, 41));
    EXPECT_EQ(tmp_arena->current, tmp_arena->base);
}

TEST_F(CanvasTest, NonPowerOfTwoRowsDrawOnlyThroughLookup)
{
    Texture t(100, 4);
    static u8 table[256];
    for (int i = 0; i < 256; i++)
        table[i] = (u8)(i ^ 0x80);
    auto q = quad(0, 0, 4, 2, 0, 0, 4, 2);
    map(CANVAS_OP_LINEAR_MAP + 4, t, q);
    map(CANVAS_OP_FLOOR_MAP, t, q);
    map(CANVAS_OP_WALL_MAP, t, q);
    map(CANVAS_OP_PERSP_MAP + 4, t, q);
    EXPECT_EQ(Count(), 0);
    map(CANVAS_OP_LINEAR_MAP_CLUT + 4, t, q, table);
    EXPECT_EQ(At(2, 1), table[t.At(2, 1)]);
}

TEST_F(CanvasTest, OpaqueTrianglesAreMappedLikeOtherPolygons)
{
    // The entries pick the triangle modes for an opaque triangle; those
    // map it like the general linear modes (under the solid fill: flat), for
    // 8-bit and translucent (type 5, no translucency tables here) textures.
    Texture t(16, 16);
    static u8 table[256];
    for (int i = 0; i < 256; i++)
        table[i] = (u8)(255 - i);
    auto tri = []() { return std::vector<GfxPolyVertex>{V(0, 0, 0, 0), V(6, 0, 6, 0), V(0, 6, 0, 6)}; };
    for (u8 type : {GFX_BMT_FLAT8, GFX_BMT_TRANS8})
    {
        t.bm.type = type;
        for (int fill : {GFX_FILL_NORM, GFX_FILL_CLUT})
            for (bool lookup : {false, true})
            {
                Make(12, 8);
                SetFill(fill, (intptr_t)table);
                auto p = tri();
                if (lookup)
                    map(CANVAS_OP_LINEAR_MAP_CLUT + 2 * type, t, p, table);
                else
                    map(CANVAS_OP_LINEAR_MAP + 2 * type, t, p);
                EXPECT_EQ(Count(), 6 + 5 + 4 + 3 + 2 + 1) << (int)type << fill << lookup;
                for (int y = 0; y < 6; y++)
                    for (int x = 0; x < 6 - y; x++)
                    {
                        u8 texel = t.At(x, y);
                        EXPECT_EQ(At(x, y), lookup || fill == GFX_FILL_CLUT ? table[texel] : texel)
                            << (int)type << " " << x << "," << y;
                    }
            }
        Make(12, 8);
        SetFill(GFX_FILL_SOLID, 9);
        auto p = tri();
        map(CANVAS_OP_LINEAR_MAP + 2 * type, t, p);
        EXPECT_EQ(At(0, 0), 9);
        EXPECT_EQ(Count(), 21);
    }
}

TEST_F(CanvasTest, SecondScaledBoxModeDrawsNothingUnderPlainFill)
{
    Texture t(4, 4);
    GfxPolyVertex a = V(0, 0, 0, 0), b = V(4, 4, 4, 4);
    GfxPolyVertex* v[2] = {&a, &b};
    GfxTmapInfo ti = {17, 0, 0, nullptr};
    poly_scan_rows(&t.bm, 2, v, &ti);
    EXPECT_EQ(Count(), 0);
    static u8 table[256];
    for (int i = 0; i < 256; i++)
        table[i] = (u8)(i + 1);
    SetFill(GFX_FILL_CLUT, (intptr_t)table);
    poly_scan_rows(&t.bm, 2, v, &ti);
    EXPECT_EQ(At(3, 3), t.At(3, 3) + 1);
}

TEST_F(CanvasTest, TransparentLookupAndSilhouette)
{
    Texture t(16, 16);
    t.bits[1] = 0; // texel (1, 0)
    t.bm.flags = GFX_BMF_TRANSPARENT;
    static u8 table[256];
    for (int i = 0; i < 256; i++)
        table[i] = (u8)(200 + (i & 7));
    table[0] = 99; // must never be used
    pixels[1] = 55;
    auto q = quad(0, 0, 3, 1, 0, 0, 3, 1);
    map(CANVAS_OP_LINEAR_MAP_CLUT + 4, t, q, table);
    EXPECT_EQ(At(0, 0), table[t.At(0, 0)]);
    EXPECT_EQ(At(1, 0), 55);
    EXPECT_EQ(At(2, 0), table[t.At(2, 0)]);
    SetFill(GFX_FILL_SOLID, 7);
    auto q2 = quad(0, 2, 3, 3, 0, 0, 3, 1);
    map(CANVAS_OP_LINEAR_MAP + 4, t, q2);
    EXPECT_EQ(Dump().substr(2 * 13, 4), "7.7.");
}

TEST_F(CanvasTest, LitLinearUsesIntegerLightLevel)
{
    Texture t(16, 16);
    static u8 light[4 * 256];
    for (int level = 0; level < 4; level++)
        for (int i = 0; i < 256; i++)
            light[level * 256 + i] = (u8)(level * 10 + (i & 7));
    std::vector<u8> screen_bits(1);
    GfxScreen screen = {};
    screen.light_table = light;
    GfxScreen* saved = gfx_screen;
    gfx_screen = &screen;
    auto q = quad(0, 0, 2, 1, 0, 0, 2, 1);
    for (auto& p : q)
        p.i = 0x38000; // level 3
    map(CANVAS_OP_LINEAR_MAP_LIT + 4, t, q);
    gfx_screen = saved;
    EXPECT_EQ(At(0, 0), 30 + (t.At(0, 0) & 7));
    EXPECT_EQ(At(1, 0), 30 + (t.At(1, 0) & 7));
}

TEST_F(CanvasTest, LinearGuardedModeStopsAtNegativeU)
{
    Texture t(16, 16);
    t.bm.flags = GFX_BMF_TRANSPARENT;
    t.bm.row = 16;
    Texture nonpow(12, 12); // row-table: lookup transparent is span mode 5
    nonpow.bm.flags = GFX_BMF_TRANSPARENT;
    static u8 table[256];
    for (int i = 0; i < 256; i++)
        table[i] = (u8)i;
    // u runs from 2 down to -2 across four pixels.
    auto q = quad(0, 0, 4, 1, 2, 0, -2, 0);
    map(CANVAS_OP_LINEAR_MAP_CLUT + 4, nonpow, q, table);
    EXPECT_EQ(At(0, 0), nonpow.At(2, 0));
    EXPECT_EQ(At(1, 0), nonpow.At(1, 0));
    EXPECT_EQ(At(2, 0), nonpow.At(0, 0));
    EXPECT_EQ(At(3, 0), 0); // u < 0 from here on: rest of the row skipped
}

TEST_F(CanvasTest, ScaledBoxes)
{
    Texture t(4, 2);
    EXPECT_EQ(GFX_ENTRY(CANVAS_OP_SCALE_BITMAP + 4, GfxScaleFn)(&t.bm, 1, 1, 8, 4), 0);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 8; x++)
            EXPECT_EQ(At(1 + x, 1 + y), t.At(x / 2, y / 2)) << x << "," << y;
    EXPECT_EQ(Count(), 32);
    Make(12, 8);
    GFX_ENTRY(CANVAS_OP_SCALE_BITMAP + 4, GfxScaleFn)(&t.bm, 1, 1, 0, 4); // zero width
    EXPECT_EQ(Count(), 0);
    // Clipped on the left and the bottom: the texture continues where it was cut.
    Clip(2, 0, 12, 3);
    EXPECT_EQ(GFX_ENTRY(CANVAS_OP_SCALE_BITMAP + 5, GfxScaleFn)(&t.bm, 0, 1, 8, 4), 1 | 8);
    EXPECT_EQ(At(2, 1), t.At(1, 0));
    EXPECT_EQ(At(7, 2), t.At(3, 0));
    EXPECT_EQ(At(1, 1), 0);
    EXPECT_EQ(At(2, 3), 0);
    EXPECT_EQ(GFX_ENTRY(CANVAS_OP_SCALE_BITMAP + 5, GfxScaleFn)(&t.bm, 12, 1, 8, 4), 16);
}

TEST_F(CanvasTest, FloorAndWallAtConstantDepthMatchLinear)
{
    Texture t(16, 16);
    std::vector<GfxPolyVertex> q = quad(0, 0, 6, 4, 0, 0, 6, 4);
    for (auto& p : q)
        p.w = 0x10000;
    map(CANVAS_OP_LINEAR_MAP + 4, t, q);
    std::vector<u8> linear = pixels;
    for (int entry : {CANVAS_OP_FLOOR_MAP, CANVAS_OP_WALL_MAP})
    {
        Make(12, 8);
        q = quad(0, 0, 6, 4, 0, 0, 6, 4);
        for (auto& p : q)
            p.w = 0x10000;
        map(entry, t, q);
        EXPECT_EQ(pixels, linear) << entry;
    }
}

TEST_F(CanvasTest, LitWallColumnBias)
{
    Texture t(16, 16);
    static u8 light[2 * 256];
    for (int i = 0; i < 256; i++)
    {
        light[i] = 1;
        light[256 + i] = 2;
    }
    GfxScreen screen = {};
    screen.light_table = light;
    GfxScreen* saved = gfx_screen;
    gfx_screen = &screen;
    // Intensity just below level 1: the bias of 1024 lifts the top of the
    // same-ended column; its step then leads back to the bottom's value.
    std::vector<GfxPolyVertex> q = quad(0, 0, 2, 4, 0, 0, 2, 4);
    for (auto& p : q)
    {
        p.w = 0x10000;
        p.i = 0x10000 - 512;
    }
    map(CANVAS_OP_WALL_MAP_LIT, t, q);
    gfx_screen = saved;
    EXPECT_EQ(At(0, 0), 2);
    EXPECT_EQ(At(0, 3), 1);
}

// Every fill type through every texture-map entry: the fill parameter is a
// table only under the lookup fill (blend: a weight; xor, solid: a colour).
TEST_F(CanvasTest, EveryFillTypeThroughEveryMapper)
{
    static u8 table[256];
    for (int i = 0; i < 256; i++)
        table[i] = (u8)(255 - i);
    const intptr_t parms[GFX_FILL_TYPES] = {0, (intptr_t)table, 0x0F, 0x8000, 7};
    struct Entry
    {
        int op;
        bool lookup;
    } entries[] = {
        {CANVAS_OP_WALL_MAP, false},           {CANVAS_OP_WALL_MAP_LIT, false},
        {CANVAS_OP_WALL_MAP_CLUT, true},       {CANVAS_OP_FLOOR_MAP, false},
        {CANVAS_OP_FLOOR_MAP_LIT, false},      {CANVAS_OP_FLOOR_MAP_CLUT, true},
        {CANVAS_OP_LINEAR_MAP + 4, false},     {CANVAS_OP_LINEAR_MAP + 5, false},
        {CANVAS_OP_LINEAR_MAP_LIT + 4, false}, {CANVAS_OP_LINEAR_MAP_LIT + 5, false},
        {CANVAS_OP_LINEAR_MAP_CLUT + 4, true}, {CANVAS_OP_LINEAR_MAP_CLUT + 5, true},
        {CANVAS_OP_PERSP_MAP + 4, false},      {CANVAS_OP_PERSP_MAP + 5, false},
        {CANVAS_OP_PERSP_MAP_LIT + 4, false},  {CANVAS_OP_PERSP_MAP_CLUT + 4, true},
        {CANVAS_OP_PERSP_MAP_CLUT + 5, true},
    };
    for (int w : {16, 100})
    {
        Texture t(w, 4);
        for (int fill = 0; fill < GFX_FILL_TYPES; fill++)
            for (const Entry& e : entries)
                for (u8* passed : {(u8*)nullptr, table})
                {
                    SCOPED_TRACE(testing::Message()
                                 << "width " << w << " fill " << fill << " entry " << e.op);
                    if (!e.lookup && passed)
                        continue;
                    Make(24, 16);
                    SetFill(fill, parms[fill]);
                    std::vector<GfxPolyVertex> q = {V(1, 1, 0, 0), V(20, 3, 3, 0), V(22, 14, 3, 3),
                                                    V(2, 12, 0, 3)};
                    for (auto& p : q)
                        p.w = 0x10000 + (i32)(p.x >> 4);
                    std::vector<GfxPolyVertex*> v;
                    for (auto& p : q)
                        v.push_back(&p);
                    if (e.lookup)
                        GFX_ENTRY(e.op, GfxTmapClutFn)(&t.bm, 4, v.data(), passed);
                    else
                        GFX_ENTRY(e.op, GfxTmapFn)(&t.bm, 4, v.data());
                    EXPECT_EQ(tmp_arena->current, tmp_arena->base);
                }
    }
    SetFill(GFX_FILL_NORM, 0);
}

TEST_F(CanvasTest, PerspectiveDispatchChoosesTheMapper)
{
    Texture t(16, 16);
    // Small polygons (under 20 - 2 x detail pixels) are mapped linearly.
    std::vector<GfxPolyVertex> q = quad(0, 0, 6, 4, 0, 0, 6, 4);
    for (auto& p : q)
        p.w = 0x10000;
    map(CANVAS_OP_PERSP_MAP + 4, t, q);
    std::vector<u8> persp = pixels;
    Make(12, 8);
    q = quad(0, 0, 6, 4, 0, 0, 6, 4);
    map(CANVAS_OP_LINEAR_MAP + 4, t, q);
    EXPECT_EQ(persp, pixels);

    // A larger wall (depth changing along x only) goes to the column driver.
    Make(40, 40);
    std::vector<GfxPolyVertex> wall = {V(0, 0, 0, 0), V(30, 5, 15, 0), V(30, 25, 15, 15), V(0, 30, 0, 15)};
    wall[0].w = wall[3].w = 0x20000;
    wall[1].w = wall[2].w = 0x10000;
    GfxPolyVertex* v[4] = {&wall[0], &wall[1], &wall[2], &wall[3]};
    GfxPerspPlane plane = {};
    EXPECT_EQ(persp_classify_polygon(4, v, &plane), 6);
    map(CANVAS_OP_PERSP_MAP + 4, t, wall);
    EXPECT_EQ(At(0, 0), t.At(0, 0));
    EXPECT_GT(Count(), 500);
    EXPECT_EQ(tmp_arena->current, tmp_arena->base);
}

TEST_F(CanvasTest, FreeDirectionMapperFollowsThePlane)
{
    // A plane with constant depth (Wd >> 4 = 1.0) and u = x, v = y; m = 0
    // walks ordinary rows like a floor.
    Texture t(64, 32);
    GfxPerspPlane plane = {};
    plane.c[0] = 1 << 16; // u numerator per x
    plane.c[4] = 1 << 16; // v numerator per y
    plane.c[8] = 16 << 16;
    plane.m = 0;
    std::vector<GfxPolyVertex> q = quad(0, 0, 4, 2, 70.5, -1, 74.5, 1);
    GfxPolyVertex* v[4] = {&q[0], &q[1], &q[2], &q[3]};
    const int slot = 2 * GFX_MODES_PER_TYPE + GFX_MODE_PERSP;
    GFX_FILL(slot, GfxPerspEntryFn)(&t.bm, &plane, slot, GFX_MODE_PERSP);
    ASSERT_NE(plane.mapper, nullptr);
    plane.mapper(&t.bm, 4, v, &plane);
    // u = 70.5 wraps to column 6; v = -1.0 wraps to row 31.
    EXPECT_EQ(At(0, 0), t.At(6, 31));
    EXPECT_EQ(At(3, 0), t.At(9, 31));
    EXPECT_EQ(At(2, 1), t.At(8, 0));
    EXPECT_EQ(Count(), 8);

    // Rows that are not a power of two are refused.
    Make(12, 8);
    Texture wide(64, 32, 80);
    plane.mapper(&wide.bm, 4, v, &plane);
    EXPECT_EQ(Count(), 0);
}

TEST_F(CanvasTest, ObliquePerspectivePolygon)
{
    // A square tilted about both axes, projected with focal length 64 onto
    // a 64 x 64 canvas: the dispatcher picks the free-direction mapper.
    Make(64, 64);
    Texture t(16, 16);
    struct P3
    {
        double x, y, z, u, v;
    } corners[4] = {{-1, -1, 3, 0, 0}, {1, -1, 4, 16, 0}, {1, 1, 5, 16, 16}, {-1, 1, 4, 0, 16}};
    std::vector<GfxPolyVertex> q;
    for (const P3& c : corners)
    {
        GfxPolyVertex p = V(32 + 64 * c.x / c.z, 32 + 64 * c.y / c.z, c.u, c.v);
        p.w = (fix)(4294967296.0 / (c.z * 65536.0));
        q.push_back(p);
    }
    GfxPolyVertex* v[4] = {&q[0], &q[1], &q[2], &q[3]};
    GfxPerspPlane plane = {};
    int d = persp_classify_polygon(4, v, &plane);
    EXPECT_TRUE(d == 8 || d == 9) << d;
    map(CANVAS_OP_PERSP_MAP + 4, t, q);
    EXPECT_GT(Count(), 600);
    // The centre of the square (texel 8, 8) projects to (32, 32).
    u8 centre = At(32, 32);
    int tx = (centre - 1) % 16, ty = (centre - 1) / 16;
    EXPECT_NEAR(tx, 8, 1);
    EXPECT_NEAR(ty, 8, 1);
    // Its corner near vertex 0 shows the texture's first texel.
    EXPECT_EQ(At(11, 11), t.At(0, 0));
    EXPECT_EQ(tmp_arena->current, tmp_arena->base);
}
