// The classic 2D library: bitmaps of palette indices, canvases (a bitmap
// plus drawing state) and the current canvas through whose function tables
// every drawing call goes. Callers select a canvas, then call entries of
// gfx_cur_table by their fixed numbers (gfxtables.h gives typed helpers).
//
// Usage: GfxCanvas c; canvas_init(&c, pixels, GFX_BMT_FLAT8, 320, 320, 200);
//        canvas_select(&c); c.colour = 4;
//        GFX_ENTRY(CANVAS_OP_FILL_RECT, GfxRectFn)(10, 10, 20, 20);
#pragma once
#include <cstdint>

#include "source/libraries/fixedpoint/fix.h"
#include "zulEngine/source/common/ztypes.h"

enum GfxBitmapType
{
    GFX_BMT_DEVICE = 0,
    GFX_BMT_MONO = 1,
    GFX_BMT_FLAT8 = 2,
    GFX_BMT_FLAT24 = 3,
    GFX_BMT_RLE8 = 4,
    GFX_BMT_TRANS8 = 5,
    GFX_BMT_GENERIC = 7,
    GFX_BMT_FLAT32 = 8,
    GFX_BMT_FLAT32B = 9
};

#define GFX_BMF_TRANSPARENT 1
#define GFX_BMF_RLE_TRANS8 2

enum GfxFillType
{
    GFX_FILL_NORM = 0,
    GFX_FILL_CLUT = 1,
    GFX_FILL_XOR = 2,
    GFX_FILL_BLEND = 3,
    GFX_FILL_SOLID = 4
};
#define GFX_FILL_TYPES 5

#define GFX_CLIP_LEFT 1
#define GFX_CLIP_TOP 2
#define GFX_CLIP_RIGHT 4
#define GFX_CLIP_BOTTOM 8
#define GFX_CLIP_ALL 16

#define GFX_DEVICE_ROW 640
#define GFX_SCREEN_W 640
#define GFX_SCREEN_H 480
#define GFX_CANVAS_STACK_SIZE 16

struct GfxBitmap
{
    u8* bits;
    u8 type;
    u8 bit_offset;
    u16 flags;
    i16 w;
    i16 h;
    u16 row;
    u8 wlog;
    u8 hlog;
};

struct GfxFont;

// One row's spans of a clip region: [left, right) and the next span.
struct GfxSpan
{
    i16 left;
    i16 right;
    GfxSpan* next;
};
// Indexed by canvas row.
typedef GfxSpan* GfxSpanList;

struct GfxCanvas
{
    GfxBitmap bm;
    i32 colour;
    i32 bg_colour;
    GfxFont* font;
    i32 fill_type;
    // Per fill type: the 256-byte table (clut), the 16.16 weight (blend) or
    // the colour used instead of the canvas colour (solid).
    intptr_t fill_parm;
    GfxSpanList* clip_region;
    fix clip_left;
    fix clip_top;
    fix clip_right;  // exclusive
    fix clip_bottom; // exclusive
};

struct GfxScreen
{
    GfxBitmap bm;
    GfxCanvas* canvas;
    u8* light_table;  // 256 bytes per light level
    u8* default_clut; // used when a lookup-table entry gets a null table
    i32 spare;
    GfxCanvas canvases[2];
};

// One vertex of a polygon or texture map, every field 16.16.
struct GfxPolyVertex
{
    fix x, y, u, v, w, i;
};

#define GFX_TMAP_TABLE 2
#define GFX_TMAP_LINE_DEPTH 4

struct GfxTmapInfo
{
    i16 mode;
    u8 flags;
    u8 unused;
    u8* table;
};

typedef void (*GfxFunc)();

// Library state.
extern GfxCanvas* gfx_cur_canvas;
extern GfxFunc* gfx_cur_table;
extern GfxFunc* gfx_type_table;
extern i16 gfx_cur_bitmap_type;
extern GfxFunc* gfx_fill_table;
extern GfxFunc* gfx_cur_fill_row;
extern GfxFunc* gfx_span_table;
extern GfxFunc* gfx_cur_span_row;
extern GfxCanvas* gfx_canvas_stack[GFX_CANVAS_STACK_SIZE];
extern i32 gfx_canvas_depth;
extern GfxFunc* gfx_device_table;
extern u8* gfx_device_bits;
extern i32 gfx_device_row;
extern u16 gfx_screen_w;
extern u16 gfx_screen_h;
extern fix gfx_aspect;
extern GfxScreen* gfx_screen;
extern GfxCanvas* gfx_screen_canvas;
extern GfxCanvas gfx_default_canvas;
// Shared unpack buffer of run-length bitmaps and its size in bytes.
extern u8* gfx_temp_bitmap_bits;
extern i32 gfx_temp_bitmap_size;
#define GFX_TEMP_BITMAP_DEFAULT_SIZE (640 * 480)
extern u8 poly_output_enabled;
extern u8 gfx_persp_detail;
extern u8 gfx_persp_axis_bias;

void bitmap_init(GfxBitmap* bm, u8* bits, u8 type, u16 flags, i32 width, i32 height);
void bitmap_init_sub(const GfxBitmap* parent, GfxBitmap* sub, i32 x, i32 y, i32 width, i32 height);
void canvas_init(GfxCanvas* c, u8* bits, u8 type, i32 stride, i32 width, i32 height);
// Null for a type that has no pixel size here.
u8* canvas_alloc_bits(GfxCanvas* c, u8 type, i32 width, i32 height);
void canvas_init_sub(const GfxBitmap* parent, GfxCanvas* c, i32 x, i32 y, i32 width, i32 height);
GfxCanvas* canvas_create(i32 width, i32 height);
// Refused (false, nothing changes) for a type that no canvas table serves.
bool canvas_select(GfxCanvas* c);
int canvas_push(GfxCanvas* c);
GfxCanvas* canvas_pop();
// Library start-up; `device_bits` is the 640 x 480 screen memory (null: no screen).
void gfx_init(u8* device_bits);
// Back to the state before gfx_init (tests).
void gfx_reset();

// The unpack buffer: allocated with the default size on first need.
bool gfx_ensure_temp_bitmap();

// An integer as 16.16 (wrapping, defined for negative values too).
inline fix gfx_int_fix(i32 v)
{
    return (fix)((u32)v << 16);
}
inline i32 gfx_ceil(fix v)
{
    return (i32)(((i64)v + 0xFFFF) >> 16);
}
inline i32 gfx_clip_l()
{
    return (i16)(gfx_cur_canvas->clip_left >> 16);
}
inline i32 gfx_clip_t()
{
    return (i16)(gfx_cur_canvas->clip_top >> 16);
}
inline i32 gfx_clip_r()
{
    return (i16)(gfx_cur_canvas->clip_right >> 16);
}
inline i32 gfx_clip_b()
{
    return (i16)(gfx_cur_canvas->clip_bottom >> 16);
}
