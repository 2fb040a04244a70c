// Palette copy, packed colours, blend, tint and mix tables, and the blended
// doubling draws.
#include <cstring>

#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxcolour.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/tw/twalloc.h"

// Holds the 256-colour palette and the lookup tables derived from it, and doubles bitmaps with
// blended in-between pixels. The tables are snapshots: palette_set_entries changes the colours and
// their packed forms but leaves the inverse, blend, tint and mix tables as they were, so a palette
// change has to come before building them. The doubling draws work on palette indices alone,
// taking each in-between pixel from the blend table.
u8 gfx_palette[768];
u32 gfx_packed_colours[256];
u8* gfx_inverse_table = nullptr;
u8* gfx_blend_table = nullptr;
u8* gfx_translucency_tables[256];
u8* gfx_colour_rows = nullptr;
gfxRendererPalette* gfx_renderer_palette = nullptr;

// True only while gfx_inverse_table was allocated here; a table supplied from elsewhere is filled
// in place and not freed by gfx_free_colour_tables.
static bool gfx_inverse_owned = false;

void palette_set_entries(i32 start, i32 count, const u8* rgb)
{
    // The range may end exactly at 256: start 250 with 6 entries is accepted, with 7 the palette
    // stays untouched.
    if (start < 0 || count <= 0 || start + count > 256)
        return;
    std::memcpy(gfx_palette + 3 * start, rgb, 3 * (size_t)count);
    u32* packed = gfx_default_device.packed_colours;
    for (i32 i = start; i < start + count; i++)
    {
        const u8* p = gfx_palette + 3 * i;
        packed[i] = gfx_pack_colour(p[0], p[1], p[2]);
    }
    gfx_tables_init();
    GfxFunc* device = gfx_device_table ? gfx_device_table : gfx_default_device.slots;
    gfx_fn<GfxPaletteFn>(device[GFX_DEV_SET_PALETTE])(start, count, gfx_palette + 3 * start);
}

// Tries all 256 palette entries for each of the 32768 colours and keeps the one at the least
// squared distance.
void gfx_build_inverse_table()
{
    if (!gfx_inverse_table)
    {
        gfx_inverse_table = (u8*)tw_malloc(32768, "source/libraries/2d/blend", __LINE__);
        gfx_inverse_owned = true;
    }
    for (i32 c = 0; c < 32768; c++)
    {
        // Red is in bits 0-4, green in 5-9, blue in 10-14. The | 4 picks the middle of each 8-wide
        // cell: red 1 covers 8 to 15 and is compared as 12.
        i32 r = ((c & 31) << 3) | 4, g = (((c >> 5) & 31) << 3) | 4, b = (((c >> 10) & 31) << 3) | 4;
        i32 best = 0, best_d = 0x7FFFFFFF;
        for (i32 i = 0; i < 256; i++)
        {
            const u8* p = gfx_palette + 3 * i;
            i32 dr = p[0] - r, dg = p[1] - g, db = p[2] - b;
            i32 d = dr * dr + dg * dg + db * db;
            // The strict comparison gives ties to the lowest index.
            if (d < best_d)
            {
                best_d = d;
                best = i;
            }
        }
        gfx_inverse_table[c] = (u8)best;
    }
}

void gfx_free_colour_tables()
{
    if (gfx_inverse_owned)
        tw_free(gfx_inverse_table, "source/libraries/2d/blend", __LINE__);
    gfx_inverse_table = nullptr;
    gfx_inverse_owned = false;
    if (gfx_blend_table)
        tw_free(gfx_blend_table, "source/libraries/2d/blend", __LINE__);
    gfx_blend_table = nullptr;
}

// Works as a switch: with a table present it frees it and returns false, otherwise it builds one
// and returns true. Rebuilding after a palette change therefore takes two calls.
bool blend_build_table()
{
    if (gfx_blend_table)
    {
        tw_free(gfx_blend_table, "source/libraries/2d/blend", __LINE__);
        gfx_blend_table = nullptr;
        return false;
    }
    u8* t = (u8*)tw_malloc(65536, "source/libraries/2d/blend", __LINE__);
    for (i32 a = 0; a < 256; a++)
    {
        const u8* pa = gfx_palette + 3 * a;
        bool a_black = pa[0] + pa[1] + pa[2] == 0;
        for (i32 b = 0; b < 256; b++)
        {
            const u8* pb = gfx_palette + 3 * b;
            u8 v;
            // Index 0 and black entries are kept instead of averaged, so transparent and black
            // areas do not bleed into their neighbours. Other pairs are averaged to five bits: 255
            // and 255 give 510 >> 4 = 31.
            if (a == 0 || a == b || a_black)
                v = (u8)a;
            else if (b == 0 || pb[0] + pb[1] + pb[2] == 0)
                v = (u8)b;
            else
                v = gfx_inverse5((pa[0] + pb[0]) >> 4, (pa[1] + pb[1]) >> 4, (pa[2] + pb[2]) >> 4);
            t[a * 256 + b] = v;
        }
    }
    gfx_blend_table = t;
    return true;
}

// The 8-bit channels of a packed colour.
static void unpack(u32 packed, i64 c[3])
{
    c[0] = (packed >> 2) & 0x1FF;
    c[1] = (packed >> 13) & 0x1FF;
    c[2] = (packed >> 24) & 0xFF;
}

u8* palette_build_tint_table(u8* table, i32 a, i32 b, u32 packed)
{
    i64 C[3];
    unpack(packed, C);
    // The weights are 16.16 fractions that add up to 65536: a for the flat colour, bb for the
    // palette colour filtered by it, d for the plain palette colour. With a = b = 32768, bb and d
    // are both 16384.
    i64 bb = ((i64)(65536 - a) * b) >> 16;
    i64 d = 65536 - bb - a;
    for (i32 i = 0; i < 256; i++)
    {
        u32 ch[3];
        for (int x = 0; x < 3; x++)
        {
            i64 P = gfx_palette[3 * i + x];
            i64 k = d + ((C[x] * bb) >> 8);
            i64 v = (((C[x] << 14) * a) >> 16) + (((P << 14) * k) >> 16);
            ch[x] = (u32)((v >> 17) & 31);
        }
        table[i] = gfx_inverse5(ch[0], ch[1], ch[2]);
    }
    return table;
}

u8* palette_build_mix_table(u8* table, u32 packed)
{
    i64 C[3];
    unpack(packed, C);
    for (i32 i = 0; i < 256; i++)
    {
        const u8* P = gfx_palette + 3 * i;
        u32 r = (u32)((3570 * C[0] + 511 * P[0]) >> 15);
        u32 g = (u32)((896 * C[1] + 320 * P[1]) >> 15);
        u32 b = (u32)((896 * C[2] + 320 * P[2]) >> 15);
        table[i] = gfx_inverse5(r, g, b);
    }
    return table;
}

// Writes 2 * w pixels; the last source pixel has no right neighbour and is repeated. A B C becomes
// A, AB, B, BC, C, C.
static void hdouble_row(const u8* src, i32 w, u8* dst)
{
    for (i32 j = 0; j + 1 < w; j++)
    {
        dst[2 * j] = src[j];
        dst[2 * j + 1] = gfx_blend_table[src[j + 1] * 256 + src[j]];
    }
    if (w > 0)
        dst[2 * w - 2] = dst[2 * w - 1] = src[w - 1];
}

int bitmap_hdouble_blend(GfxBitmap* bm, GfxBlendDest* dest)
{
    if (!gfx_blend_table)
        return 0;
    for (i32 y = 0; y < bm->h; y++)
        hdouble_row(bm->bits + y * bm->row, bm->w, dest->bits + y * dest->row);
    return 0;
}

// Fills the even rows first, because the odd rows are blended from the even ones above and below.
// The last odd row repeats the row above it, so dest needs 2 * h rows of 2 * w pixels.
int bitmap_double_blend(GfxBitmap* bm, GfxBlendDest* dest)
{
    if (!gfx_blend_table || bm->h < 2)
        return 0;
    i32 w2 = 2 * bm->w;
    i32 row2 = 2 * dest->row;
    for (i32 y = 0; y < bm->h; y++)
        hdouble_row(bm->bits + y * bm->row, bm->w, dest->bits + y * row2);
    for (i32 k = 0; k + 1 < bm->h; k++)
    {
        const u8* above = dest->bits + k * row2;
        const u8* below = above + row2;
        u8* mid = dest->bits + (2 * k + 1) * dest->row;
        for (i32 x = 0; x < w2; x++)
            mid[x] = gfx_blend_table[below[x] * 256 + above[x]];
    }
    std::memcpy(dest->bits + (2 * bm->h - 1) * dest->row, dest->bits + (2 * bm->h - 2) * dest->row,
                (size_t)w2);
    return 0;
}

// Draws at the canvas origin without clipping. With a blend table, h rows become 2 * h - 1: three
// source rows fill rows 0 to 4.
int bitmap_vdouble_blend(GfxBitmap* bm)
{
    GfxBitmap* c = &gfx_cur_canvas->bm;
    if (bm->h < 1)
        return bm->h - 1;
    std::memcpy(c->bits, bm->bits, (size_t)bm->w);
    if (!gfx_blend_table)
        return bm->h - 1;
    for (i32 i = 0; i + 1 < bm->h; i++)
    {
        const u8* a = bm->bits + i * bm->row;
        const u8* b = a + bm->row;
        u8* mid = c->bits + (2 * i + 1) * c->row;
        for (i32 x = 0; x < bm->w; x++)
            mid[x] = gfx_blend_table[b[x] * 256 + a[x]];
        std::memcpy(c->bits + (2 * i + 2) * c->row, b, (size_t)bm->w);
    }
    return bm->h - 1;
}
