/*
 * Checks that drawing given in classic units lands on the right pixels when a screen mode scales
 * it. The fixture writes fonts and bitmaps to a resource file; a test then draws into an 8-bit
 * canvas and counts or compares its pixels. The outcome depends on shared globals, namely the
 * scale mode, the force bits and the current canvas, so these are set before the drawing call. The
 * last tests do without the resource file: two rasterise an installed TrueType font, and one holds
 * the flat stretch to a formula, pixel by pixel.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/res/res.h"
#include "source/tarvo/utils/korres.h"
#include "source/tarvo/utils/uiDraw.h"
#include "source/tarvo/utils/uiScale.h"
#include "tests/source/tarvo/utils/hudTestSupport.h"

namespace
{
using hudtest::Canvas;

// Fonts 603 (3 x 5 blocks), 607 (4 x 7), their substitutes 1840 (6 x 12)
// and 1842 (8 x 17), an odd font 700 (2 x 4) and bitmaps in resource 0x25.
class UiDraw : public GameResFiles
{
protected:
    void SetUp() override
    {
        GameResFiles::SetUp();
        resw::Writer w;
        // Solid blocks have no letter shapes or side gaps, so the size and pixel count of a text
        // follow from plain multiplication.
        w.Add(603, 3, hudtest::BlockFont(3, 5));
        w.Add(607, 3, hudtest::BlockFont(4, 7));
        w.Add(1840, 3, hudtest::BlockFont(6, 12));
        w.Add(1842, 3, hudtest::BlockFont(8, 17));
        w.Add(700, 3, hudtest::BlockFont(2, 4));
        // Item 0 is opaque, 4 x 3, all colour 9, with anchor (1, 2). Item 1 is transparent, 2 x 2,
        // and needs its explicit length of 4 because its pixels include zeros.
        w.AddCompound(0x25, 2,
                      {hudtest::AnchoredBitmap(4, 3, std::string(12, '\x09'), 1, 2, false),
                       hudtest::AnchoredBitmap(2, 2, std::string("\x05\x00\x00\x05", 4), 0, 0, true)});
        Write("hud.res", w);
        m_slot = ResOpenResFile("hud.res", RES_OPEN_READ, true, false);
        ASSERT_GE(m_slot, 0);
        // Modes are numbered from 1 in the order registered, so mode 2 is 640 x 400 (factors 2 x
        // 2) and mode 3 is 640 x 480 (2 x 2.4).
        hudtest::RegisterGameModes();
    }
    void TearDown() override
    {
        ui_scale_reset();
        GameResFiles::TearDown();
    }
    GfxFont* Font(int id) { return (GfxFont*)ResGetPtr((ResId)id); }
    int m_slot = -1;
};

TEST_F(UiDraw, GameFontsUseTheirHighResolutionFontsWhenScaled)
{
    struct Case
    {
        int font, mode, substitute;
    };
    const Case cases[] = {{603, 3, 1840}, {607, 3, 1842}, {603, 2, 1840}, {603, 0, 603}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "font " << c.font << " mode " << c.mode);
        // One canvas is drawn by the code under test, the other by hand with the expected font at
        // the expected pixel.
        Canvas got(160, 60), want(160, 60);
        ui_scale_mode = (u8)c.mode;
        ui_scale_force = UI_FORCE_DRAW; // mode 2 scales an off-screen canvas only when asked
        got.Select();
        got.c.font = Font(c.font);
        got.c.colour = 7;
        ui_draw_string("AB", 10, 5);
        EXPECT_EQ(got.c.font, Font(c.font)) << "the canvas keeps its own font";
        // Scaling is off for the reference picture, since its position is multiplied by the
        // factors here and must not be scaled twice.
        ui_scale_mode = 0;
        ui_scale_force = 0;
        want.Select();
        want.c.colour = 7;
        const int x = c.mode ? ui_scale_factors[0][0][c.mode] * 10 >> 16 : 10;
        // The factors are 16.16 fixed point: 5 * 0x26667 >> 16 = 12 in mode 3.
        const int y = c.mode ? (i32)(((i64)ui_scale_factors[1][0][c.mode] * 5) >> 16) : 5;
        // Goes straight to the canvas's string routine with the font as an argument, so no
        // substitution takes place.
        GFX_ENTRY(CANVAS_OP_STRING_CLIPPED, GfxStringFn)(Font(c.substitute), "AB", x, y);
        EXPECT_EQ(got.pixels, want.pixels);
    }
}

// A text's size is the size of what draws it, in the units drawing takes:
// a game font's substitute measured in pixels and brought back to classic
// units (rounded up), any other font as it is.
TEST_F(UiDraw, StringSizeIsTheDrawnFontsInDrawingUnits)
{
    struct Case
    {
        int font, mode, w, h;
    };
    // Rounding up matters twice. 0x26667 is slightly more than 2.4, so 12 pixels come to just
    // under 5 units and cutting would give 4; 17 / 2.4 = 7.08 must become 8 for the box to hold
    // the glyphs.
    const Case cases[] = {
        {603, 3, 6, 5}, // 1840: 12 x 12 pixels; 12 / 2.4 rounds up to 5
        {607, 3, 8, 8}, // 1842: 16 x 17 pixels
        {603, 2, 6, 6}, // 2 x 2
        {603, 0, 6, 5}, // unscaled: 603 itself
        {700, 3, 4, 4}, // stretched: its own size
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "font " << c.font << " mode " << c.mode);
        Canvas got(160, 60);
        ui_scale_mode = (u8)c.mode;
        ui_scale_force = UI_FORCE_DRAW;
        got.Select();
        got.c.font = Font(c.font);
        i32 w = -1, h = -1;
        ui_string_size("AB", &w, &h);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        // The drawn text ends inside the measured box.
        got.c.colour = 7;
        ui_draw_string("AB", 10, 5);
        const i32 right = c.mode ? ui_scale_x(10 + w) : 10 + w;
        // Together the two counts pin the width: nothing is drawn at or past the right edge, and
        // something is drawn in the last column before it.
        EXPECT_EQ(hudtest::CountColour(got, 7, right, 0, 160, 60), 0);
        EXPECT_GT(hudtest::CountColour(got, 7, right - 1, 0, right, 60), 0) << "up to its edge";
        ui_scale_force = 0;
    }
    ui_scale_mode = 0;
    i32 w = -1, h = -1;
    ui_string_size("", &w, &h);
    EXPECT_EQ(w + h, 0);
}

TEST_F(UiDraw, OtherFontsAreStretchedByTheModeFactors)
{
    Canvas got(100, 60);
    // Mode 3 scales this off-screen canvas without a force bit, unlike mode 2.
    ui_scale_mode = 3;
    got.Select();
    got.c.font = Font(700);
    got.c.colour = 3;
    ui_draw_string("AB", 0, 0);
    // 4 x 4 units stretched by 2 x 2.4: 8 x 9 pixels.
    i32 w = 0, h = 0;
    font_string_size(Font(700), "AB", &w, &h);
    // The factor is applied to the whole height and then cut: 4 * 0x26667 >> 16 = 9, so 8 * 9 = 72
    // pixels.
    EXPECT_EQ(hudtest::CountColour(got, 3, 0, 0, 100, 60), (w * 2) * (h * 0x26667 >> 16));
}

TEST_F(UiDraw, ModeZeroIgnoresTheForceBits)
{
    Canvas got(40, 40);
    ui_scale_mode = 0;
    ui_scale_force = UI_FORCE_ALL;
    got.Select();
    got.c.colour = 4;
    ui_fill_rect(2, 2, 6, 6);
    // The right and bottom edges are exclusive, so 2 to 6 is 4 x 4 = 16 pixels, unscaled.
    EXPECT_EQ(hudtest::CountColour(got, 4, 0, 0, 40, 40), 16);
}

TEST_F(UiDraw, RectanglesLinesAndClipAreScaled)
{
    Canvas got(100, 100);
    ui_scale_mode = 3;
    got.Select();
    got.c.colour = 4;
    // Edges are scaled, not sizes: x from 2 to 8 becomes 4 to 16, and y from 7 to 24 becomes 16
    // (16.8 cut) to 57 (57.6 cut). The last pixels drawn are therefore column 15 and row 56.
    ui_fill_rect(2, 7, 8, 24); // the slot button of the MFD strip
    EXPECT_EQ(got.At(4, 16), 4);
    EXPECT_EQ(got.At(3, 16), 0);
    EXPECT_EQ(got.At(15, 56), 4);
    EXPECT_EQ(got.At(15, 57), 0);
    EXPECT_EQ(got.At(16, 56), 0);
    EXPECT_EQ(got.At(15, 16), 4);
    EXPECT_EQ(got.At(15, 15), 0);

    // The scaled rectangle is limited to the canvas: left -10 becomes 0 and right 800 becomes 100,
    // while top 2.4 is cut to 2 and bottom is 24.
    ui_set_clip_rect(-5, 1, 400, 10);
    EXPECT_EQ(got.c.clip_left, 0);
    EXPECT_EQ(got.c.clip_top, gfx_int_fix(2));
    EXPECT_EQ(got.c.clip_right, gfx_int_fix(100));
    EXPECT_EQ(got.c.clip_bottom, gfx_int_fix(24));

    // A fresh canvas, because the clip just set on the other one ends at row 24, where this line
    // is drawn.
    Canvas line(100, 100);
    line.Select();
    line.c.colour = 6;
    // Runs from x 1 to 20 at y 10. Unlike a rectangle's edge the right end is inclusive: pixel 40
    // is drawn and 41 is not.
    ui_draw_hline(1, 10, 20);
    EXPECT_EQ(line.At(2, 24), 6);
    EXPECT_EQ(line.At(40, 24), 6);
    EXPECT_EQ(line.At(41, 24), 0);
}

TEST_F(UiDraw, OutlinedTextHasItsOutlineAround)
{
    Canvas got(40, 20);
    ui_scale_mode = 0;
    got.Select();
    got.c.font = Font(603);
    got.c.colour = 2;
    ui_draw_string_outlined("A", 5, 5, 1);
    // The 3 x 5 glyph in colour 2, its one-pixel ring in colour 1.
    EXPECT_EQ(hudtest::CountColour(got, 2, 5, 5, 8, 10), 15);
    // The ring includes its corners: the glyph's box grown by one pixel on each side is 5 x 7,
    // less the 15 glyph pixels, which leaves 20.
    EXPECT_EQ(hudtest::CountColour(got, 1, 0, 0, 40, 20), 5 * 7 - 15);
    // The outline is drawn in another colour, and the canvas must get its own back.
    EXPECT_EQ(got.c.colour, 2);
}

TEST_F(UiDraw, ResourceBitmapsLoadIntoCallerBuffersOnlyWhenTheyFit)
{
    GfxBitmap bm;
    u8 small[8];
    bm.bits = small;
    UiCursorRecord cursor;
    // The bitmap needs 4 * 3 = 12 bytes and the buffer has 8; the call must refuse before it
    // touches the caller's bitmap.
    EXPECT_EQ(load_res_bitmap(&cursor, &bm, RES_REF(0x25, 0), false, sizeof small), KORRES_TOO_SMALL);
    EXPECT_EQ(bm.bits, small) << "nothing changes";

    u8 big[12];
    bm.bits = big;
    ASSERT_EQ(load_res_bitmap(&cursor, &bm, RES_REF(0x25, 0), false, sizeof big), KORRES_OK);
    EXPECT_EQ(bm.w, 4);
    EXPECT_EQ(big[11], 9);
    // The hot spot packs x into the low 16 bits and y into the high 16: the anchor (1, 2).
    EXPECT_EQ(cursor.base.hotspot, 1u | (2u << 16));
    EXPECT_EQ(cursor.width, 4);

    // With the flag true the loader provides the pixel memory itself and the size of 0 does not
    // matter. The caller then owns the pixels and gives them back with free_res_bitmap_pixels.
    ASSERT_EQ(load_res_bitmap(&cursor, &bm, RES_REF(0x25, 1), true, 0), KORRES_OK);
    EXPECT_NE(bm.bits, big);
    EXPECT_EQ(bm.bits[3], 5);
    free_res_bitmap_pixels(&bm);
}

TEST_F(UiDraw, ScaledResourceBitmapAndItsHotSpot)
{
    ui_scale_mode = 3;
    GfxBitmap bm;
    UiCursorRecord cursor;
    ASSERT_EQ(load_res_bitmap_scaled(&cursor, &bm, RES_REF(0x25, 0), true, 0), KORRES_OK);
    EXPECT_EQ(bm.w, 8);
    EXPECT_EQ(bm.h, 7); // 3 x 2.4
    // Item 0 is stored opaque, yet its scaled copy comes out marked transparent.
    EXPECT_EQ(bm.flags & GFX_BMF_TRANSPARENT, GFX_BMF_TRANSPARENT);
    // Anchor (1, 2): the middle of the scaled pixel.
    EXPECT_EQ(cursor.base.hotspot & 0xFFFF, (2u + 4u) / 2);
    // Row 2 of the source covers scaled rows 4 up to 7, so the middle is (4 + 7) / 2 = 5.
    EXPECT_EQ(cursor.base.hotspot >> 16, (u32)((0x26667 * 2 >> 16) + (0x26667 * 3 >> 16)) / 2);
    for (int i = 0; i < 8 * 7; ++i)
        ASSERT_EQ(bm.bits[i], 9) << i;
    free_res_bitmap_pixels(&bm);
    EXPECT_EQ(ui_scale_force, 0) << "the force bits come back";

    u8 tiny[4];
    // The size check is against the scaled picture, 8 * 7 = 56 bytes, not the 12 of the source.
    bm.bits = tiny;
    EXPECT_EQ(load_res_bitmap_scaled(&cursor, &bm, RES_REF(0x25, 0), false, sizeof tiny), KORRES_TOO_SMALL);
}

TEST_F(UiDraw, ResourceBitmapDrawsScaleButRawDrawsDoNot)
{
    ui_scale_mode = 3;
    Canvas got(40, 40);
    got.Select();
    ui_draw_res_bitmap(RES_REF(0x25, 0), 1, 1);
    EXPECT_EQ(hudtest::CountColour(got, 9, 0, 0, 40, 40), 8 * 7);
    Canvas raw(40, 40);
    raw.Select();
    ui_draw_res_bitmap_raw(RES_REF(0x25, 0), 1, 1);
    EXPECT_EQ(hudtest::CountColour(raw, 9, 0, 0, 40, 40), 12);
    // Mode 3 on the 640 x 480 row is 1:1.
    Canvas hires(40, 40);
    hires.Select();
    ui_draw_res_bitmap_hires(RES_REF(0x25, 0), 3, 3);
    // The hires call takes its position in pixels of the 640 x 480 screen, so (3, 3) stays (3, 3)
    // in mode 3.
    EXPECT_EQ(hires.At(3, 3), 9);
    EXPECT_EQ(hudtest::CountColour(hires, 9, 0, 0, 40, 40), 12);
    // The size queries give the stored size, whatever the mode.
    EXPECT_EQ(res_bitmap_width(RES_REF(0x25, 0)), 4);
    EXPECT_EQ(res_bitmap_height(RES_REF(0x25, 0)), 3);
}
} // namespace

#include <fstream>
#include <sstream>

#include "tools/reswriter/rasterFont.h"

namespace
{
// Fonts rasterised from the Debian font: the substitution draws real
// letters in the high-resolution font, pixel for pixel.
TEST(UiDrawRaster, HighResolutionFontFromTheDebianFont)
{
    std::ifstream in("/usr/share/fonts/truetype/freefont/FreeSans.ttf", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // A machine without the font fails here with a hint instead of skipping the test.
    ASSERT_FALSE(bytes.str().empty()) << "fonts-freefont-ttf is installed by scripts/install-deps.sh";
    std::vector<uint8_t> small, large;
    std::string error;
    ASSERT_TRUE(reswriter::RasterFont(bytes.str(), 7, 32, 126, small, error)) << error;
    ASSERT_TRUE(reswriter::RasterFont(bytes.str(), 16, 32, 126, large, error)) << error;
    EXPECT_FALSE(reswriter::RasterFont("not a font", 16, 32, 126, large, error));
    // The failed call above was given the same output vector, so the font is built again before it
    // is used.
    ASSERT_TRUE(reswriter::RasterFont(bytes.str(), 16, 32, 126, large, error));
    // An O has a hole: its middle pixel is not drawn, its left edge is.
    Canvas o(40, 40);
    o.Select();
    o.c.colour = 5;
    // The rasterised bytes are used as a font in place, so the vector must stay alive and
    // unchanged while text is drawn or measured.
    GFX_ENTRY(CANVAS_OP_STRING_CLIPPED, GfxStringFn)((GfxFont*)large.data(), "O", 0, 0);
    i32 w = 0, h = 0;
    font_string_size((GfxFont*)large.data(), "O", &w, &h);
    // Counts the rows with ink in column 1 or 2, as the curve of the O may begin in either.
    int left = 0;
    for (int y = 0; y < h; ++y)
        left += o.At(1, y) == 5 || o.At(2, y) == 5;
    EXPECT_GT(left, 3);
    EXPECT_GT(hudtest::CountColour(o, 5, 0, 0, w, h), 10);
    EXPECT_LT(hudtest::CountColour(o, 5, 0, 0, w, h), w * h / 2) << "not a block";
}

// A title picture: the letters in the middle of a transparent picture, the
// shadow only down and right of them; a text wider than the picture fails.
TEST(UiDrawRaster, TextPictureCentredWithItsShadow)
{
    std::ifstream in("/usr/share/fonts/truetype/freefont/FreeSansBold.ttf", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    ASSERT_FALSE(bytes.str().empty()) << "fonts-freefont-ttf is installed by scripts/install-deps.sh";
    std::string pixels, error;
    const int w = 200, h = 80;
    ASSERT_TRUE(reswriter::RasterText(bytes.str(), 40, "HI", w, h, 2, 87, pixels, error)) << error;
    ASSERT_EQ(pixels.size(), (size_t)(w * h));
    // The bounds start inside out, so the first coloured pixel sets both ends of each range.
    int x0 = w, x1 = -1, y0 = h, y1 = -1, ink = 0, shadow = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const unsigned char p = (unsigned char)pixels[(size_t)(y * w + x)];
            if (p == 0)
                continue;
            ASSERT_TRUE(p == 2 || p == 87) << "colour " << (int)p;
            (p == 2 ? ink : shadow)++;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
            if (p == 87)
                EXPECT_TRUE(x >= 2 && y >= 2) << "a shadow pixel up or left of every letter";
        }
    EXPECT_GT(ink, 100);
    EXPECT_GT(shadow, 10);
    // Compares the left margin with the right one, shadow included. A difference of 1 is allowed
    // because an odd remainder cannot be split evenly.
    EXPECT_LE(std::abs(x0 - (w - 1 - x1)), 1) << "centred across";
    EXPECT_LE(std::abs(y0 - (h - 1 - y1)), 1) << "centred down";
    EXPECT_FALSE(reswriter::RasterText(bytes.str(), 40, "A TEXT FAR TOO WIDE", w, h, 2, 87, pixels, error));
}
} // namespace

// The flat stretch against its nearest-pixel rule, clipped: doubled widths
// from even and odd clip offsets and odd spans, and a width that is not a
// multiple of the source's.
TEST(UiStretch, FlatStretchPicksTheNearestLowerSourcePixel)
{
    struct Case
    {
        int w, h, x, y, clipLeft, clipRight;
    };
    // The source is 7 x 5. With x 3, a clip at 6 or 4 starts 3 or 1 pixels into the doubled
    // picture, in the second half of a source pixel; the negative x values are cut by the canvas
    // edge instead. Width 19 has no whole factor, and 7 x 5 is drawn at its own size.
    const Case cases[] = {{14, 10, 3, 2, 0, 40}, {14, 10, 3, 2, 6, 40},  {14, 10, 3, 2, 4, 16},
                          {14, 10, 3, 2, 0, 16}, {14, 10, -3, 2, 0, 40}, {14, 10, -4, 2, 0, 40},
                          {19, 6, 2, 1, 5, 30},  {7, 5, 0, 0, 0, 40}};
    std::vector<u8> art(7 * 5);
    // Values 1 to 35 are all different and none is 0, so a wrong source pixel shows and 0 can only
    // mean "not drawn".
    for (size_t i = 0; i < art.size(); ++i)
        art[i] = (u8)(1 + i);
    GfxBitmap bm;
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "w " << k.w << " x " << k.x << " clip " << k.clipLeft << ".." << k.clipRight);
        bitmap_init(&bm, art.data(), GFX_BMT_FLAT8, 0, 7, 5);
        Canvas got(40, 20);
        got.Select();
        // The clip fields hold fixed-point numbers, hence the conversion.
        got.c.clip_left = gfx_int_fix(k.clipLeft);
        got.c.clip_right = gfx_int_fix(k.clipRight);
        ASSERT_TRUE(ui_stretch_flat8(&bm, k.x, k.y, k.w, k.h));
        for (int j = 0; j < 20; ++j)
            for (int i = 0; i < 40; ++i)
            {
                const bool in = i >= std::max(k.x, k.clipLeft) && i < std::min(k.x + k.w, k.clipRight) &&
                                j >= k.y && j < k.y + k.h;
                // The row is divided before it is multiplied by the source width of 7, so the
                // order of the factors matters. For the 19 x 6 case, 8 across and 5 down gives
                // column 8 * 7 / 19 = 2 and row 5 * 5 / 6 = 4: art[30], value 31.
                const u8 want = in ? art[(size_t)((j - k.y) * 5 / k.h * 7 + (i - k.x) * 7 / k.w)] : 0;
                ASSERT_EQ(got.At(i, j), want) << i << "," << j;
            }
    }
}
