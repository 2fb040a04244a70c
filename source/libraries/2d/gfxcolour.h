// Palette and colour tables of the 2D library: the palette copy, packed
// colours for fast mixing, the inverse colour table (15-bit colour to the
// nearest index), the blend table, translucency tables and tint rows, and
// the hand-off of palette changes to the game renderer.
//
// Usage: palette_set_entries(0, 256, rgb);  // also reaches the renderer
//        gfx_build_inverse_table();        // done by the game's palette start-up
//        blend_build_table();
#pragma once
#include "zulEngine/source/common/ztypes.h"

struct GfxBitmap;
struct GfxBlendDest;

extern u8 gfx_palette[768];
extern u32 gfx_packed_colours[256];
extern u8* gfx_inverse_table; // 32,768 bytes, or null
extern u8* gfx_blend_table;   // 65,536 bytes, or null
extern u8* gfx_translucency_tables[256];
extern u8* gfx_colour_rows; // 16 x 256 bytes, or null

inline u32 gfx_pack_colour(u32 r, u32 g, u32 b)
{
    return (b << 24) | (g << 13) | (r << 2);
}
inline u8 gfx_inverse5(u32 r5, u32 g5, u32 b5)
{
    return gfx_inverse_table[((b5 & 31) << 10) | ((g5 & 31) << 5) | (r5 & 31)];
}
inline u8 gfx_inverse8(u32 r, u32 g, u32 b)
{
    return gfx_inverse5(r >> 3, g >> 3, b >> 3);
}

// The game renderer's palette as the default device sees it. Until the
// renderer installs itself in gfx_renderer_palette, palette changes stop
// at the library's own copy.
class gfxRendererPalette
{
public:
    virtual ~gfxRendererPalette() = default;
    virtual void Set(int start, int count, const u8* rgb) = 0;
    virtual void Get(int start, int count, u8* rgb) = 0;
};
extern gfxRendererPalette* gfx_renderer_palette;

void palette_set_entries(i32 start, i32 count, const u8* rgb);
bool blend_build_table();
// a, b are 16.16 weights; packed is a packed colour (gfx_pack_colour).
u8* palette_build_tint_table(u8* table, i32 a, i32 b, u32 packed);
u8* palette_build_mix_table(u8* table, u32 packed);
// Nearest index by squared RGB distance for every 15-bit colour; allocates
// the inverse table on first use.
void gfx_build_inverse_table();
// Frees the blend table and the owned inverse table (the game's palette
// tables are freed with them).
void gfx_free_colour_tables();

// Blended doubling draws (need the blend table).
int bitmap_vdouble_blend(GfxBitmap* bm);
int bitmap_hdouble_blend(GfxBitmap* bm, GfxBlendDest* dest);
int bitmap_double_blend(GfxBitmap* bm, GfxBlendDest* dest);
