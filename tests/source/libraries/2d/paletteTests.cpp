// Palette hand-off to the renderer (through a recording double), packed
// colours, blend, tint and mix tables, and the blended doubling draws.
#include <gtest/gtest.h>

#include <vector>

#include "gfxTestSupport.h"
#include "source/libraries/2d/gfxcolour.h"

namespace
{
// Runs palette changes against a renderer double that records what it receives, and checks the
// packed colours and the blend, tint and mix tables derived from the palette. Data flows one way:
// palette entries first, then the inverse table, then the tables that look colours up in it, so a
// changed palette needs the later steps repeated. All of these are globals, and each test
// therefore holds a PaletteGuard that puts the palette back on exit.
class RecordingPalette : public gfxRendererPalette
{
public:
    void Set(int start, int count, const u8* rgb) override
    {
        // The bytes are copied, so a recorded call stays valid after the caller's buffer is gone.
        calls.push_back({start, count, std::vector<u8>(rgb, rgb + 3 * count)});
    }
    void Get(int start, int count, u8* rgb) override
    {
        for (int i = 0; i < 3 * count; i++)
            rgb[i] = (u8)(start + i);
    }
    struct Call
    {
        int start, count;
        std::vector<u8> rgb;
    };
    std::vector<Call> calls;
};

struct PaletteGuard
{
    u8 saved[768];
    PaletteGuard() { std::memcpy(saved, gfx_palette, 768); }
    ~PaletteGuard()
    {
        // This must come before the palette is restored. A recorder declared after the guard is
        // already destroyed by now, and palette_set_entries would hand the colours to it.
        gfx_renderer_palette = nullptr;
        palette_set_entries(0, 256, saved);
        gfx_build_inverse_table();
        // With a table present, blend_build_table releases it, so no blend table made from the
        // test palette is left behind.
        if (gfx_blend_table)
            blend_build_table();
    }
};
} // namespace

TEST(GfxPalette, SetEntriesPacksAndHandsOver)
{
    gfx_tables_init();
    PaletteGuard guard;
    RecordingPalette rec;
    gfx_renderer_palette = &rec;
    gfx_device_table = gfx_default_device.slots;
    const u8 orange[3] = {255, 128, 0};
    palette_set_entries(10, 1, orange);
    // Green sits at bit 13 and red at bit 2. Blue is 0 here, so its position is not checked.
    EXPECT_EQ(gfx_packed_colours[10], (128u << 13) | (255u << 2));
    EXPECT_EQ(gfx_default_device.packed_colours, gfx_packed_colours);
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].start, 10);
    EXPECT_EQ(rec.calls[0].count, 1);
    EXPECT_EQ(rec.calls[0].rgb, std::vector<u8>({255, 128, 0}));

    u8 back[6];
    // The double fills bytes counting up from start: two entries from 4 give 4 to 9.
    gfx_fn<GfxPaletteFn>(gfx_device_table[GFX_DEV_GET_PALETTE])(4, 2, back);
    EXPECT_EQ(back[0], 4);
    EXPECT_EQ(back[5], 9);
}

TEST(GfxPalette, BlendTableRules)
{
    gfx_tables_init();
    PaletteGuard guard;
    gfxtest::load_test_palette();
    const u8 black[3] = {0, 0, 0};
    // Entry 3 becomes a second black beside index 0, which shows that blending with black keeps
    // the black's own index, in either order.
    palette_set_entries(3, 1, black);
    gfx_build_inverse_table();
    if (gfx_blend_table)
        blend_build_table(); // a second call releases
    ASSERT_TRUE(blend_build_table());
    const u8* t = gfx_blend_table;
    EXPECT_EQ(t[0 * 256 + 7], 0);
    EXPECT_EQ(t[7 * 256 + 0], 0);
    EXPECT_EQ(t[7 * 256 + 7], 7);
    EXPECT_EQ(t[3 * 256 + 40], 3);
    EXPECT_EQ(t[40 * 256 + 3], 3);
    // Otherwise the index nearest the average of the two colours.
    const u8* a = gfx_palette + 3 * 40;
    const u8* b = gfx_palette + 3 * 80;
    // The shift by 4 halves the sum and drops 8 bits to 5: red 40 and 80 give 120 >> 4 = 7.
    EXPECT_EQ(t[40 * 256 + 80], gfx_inverse5((a[0] + b[0]) >> 4, (a[1] + b[1]) >> 4, (a[2] + b[2]) >> 4));
    EXPECT_FALSE(blend_build_table());
    EXPECT_EQ(gfx_blend_table, nullptr);
}

TEST(GfxPalette, TintWithZeroWeightsReproducesThePalette)
{
    gfx_tables_init();
    PaletteGuard guard;
    gfxtest::load_test_palette();
    u8 table[256];
    palette_build_tint_table(table, 0, 0, gfx_pack_colour(255, 0, 0));
    for (int i = 0; i < 256; i++)
    {
        const u8* p = gfx_palette + 3 * i;
        EXPECT_EQ(table[i], gfx_inverse8(p[0], p[1], p[2])) << i;
    }
    // Full weight of the colour: every entry becomes the colour itself.
    palette_build_tint_table(table, 0x10000, 0, gfx_pack_colour(200, 55, 0));
    EXPECT_EQ(table[17], gfx_inverse8(200, 55, 0));
    palette_build_mix_table(table, gfx_pack_colour(255, 255, 255));
    const u8* p = gfx_palette + 3 * 100;
    // The mix works in 15-bit fractions with a 5-bit result. Entry 100 has red 100, so (910350 +
    // 51100) >> 15 = 29.
    EXPECT_EQ(table[100], gfx_inverse5((3570 * 255 + 511 * p[0]) >> 15, (896 * 255 + 320 * p[1]) >> 15,
                                       (896 * 255 + 320 * p[2]) >> 15));
}

TEST(GfxPalette, BlendedDoubling)
{
    gfx_tables_init();
    PaletteGuard guard;
    gfxtest::load_test_palette();
    // Built only when absent, since calling it with a table present would release that table.
    if (!gfx_blend_table)
    {
        ASSERT_TRUE(blend_build_table());
    }
    const u8* t = gfx_blend_table;
    u8 src[2 * 3] = {10, 20, 30, 40, 50, 60};
    GfxBitmap bm;
    bitmap_init(&bm, src, GFX_BMT_FLAT8, 0, 3, 2);
    u8 out[4 * 6] = {};
    GfxBlendDest d = {out, 6};
    bitmap_double_blend(&bm, &d);
    EXPECT_EQ(out[0], 10);
    // Between two pixels the right one selects the table row and the left one the column.
    EXPECT_EQ(out[1], t[20 * 256 + 10]);
    EXPECT_EQ(out[4], 30);
    EXPECT_EQ(out[5], 30);               // the last pixel twice
    EXPECT_EQ(out[12], 40);              // row 2 = source row 1
    EXPECT_EQ(out[6], t[40 * 256 + 10]); // odd row: below over above
    // The last source row has nothing below it to blend with, so it is repeated.
    EXPECT_EQ(std::vector<u8>(out + 18, out + 24), std::vector<u8>(out + 12, out + 18));

    gfxtest::CanvasTest* none = nullptr;
    (void)none;
    std::vector<u8> pix(6 * 4, 0);
    GfxCanvas c;
    canvas_init(&c, pix.data(), GFX_BMT_FLAT8, 6, 6, 4);
    canvas_select(&c);
    // On the 6-pixel-wide canvas, indices 0, 6 and 12 start rows 0 to 2: source row 0, the blend,
    // then source row 1.
    EXPECT_EQ(GFX_ENTRY(CANVAS_OP_VDOUBLE_BLEND_BITMAP + 4, GfxBitmapOnlyFn)(&bm), 1);
    EXPECT_EQ(pix[0], 10);
    EXPECT_EQ(pix[6], t[40 * 256 + 10]);
    EXPECT_EQ(pix[12], 40);
}
