// The free-direction perspective mappers: which pixels each constant-depth
// line covers (edge functions, partial parts, top and bottom edges), the
// texel addressing along a line, and the per-chain lighting.
#include <gtest/gtest.h>

#include <cstring>

#include "gfxTestSupport.h"
#include "source/libraries/2d/gfxscan.h"

using gfxtest::CanvasTest;
using gfxtest::V;

namespace
{
class PerspLineTest : public CanvasTest
{
protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        Make(16, 12);
        tex_bits.assign(16 * 16, 1);
        bitmap_init(&tex, tex_bits.data(), GFX_BMT_FLAT8, 0, 16, 16);
    }
    // u = x, v = y at constant depth (Wd >> 4 = 1.0); m as given.
    GfxPerspPlane Plane(double m, int mode)
    {
        GfxPerspPlane p = {};
        p.c[0] = 1 << 16;
        p.c[4] = 1 << 16;
        p.c[8] = 16 << 16;
        p.m = (fix)(m * 65536);
        const int slot = 2 * GFX_MODES_PER_TYPE + mode;
        GFX_FILL(slot, GfxPerspEntryFn)(&tex, &p, slot, mode);
        return p;
    }
    void Draw(int mode, double m, std::vector<GfxPolyVertex> pts)
    {
        GfxPerspPlane p = Plane(m, mode);
        std::vector<GfxPolyVertex*> v;
        for (auto& q : pts)
            v.push_back(&q);
        ASSERT_NE(p.mapper, nullptr);
        p.mapper(&tex, (i32)v.size(), v.data(), &p);
    }
    std::vector<u8> tex_bits;
    GfxBitmap tex;
};
} // namespace

// Vertices (clockwise) with u = x and v = y.
std::vector<GfxPolyVertex> Poly(std::initializer_list<std::pair<int, int>> pts)
{
    std::vector<GfxPolyVertex> v;
    for (auto& p : pts)
        v.push_back(V(p.first, p.second, p.first, p.second));
    return v;
}

// The 16 x 12 picture mirrored about its diagonal (cut to 16 x 12 again).
std::string Transposed(const std::string& pic)
{
    std::string t;
    for (int y = 0; y < 12; y++)
    {
        for (int x = 0; x < 16; x++)
            t += x < 12 ? pic[x * 17 + y] : '.';
        t += '\n';
    }
    return t;
}

// A parallelogram whose top and bottom edges lie on the lines y = c + x / 2:
// each line is one pixel per column, its row ceil(L + a / 2); every pixel of
// columns 2..9 lies inside the side edges, the bottom line is bounded by the
// bottom edge alone and the line above the top draws nothing.
const char* const kParallelogram = "................\n"
                                   "..1.............\n"
                                   "..111...........\n"
                                   "..11111.........\n"
                                   "..1111111.......\n"
                                   "...1111111......\n"
                                   ".....11111......\n"
                                   ".......111......\n"
                                   ".........1......\n"
                                   "................\n"
                                   "................\n"
                                   "................\n";

TEST_F(PerspLineTest, CoverageFollowsTheEdgeFunctionsAlongEachLine)
{
    struct Case
    {
        const char* what;
        int mode;
        double m;
        std::vector<GfxPolyVertex> pts;
        std::string picture;
    };
    const Case cases[] = {
        {"parallelogram on the lines", GFX_MODE_PERSP, 0.5, Poly({{2, 1}, {10, 5}, {10, 9}, {2, 5}}),
         kParallelogram},
        // Lines rising to the right. Line 4 holds only the top vertex (6, 1)
        // (its right part: 7a <= 5r + 37); on line 5 the left part tests
        // (3, 4) and (4, 3) against 7a + 5r >= 47 and drops them, the full
        // part is (5, 3) and the right part keeps (6, 2) but not (7, 2). The
        // bottom edge belongs to the left chain: its pixels (F = 0) are drawn.
        {"triangle, m < 0", GFX_MODE_PERSP, -0.5, Poly({{6, 1}, {11, 8}, {1, 8}}),
         "................\n"
         "......1.........\n"
         "......1.........\n"
         ".....111........\n"
         "....11111.......\n"
         "....11111.......\n"
         "...1111111......\n"
         "..111111111.....\n"
         ".1111111111.....\n"
         "................\n"
         "................\n"
         "................\n"},
        // Lines falling to the right: the bottom edge is on the right chain.
        // On row 8 a pixel is drawn where its line's right part reaches the
        // edge (F = 0, e.g. (3, 8) on line 6) but not where the line ends
        // at the edge's crossing (4, 8): every other pixel.
        {"triangle, m > 0", GFX_MODE_PERSP, 0.5, Poly({{6, 1}, {11, 8}, {1, 8}}),
         "................\n"
         "......1.........\n"
         "......1.........\n"
         ".....111........\n"
         "....11111.......\n"
         "....11111.......\n"
         "...1111111......\n"
         "..111111111.....\n"
         ".1.1.1.1.1......\n"
         "................\n"
         "................\n"
         "................\n"},
        // Lines x = c - y / 4. The last line is bounded by the edge from
        // (12, 3) to (10, 10) alone, whose end (12, 3) lies on it (F = 0).
        {"quad, columns", GFX_MODE_PERSP_COLS, -0.25, Poly({{3, 2}, {12, 3}, {10, 10}, {2, 9}}),
         "................\n"
         "................\n"
         "...1............\n"
         "...1111111111...\n"
         "...111111111....\n"
         "...111111111....\n"
         "...111111111....\n"
         "...11111111.....\n"
         "...11111111.....\n"
         "...11111111.....\n"
         "................\n"
         "................\n"},
        // The parallelogram with x and y exchanged (still clockwise): the
        // columns variant draws the transposed picture.
        {"parallelogram, columns", GFX_MODE_PERSP_COLS, 0.5, Poly({{1, 2}, {5, 2}, {9, 10}, {5, 10}}),
         Transposed(kParallelogram)},
    };
    for (const Case& c : cases)
    {
        Make(16, 12);
        Draw(c.mode, c.m, c.pts);
        EXPECT_EQ(Dump(), c.picture) << c.what;
    }
}

TEST_F(PerspLineTest, ClipRowsCutEachLine)
{
    // The clip bounds keep every line within the clip rectangle's rows.
    Clip(0, 2, 16, 6);
    Draw(GFX_MODE_PERSP, 0.5, Poly({{2, 1}, {10, 5}, {10, 9}, {2, 5}}));
    std::string expect = kParallelogram;
    for (int y = 0; y < 12; y++)
        if (y < 2 || y >= 6)
            expect.replace(y * 17, 16, 16, '.');
    EXPECT_EQ(Dump(), expect);
}

TEST_F(PerspLineTest, TexelsAreLinearAlongEachLine)
{
    // Texel (x, y) = 1 + x + 16 y (mod 256, never 0 here). On line L the
    // pixel at column a has v = L + a / 2 while its row is ceil(L + a / 2):
    // even columns read their own row, odd ones the row above.
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            tex_bits[y * 16 + x] = (u8)(1 + x + 16 * y);
    tex.flags = GFX_BMF_TRANSPARENT;
    tex_bits[3 * 16 + 4] = 0; // texel (4, 3): left alone by the transparent line
    pixels[3 * 16 + 4] = 77;
    Draw(GFX_MODE_PERSP + 1, 0.5, Poly({{2, 1}, {10, 5}, {10, 9}, {2, 5}}));
    int drawn = 0;
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 16; x++)
        {
            if (kParallelogram[y * 17 + x] == '.')
            {
                EXPECT_EQ(At(x, y), 0) << x << "," << y;
                continue;
            }
            int ty = x % 2 ? y - 1 : y;
            u8 want = x == 4 && y == 3 ? 77 : (u8)(1 + x + 16 * ty);
            EXPECT_EQ(At(x, y), want) << x << "," << y;
            drawn++;
        }
    EXPECT_EQ(drawn, 32);
}

TEST_F(PerspLineTest, LitLinesInterpolateBetweenTheChains)
{
    // Level k of the light table maps every texel to k. The left chain runs
    // from i 0 to 4 and the right one from 8 to 12 over four lines; each
    // chain starts at its top vertex on the line above the top line, so on
    // line L the left chain holds L + 1 and the right one L + 9, and a line
    // of eight pixels steps by one level: pixel a of line L shows L + a - 1.
    static u8 light[32 * 256];
    for (int k = 0; k < 32; k++)
        std::memset(light + k * 256, k, 256);
    GfxScreen screen = {};
    screen.light_table = light;
    GfxScreen* saved = gfx_screen;
    gfx_screen = &screen;
    struct Case
    {
        int mode;
        bool cols;
        std::vector<GfxPolyVertex> pts;
    };
    Case cases[] = {
        {GFX_MODE_PERSP_LIT,
         false,
         {V(2, 1, 0, 0, 0, 0), V(10, 5, 0, 0, 0, 8), V(10, 9, 0, 0, 0, 12), V(2, 5, 0, 0, 0, 4)}},
        {GFX_MODE_PERSP_COLS + 2,
         true,
         {V(1, 2, 0, 0, 0, 0), V(5, 2, 0, 0, 0, 4), V(9, 10, 0, 0, 0, 12), V(5, 10, 0, 0, 0, 8)}},
    };
    for (Case& c : cases)
    {
        Make(16, 12);
        Draw(c.mode, 0.5, c.pts);
        for (int r = 0; r < 12; r++)
            for (int a = 0; a < 16; a++)
            {
                if (kParallelogram[r * 17 + a] == '.')
                    continue;
                int line = r - (a + 1) / 2;
                int x = c.cols ? r : a, y = c.cols ? a : r;
                EXPECT_EQ(At(x, y), line + a - 1) << a << "," << r << (c.cols ? " columns" : " rows");
            }
    }
    gfx_screen = saved;
}

TEST_F(PerspLineTest, DepthDividesOncePerLine)
{
    // W(L) = (L x 2.0 + 16.0) >> 4 = 1 + L / 8 on the rows (m = 0) and
    // u = x / W: row 0 reads texel column a, row 8 (W = 2) column a / 2.
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            tex_bits[y * 16 + x] = (u8)(1 + x);
    Make(16, 12);
    GfxPerspPlane p = Plane(0, GFX_MODE_PERSP);
    p.c[7] = 2 << 16;
    auto pts = Poly({{0, 0}, {8, 0}, {8, 10}, {0, 10}});
    for (auto& q : pts)
        q.u = q.v = 0;
    std::vector<GfxPolyVertex*> v;
    for (auto& q : pts)
        v.push_back(&q);
    p.mapper(&tex, 4, v.data(), &p);
    for (int a = 0; a < 8; a++)
    {
        EXPECT_EQ(At(a, 0), 1 + a) << a;
        EXPECT_EQ(At(a, 8), 1 + a / 2) << a;
    }
    EXPECT_EQ(Count(), 80);
}

TEST_F(PerspLineTest, RefusedInputsDrawNothing)
{
    struct Case
    {
        const char* what;
        double m;
        std::vector<GfxPolyVertex> pts;
    };
    const Case cases[] = {
        {"slope above 1", 1.0 + 1.0 / 65536, Poly({{2, 1}, {10, 5}, {10, 9}, {2, 5}})},
        {"slope below -1", -1.0 - 1.0 / 65536, Poly({{2, 1}, {10, 5}, {10, 9}, {2, 5}})},
        {"one vertex", 0.5, Poly({{2, 1}})},
        {"one line high", 0.5, {V(2, 1), V(10, 5), V(6, 2.5)}}, // every L in (-1, 0]
    };
    for (const Case& c : cases)
    {
        Make(16, 12);
        Draw(GFX_MODE_PERSP, c.m, c.pts);
        EXPECT_EQ(Count(), 0) << c.what;
    }
    // A slope of exactly 1 is still drawn.
    Make(16, 12);
    Draw(GFX_MODE_PERSP, 1.0, Poly({{2, 1}, {10, 1}, {10, 9}, {2, 9}}));
    EXPECT_GT(Count(), 0);
}
