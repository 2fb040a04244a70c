// Bitmaps, canvases, the current canvas and its stack, and the start-up.
#include <cstring>

#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/tw/tmpalloc.h"
#include "source/libraries/tw/twalloc.h"

// Fills in bitmap and canvas records and holds the globals through which drawing calls find their
// target and function tables. gfx_init builds the tables, starts the device and, given screen
// memory, selects a screen canvas. From then on canvas_select moves the current canvas and its
// tables together, and canvas_push and canvas_pop switch through it. The stack and the globals
// hold plain pointers, so a canvas must outlive its time as current or saved canvas.
GfxCanvas* gfx_cur_canvas = nullptr;
GfxFunc* gfx_cur_table = nullptr;
GfxFunc* gfx_type_table = nullptr;
i16 gfx_cur_bitmap_type = 0;
GfxFunc* gfx_fill_table = nullptr;
GfxFunc* gfx_cur_fill_row = nullptr;
GfxFunc* gfx_span_table = nullptr;
GfxFunc* gfx_cur_span_row = nullptr;
GfxCanvas* gfx_canvas_stack[GFX_CANVAS_STACK_SIZE];
i32 gfx_canvas_depth = 0;
GfxFunc* gfx_device_table = nullptr;
u8* gfx_device_bits = nullptr;
i32 gfx_device_row = GFX_DEVICE_ROW;
u16 gfx_screen_w = GFX_SCREEN_W;
u16 gfx_screen_h = GFX_SCREEN_H;
fix gfx_aspect = FIX_ONE;
GfxScreen* gfx_screen = nullptr;
GfxCanvas* gfx_screen_canvas = nullptr;
GfxCanvas gfx_default_canvas;
u8* gfx_temp_bitmap_bits = nullptr;
i32 gfx_temp_bitmap_size = 0;
u8 poly_output_enabled = 1;
u8 gfx_persp_detail = 5;
u8 gfx_persp_axis_bias = 5;

// Guards the once-only steps of gfx_init; the rest of that function runs again on each call.
static bool gfx_initialised = false;

// Floor of the base-2 logarithm: 320 takes eight shifts to reach 1 and gives 8. Values of 1 or
// less give 0.
static u8 gfx_log2(i32 v)
{
    u8 l = 0;
    while (v > 1)
    {
        v >>= 1;
        l++;
    }
    return l;
}

void bitmap_init(GfxBitmap* bm, u8* bits, u8 type, u16 flags, i32 width, i32 height)
{
    bm->bits = bits;
    bm->type = type;
    bm->bit_offset = 0;
    bm->flags = flags;
    bm->w = (i16)width;
    bm->h = (i16)height;
    switch (type)
    {
        case GFX_BMT_DEVICE:
            // Device rows use the screen pitch whatever the width, so a narrow bitmap still steps
            // by whole screen lines.
            bm->row = (u16)gfx_device_row;
            break;
        case GFX_BMT_MONO:
            // Rounds up to whole bytes: 10 pixels give 17 / 8 = 2.
            bm->row = (u16)((width + 7) / 8);
            break;
        case GFX_BMT_FLAT8:
        case GFX_BMT_TRANS8:
            bm->row = (u16)width;
            break;
        case GFX_BMT_FLAT24:
            bm->row = (u16)(3 * width);
            break;
        case GFX_BMT_FLAT32:
        case GFX_BMT_FLAT32B:
            bm->row = (u16)(4 * width);
            break;
        default:
            bm->row = 0;
            break; // run-length, and types without rows
    }
    bm->wlog = 0;
    bm->hlog = 0;
    if (width > 1)
        bm->wlog = gfx_log2(width);
    if (height > 1)
        bm->hlog = gfx_log2(height);
}

// Makes a view, not a copy: the pixels and the row step stay the parent's. The rectangle is not
// checked, so it has to lie inside the parent.
void bitmap_init_sub(const GfxBitmap* parent, GfxBitmap* sub, i32 x, i32 y, i32 width, i32 height)
{
    *sub = *parent;
    sub->w = (i16)width;
    sub->h = (i16)height;
    switch (parent->type)
    {
        case GFX_BMT_FLAT8:
        case GFX_BMT_TRANS8:
            sub->bits += y * parent->row + x;
            break;
        case GFX_BMT_FLAT24:
            sub->bits += y * parent->row + 3 * x;
            break;
        case GFX_BMT_FLAT32:
        case GFX_BMT_FLAT32B:
            sub->bits += y * parent->row + 4 * x;
            break;
        case GFX_BMT_MONO:
        {
            sub->bits += y * parent->row + x / 8;
            // Both bit positions can add up to more than a byte. With a parent offset of 5 and x =
            // 12, x / 8 moves one byte and 5 + 4 = 9 carries into another, leaving bit 1.
            i32 bit = parent->bit_offset + x % 8;
            if (bit >= 8)
            {
                bit -= 8;
                sub->bits++;
            }
            sub->bit_offset = (u8)bit;
            break;
        }
        case GFX_BMT_DEVICE:
            // The type table is null until gfx_init or canvas_select sets it; before that, one
            // byte per pixel is assumed.
            if (gfx_type_table)
                GFX_TYPE_ENTRY(CANVAS_OP_INIT_SUB_BITMAP, GfxSubBitmapFn)(sub, x, y, width, height);
            else
                sub->bits += y * parent->row + x;
            break;
        default:
            break; // run-length and generic bitmaps have no sub-bitmaps
    }
}

static void canvas_defaults(GfxCanvas* c, i32 width, i32 height)
{
    c->colour = 15;
    c->bg_colour = 0;
    c->font = nullptr;
    c->fill_type = GFX_FILL_NORM;
    c->fill_parm = 0;
    c->clip_region = nullptr;
    c->clip_left = 0;
    c->clip_top = 0;
    // The clip edges are 16.16 and exclusive, so the starting clip covers exactly the whole
    // canvas.
    c->clip_right = gfx_int_fix(width);
    c->clip_bottom = gfx_int_fix(height);
}

// The stride is in pixels, not bytes.
void canvas_init(GfxCanvas* c, u8* bits, u8 type, i32 stride, i32 width, i32 height)
{
    bitmap_init(&c->bm, bits, type, 0, stride, height);
    // The stride went in as the width to get the row size; now the visible width replaces it.
    // Stride 320 and width 300 in FLAT8 give row 320 and w 300.
    c->bm.w = (i16)width;
    canvas_defaults(c, width, height);
}

u8* canvas_alloc_bits(GfxCanvas* c, u8 type, i32 width, i32 height)
{
    // Pixel size in bytes; 0 marks a type that is refused before the canvas is touched.
    i32 bpp = type == GFX_BMT_FLAT8 ? 1 : (type == GFX_BMT_FLAT32 || type == GFX_BMT_FLAT32B) ? 4 : 0;
    if (bpp == 0 || width <= 0 || height <= 0)
        return nullptr;
    u8* bits = (u8*)tw_malloc((size_t)width * height * bpp, "source/libraries/2d/canvas", __LINE__);
    canvas_init(c, bits, type, width, width, height);
    return bits;
}

void canvas_init_sub(const GfxBitmap* parent, GfxCanvas* c, i32 x, i32 y, i32 width, i32 height)
{
    bitmap_init_sub(parent, &c->bm, x, y, width, height);
    canvas_defaults(c, width, height);
}

// Record and pixels are two separate blocks, so freeing the record alone does not release the
// pixels.
GfxCanvas* canvas_create(i32 width, i32 height)
{
    GfxCanvas* c = (GfxCanvas*)tw_malloc(sizeof(GfxCanvas), "source/libraries/2d/canvas", __LINE__);
    // Sizes below 1 count as 1 for the allocation only; the canvas keeps the size it was given.
    u8* bits = (u8*)tw_malloc((size_t)(width > 0 ? width : 1) * (height > 0 ? height : 1),
                              "source/libraries/2d/canvas", __LINE__);
    canvas_init(c, bits, GFX_BMT_FLAT8, width, width, height);
    return c;
}

bool canvas_select(GfxCanvas* c)
{
    gfx_tables_init();
    i32 t = c->bm.type;
    // Types above 7 are refused just below, so k equals t wherever a table is assigned.
    i32 k = t > 7 ? 7 : t;
    // Only types with tables can be drawn into; anything else would leave
    // null tables behind for the next drawing call.
    if (t > 7 || !gfx_canvas_table_list[t] || !gfx_fill_table_list[k] || !gfx_span_table_list[t])
        return false;
    // The fill type scales the row offsets below, so a value out of range falls back to the normal
    // row. The canvas field itself is not changed.
    i32 fill = c->fill_type;
    if (fill < 0 || fill >= GFX_FILL_TYPES)
        fill = GFX_FILL_NORM;
    gfx_cur_canvas = c;
    gfx_cur_bitmap_type = (i16)t;
    gfx_span_table = gfx_span_table_list[t];
    gfx_type_table = gfx_canvas_table_list[t];
    gfx_cur_table = gfx_canvas_table_list[k];
    // The rows are picked from the fill type at this moment. Storing a new fill_type in the canvas
    // does not move these pointers by itself.
    gfx_cur_span_row = gfx_span_table + fill * GFX_SPAN_ROW_SIZE;
    gfx_fill_table = gfx_fill_table_list[k];
    gfx_cur_fill_row = gfx_fill_table + fill * GFX_FILL_ROW_SIZE;
    return true;
}

// Saves the canvas that was current, not c. A null c only saves. On a full stack it returns -1 and
// changes nothing.
int canvas_push(GfxCanvas* c)
{
    if (gfx_canvas_depth >= GFX_CANVAS_STACK_SIZE)
        return -1;
    gfx_canvas_stack[gfx_canvas_depth++] = gfx_cur_canvas;
    if (c)
        canvas_select(c);
    return 0;
}

// Null means an empty stack or a saved null; in both cases the current canvas stays as it was.
GfxCanvas* canvas_pop()
{
    if (gfx_canvas_depth <= 0)
        return nullptr;
    GfxCanvas* c = gfx_canvas_stack[--gfx_canvas_depth];
    if (c)
        canvas_select(c);
    return c;
}

// After a failed allocation the pointer stays null and the size 0, so the next call tries again.
bool gfx_ensure_temp_bitmap()
{
    if (!gfx_temp_bitmap_bits)
    {
        gfx_temp_bitmap_bits =
            (u8*)tw_malloc(GFX_TEMP_BITMAP_DEFAULT_SIZE, "source/libraries/2d/canvas", __LINE__);
        gfx_temp_bitmap_size = gfx_temp_bitmap_bits ? GFX_TEMP_BITMAP_DEFAULT_SIZE : 0;
    }
    return gfx_temp_bitmap_bits != nullptr;
}

void gfx_init(u8* device_bits)
{
    gfx_tables_init();
    if (!gfx_initialised)
    {
        if (!tmp_arena)
            tmp_free(tmp_alloc(0));
        gfx_device_table = gfx_default_device.slots;
        GFX_DEVICE(GFX_DEV_MODE_SET, GfxDeviceFn)();
        gfx_initialised = true;
    }
    // From here on the steps repeat on each call, so a later call can bring different screen
    // memory.
    gfx_device_bits = device_bits;
    gfx_device_row = GFX_DEVICE_ROW;
    GFX_DEVICE(GFX_DEV_START, GfxDeviceFn)();
    gfx_cur_table = gfx_flat8_canvas_table;
    gfx_type_table = gfx_flat8_canvas_table;
    gfx_screen_w = GFX_SCREEN_W;
    gfx_screen_h = GFX_SCREEN_H;
    gfx_aspect = FIX_ONE;

    bitmap_init(&gfx_default_canvas.bm, nullptr, GFX_BMT_FLAT8, 0, GFX_SCREEN_W, GFX_SCREEN_H);
    canvas_defaults(&gfx_default_canvas, GFX_SCREEN_W, GFX_SCREEN_H);

    if (!gfx_screen)
        gfx_screen = (GfxScreen*)tw_malloc(sizeof(GfxScreen), "source/libraries/2d/screen", __LINE__);
    // Also clears light_table and default_clut, so pointers stored there do not survive a second
    // gfx_init.
    std::memset(gfx_screen, 0, sizeof(GfxScreen));
    bitmap_init(&gfx_screen->bm, gfx_device_bits, GFX_BMT_DEVICE, 0, GFX_SCREEN_W, GFX_SCREEN_H);
    gfx_screen->spare = 0;
    gfx_screen->canvas = &gfx_screen->canvases[0];
    // Both canvases look at the same screen memory.
    for (GfxCanvas& c : gfx_screen->canvases)
        canvas_init(&c, gfx_device_bits, GFX_BMT_DEVICE, GFX_SCREEN_W, GFX_SCREEN_W, GFX_SCREEN_H);
    // Without screen memory the record is dropped and no canvas is selected; the caller must
    // select one of its own before drawing.
    if (!gfx_device_bits)
    {
        tw_free(gfx_screen, "source/libraries/2d/screen", __LINE__);
        gfx_screen = nullptr;
        gfx_screen_canvas = nullptr;
        return;
    }
    gfx_screen_canvas = gfx_screen->canvas;
    canvas_select(gfx_screen_canvas);
}

void gfx_reset()
{
    if (gfx_screen)
        tw_free(gfx_screen, "source/libraries/2d/screen", __LINE__);
    gfx_screen = nullptr;
    gfx_screen_canvas = nullptr;
    gfx_cur_canvas = nullptr;
    gfx_canvas_depth = 0;
    // canvas_select tests these entries for null, so a device canvas is refused until they are
    // filled again.
    gfx_canvas_table_list[0] = nullptr;
    gfx_fill_table_list[0] = nullptr;
    gfx_span_table_list[0] = nullptr;
    gfx_initialised = false;
    poly_output_enabled = 1;
    gfx_persp_detail = 5;
    gfx_persp_axis_bias = 5;
}
