// The 2D library's dispatch tables: the canvas function table (324 public
// entries per bitmap type), the fill table (per fill type: pixel writer and
// per-source-type workers by mode), the span table (line drawers per fill
// type) and the device table (palette hand-off and clipped lines). Entry,
// slot and mode numbers are fixed; callers index the tables directly and
// cast the entry to its signature.
//
// Usage: GFX_ENTRY(CANVAS_OP_BITMAP_CLIPPED + 2 * bm->type, GfxBitmapFn)(bm, x, y);
//        GFX_DEVICE(GFX_DEV_CLIPPED_INT_LINE, GfxLineFn)(c, parm, &a, &b);
#pragma once
#include "source/libraries/2d/gfx.h"

#define GFX_CANVAS_TABLE_SIZE 324
#define GFX_FILL_ROW_SIZE 390
#define GFX_SPAN_ROW_SIZE 9
#define GFX_DEVICE_TABLE_SIZE 25
#define GFX_MODES_PER_TYPE 65

enum GfxCanvasOp
{
    CANVAS_OP_PUT_PIXEL = 0,
    CANVAS_OP_PUT_PIXEL_CLIPPED = 1,
    CANVAS_OP_GET_PIXEL = 2,
    CANVAS_OP_GET_PIXEL_CLIPPED = 3,
    CANVAS_OP_PUT_RGB_PIXEL = 4,
    CANVAS_OP_PUT_RGB_PIXEL_CLIPPED = 5,
    CANVAS_OP_GET_RGB_PIXEL = 6,
    CANVAS_OP_GET_RGB_PIXEL_CLIPPED = 7,
    CANVAS_OP_CLEAR = 8,
    CANVAS_OP_FILL_PIXEL = 9,
    CANVAS_OP_FILL_PIXEL_CLIPPED = 10,
    CANVAS_OP_PUT_PIXEL_ALT = 11,
    CANVAS_OP_PUT_PIXEL_ALT_CLIPPED = 12,
    CANVAS_OP_FILL_RECT = 15,
    CANVAS_OP_FILL_RECT_CLIPPED = 16,
    CANVAS_OP_BOX = 17,
    CANVAS_OP_BOX_CLIPPED = 18,
    CANVAS_OP_POLY_FLAT = 25,
    CANVAS_OP_POLY_FLAT_CLIPPED = 26,
    CANVAS_OP_POLY_SHADED = 27,
    CANVAS_OP_POLY_SHADED_CLIPPED = 28,
    CANVAS_OP_POLY_RGB = 29,
    CANVAS_OP_POLY_RGB_CLIPPED = 30,
    CANVAS_OP_POLY_FLAT_LIT = 31,
    CANVAS_OP_POLY_FLAT_LIT_CLIPPED = 32,
    CANVAS_OP_POLY_SHADED_LIT = 33,
    CANVAS_OP_POLY_SHADED_LIT_CLIPPED = 34,
    CANVAS_OP_HEIGHTMAP_RECTS = 35,
    CANVAS_OP_HEIGHTMAP_POLYS = 36,
    CANVAS_OP_HEIGHTMAP_SHADED = 37,
    CANVAS_OP_DOUBLE_SIZE_SMOOTH = 38,
    CANVAS_OP_HALF_SIZE_SMOOTH = 39,
    CANVAS_OP_WALL_MAP = 42,
    CANVAS_OP_WALL_MAP_LIT = 44,
    CANVAS_OP_WALL_MAP_CLUT = 46,
    CANVAS_OP_FLOOR_MAP = 48,
    CANVAS_OP_FLOOR_MAP_LIT = 50,
    CANVAS_OP_FLOOR_MAP_CLUT = 52,
    CANVAS_OP_LINEAR_MAP = 54,
    CANVAS_OP_LINEAR_MAP_CLIPPED = 55,
    CANVAS_OP_LINEAR_MAP_LIT = 66,
    CANVAS_OP_LINEAR_MAP_CLUT = 78,
    CANVAS_OP_PERSP_MAP = 92,
    CANVAS_OP_PERSP_MAP_LIT = 104,
    CANVAS_OP_PERSP_MAP_CLUT = 116,
    CANVAS_OP_ELLIPSE = 130,
    CANVAS_OP_ELLIPSE_CLIPPED = 131,
    CANVAS_OP_DISC = 134,
    CANVAS_OP_DISC_CLIPPED = 135,
    CANVAS_OP_BITMAP = 142,
    CANVAS_OP_BITMAP_CLIPPED = 143,
    CANVAS_OP_CLUT_BITMAP = 154,
    CANVAS_OP_SCALE_BITMAP = 168,
    CANVAS_OP_CLUT_SCALE_BITMAP = 182,
    CANVAS_OP_MASK_BITMAP = 194,
    CANVAS_OP_GET_BITMAP = 206,
    CANVAS_OP_HFLIP_BITMAP = 218,
    CANVAS_OP_HFLIP_CLUT_BITMAP = 230,
    CANVAS_OP_VDOUBLE_BLEND_BITMAP = 254,
    CANVAS_OP_HDOUBLE_BLEND_BITMAP = 278,
    CANVAS_OP_DOUBLE_BLEND_BITMAP = 302,
    CANVAS_OP_STRING = 314,
    CANVAS_OP_STRING_CLIPPED = 315,
    CANVAS_OP_SCALE_STRING = 316,
    CANVAS_OP_SCALE_STRING_CLIPPED = 317,
    CANVAS_OP_CHAR = 318,
    CANVAS_OP_CHAR_CLIPPED = 319,
    CANVAS_OP_MAP_COLOUR = 320,
    CANVAS_OP_INIT_SUB_BITMAP = 321
};

enum GfxSpanSlot
{
    GFX_SPAN_LINE = 0,
    GFX_SPAN_INT_LINE = 1,
    GFX_SPAN_HLINE = 2,
    GFX_SPAN_VLINE = 3,
    GFX_SPAN_SHADED_LINE = 4,
    GFX_SPAN_RGB_LINE = 5,
    GFX_SPAN_WIRE_LINE = 6,
    GFX_SPAN_RGB_WIRE_LINE = 8
};

enum GfxDeviceSlot
{
    GFX_DEV_START = 2,
    GFX_DEV_MODE_QUERY = 4,
    GFX_DEV_MODE_SET = 5,
    GFX_DEV_SET_PALETTE = 8,
    GFX_DEV_GET_PALETTE = 9,
    GFX_DEV_CLIPPED_LINE = 16,
    GFX_DEV_CLIPPED_INT_LINE = 17,
    GFX_DEV_CLIPPED_HLINE = 18,
    GFX_DEV_CLIPPED_VLINE = 19,
    GFX_DEV_CLIPPED_SHADED_LINE = 20,
    GFX_DEV_CLIPPED_RGB_LINE = 21,
    GFX_DEV_CLIPPED_WIRE_LINE = 22,
    GFX_DEV_CLIPPED_RGB_WIRE_LINE = 24
};

// Fill-table modes used by the entries.
enum GfxFillMode
{
    GFX_MODE_BITMAP = 3,
    GFX_MODE_BITMAP_CLIPPED = 4,
    GFX_MODE_BITMAP_CLUT = 5,
    GFX_MODE_SCALE = 15,
    GFX_MODE_SCALE_CLUT = 19,
    GFX_MODE_POLY = 21,
    GFX_MODE_DOUBLE_BLEND = 22,
    GFX_MODE_LINEAR_TRI = 23,
    GFX_MODE_LINEAR_TRI_CLUT = 27,
    GFX_MODE_LINEAR = 29,
    GFX_MODE_LINEAR_LIT = 31,
    GFX_MODE_LINEAR_CLUT = 33,
    GFX_MODE_FLOOR = 35,
    GFX_MODE_FLOOR_LIT = 37,
    GFX_MODE_FLOOR_CLUT = 39,
    GFX_MODE_WALL = 41,
    GFX_MODE_WALL_LIT = 43,
    GFX_MODE_WALL_CLUT = 45,
    GFX_MODE_WALL_UCOL = 47,
    GFX_MODE_WALL_UCOL_LIT = 49,
    GFX_MODE_WALL_UCOL_CLUT = 51,
    GFX_MODE_PERSP = 53,
    GFX_MODE_PERSP_LIT = 55,
    GFX_MODE_PERSP_CLUT = 57,
    GFX_MODE_PERSP_COLS = 59
};

struct GfxScanState;
struct GfxPerspPlane;
// A destination of the blended doubling draws: bits and row bytes.
struct GfxBlendDest
{
    u8* bits;
    i32 row;
};

// Entry signatures (the unclipped forms' results are meaningless).
typedef int (*GfxPixelFn)(i32 colour, i32 x, i32 y);
typedef int (*GfxRgbPixelFn)(u32 rgb, i32 x, i32 y);
typedef int (*GfxPointFn)(i32 x, i32 y);
typedef int (*GfxValueFn)(i32 value);
typedef int (*GfxRectFn)(i32 x0, i32 y0, i32 x1, i32 y1);
typedef int (*GfxPolyFn)(i32 colour, i32 n, GfxPolyVertex** v);
typedef int (*GfxTmapFn)(GfxBitmap* tex, i32 n, GfxPolyVertex** v);
typedef int (*GfxTmapClutFn)(GfxBitmap* tex, i32 n, GfxPolyVertex** v, u8* table);
typedef int (*GfxEllipseFn)(i32 x, i32 y, i32 r);
typedef int (*GfxBitmapFn)(GfxBitmap* bm, i32 x, i32 y);
typedef int (*GfxBitmapClutFn)(GfxBitmap* bm, i32 x, i32 y, u8* table);
typedef int (*GfxBitmapMaskFn)(GfxBitmap* bm, i32 x, i32 y, GfxSpanList* spans);
typedef int (*GfxScaleFn)(GfxBitmap* bm, i32 x, i32 y, i32 w, i32 h);
typedef int (*GfxScaleClutFn)(GfxBitmap* bm, i32 x, i32 y, i32 w, i32 h, u8* table);
typedef int (*GfxBitmapOnlyFn)(GfxBitmap* bm);
typedef int (*GfxBlendDoubleFn)(GfxBitmap* bm, GfxBlendDest* dest);
typedef int (*GfxStringFn)(GfxFont* font, const char* text, i32 x, i32 y);
typedef int (*GfxScaleStringFn)(GfxFont* font, const char* text, i32 x, i32 y, i32 w, i32 h);
typedef int (*GfxCharFn)(GfxFont* font, i32 c, i32 x, i32 y);
typedef int (*GfxSubBitmapFn)(GfxBitmap* sub, i32 x, i32 y, i32 w, i32 h);
typedef int (*GfxHeightRectsFn)(const fix* xs, const fix* ys, fix step, i32 dir, GfxBitmap* colours,
                                GfxBitmap* heights, i32 cell_w, i32 cell_h);
typedef int (*GfxHeightPolysFn)(const fix* xs, const fix* ys, fix step, i32 dir, GfxBitmap* colours,
                                GfxBitmap* heights);

// Span and device line signatures.
typedef int (*GfxLineFn)(i32 colour, intptr_t parm, GfxPolyVertex* a, GfxPolyVertex* b);
typedef int (*GfxHLineFn)(i32 x0, i32 y, i32 x1, i32 colour, intptr_t parm);
typedef int (*GfxVLineFn)(i32 x, i32 y0, i32 y1, i32 colour, intptr_t parm);
typedef int (*GfxPaletteFn)(i32 start, i32 count, u8* rgb);
typedef int (*GfxDeviceFn)();

// Fill-row worker signatures.
typedef void (*GfxSetupFn)(GfxScanState* s, GfxPolyVertex** v, GfxBitmap* tex);
typedef void (*GfxPerspEntryFn)(GfxBitmap* tex, GfxPerspPlane* plane, i32 slot, i32 mode);

template <typename F> inline F gfx_fn(GfxFunc f)
{
    return reinterpret_cast<F>(f);
}
#define GFX_ENTRY(entry, Type) gfx_fn<Type>(gfx_cur_table[(entry)])
#define GFX_TYPE_ENTRY(entry, Type) gfx_fn<Type>(gfx_type_table[(entry)])
#define GFX_FILL(slot, Type) gfx_fn<Type>(gfx_cur_fill_row[(slot)])
#define GFX_SPAN(slot, Type) gfx_fn<Type>(gfx_cur_span_row[(slot)])
#define GFX_DEVICE(slot, Type) gfx_fn<Type>(gfx_device_table[(slot)])

// Table lists by bitmap type 0..7.
extern GfxFunc* gfx_canvas_table_list[8];
extern GfxFunc* gfx_fill_table_list[8];
extern GfxFunc* gfx_span_table_list[8];

// The 8-bit tables, the generic span table and the default device table
// (whose static block ends with the pointer to the packed colours).
extern GfxFunc gfx_flat8_canvas_table[GFX_CANVAS_TABLE_SIZE];
extern GfxFunc gfx_flat8_fill_table[GFX_FILL_TYPES * GFX_FILL_ROW_SIZE];
extern GfxFunc gfx_flat8_span_table[GFX_FILL_TYPES * GFX_SPAN_ROW_SIZE];
extern GfxFunc gfx_generic_span_table[GFX_FILL_TYPES * GFX_SPAN_ROW_SIZE];
struct GfxDeviceBlock
{
    GfxFunc slots[GFX_DEVICE_TABLE_SIZE];
    u32* packed_colours;
};
extern GfxDeviceBlock gfx_default_device;

// Builds every table once (idempotent); canvas_select and gfx_init call it.
void gfx_tables_init();
// The empty function of unused slots.
int gfx_empty();

// Pixel writers of the current fill row (slot 0).
inline void gfx_fill_pixel(i32 colour, i32 x, i32 y)
{
    GFX_FILL(0, GfxPixelFn)(colour, x, y);
}
