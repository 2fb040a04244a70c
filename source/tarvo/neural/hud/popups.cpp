/*
 * Draws small 8-bit cursor images with text on them, and loads runs of strings into one buffer.
 * The frame art is first copied into popup_frames; popup_create then draws a frame and its centred
 * text into newly allocated pixels, so it fails until the frames are loaded. The page cursor
 * instead reuses one static pixel buffer, which grows when needed, and takes its number from
 * page_cursor_page.
 */
#include "source/tarvo/neural/hud/popups.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "source/tarvo/gamesys/criticalError.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/utils/uiDraw.h"
#include "source/tarvo/utils/uiScale.h"

PopupFrame popup_frames[POPUP_FRAMES];
UiCursorRecord page_cursor;
GfxBitmap page_cursor_bitmap;
i32 page_cursor_page = 1;

namespace
{
#define CRITERR_POPUP_MEMORY 12292
#define CRITERR_PAGE_BITMAP 12295
// Hot spot of each kind in sixteenths of the popup's width and height: {0, 8} is the middle of the
// left edge, {8, 16} the middle of the bottom.
const u8 kHotSpot[POPUP_FRAMES][2] = {{0, 8}, {16, 8}, {8, 16}, {0, 8}, {16, 8}};
u8* s_page_pixels = nullptr;
size_t s_page_capacity = 0;
} // namespace

void popups_free_bitmaps()
{
    for (PopupFrame& f : popup_frames)
    {
        // A frame whose copy failed still points at the resource's pixels, which must not be freed
        // here.
        if (f.owned)
            std::free(f.bm.bits);
        f = PopupFrame{};
    }
}

void popups_load_bitmaps()
{
    popups_free_bitmaps();
    for (int i = 0; i < POPUP_FRAMES; ++i)
    {
        PopupFrame& f = popup_frames[i];
        i16 anchor[4];
        f.bm = res_bitmap_item(RES_REF(0x268, i), anchor);
        std::memcpy(f.box, anchor, sizeof f.box);
        const size_t bytes = (size_t)(f.bm.w > 0 ? f.bm.w : 0) * (size_t)(f.bm.h > 0 ? f.bm.h : 0);
        // malloc(0) may return null, which would look like a failure, so an empty frame asks for
        // one byte.
        u8* copy = (u8*)std::malloc(bytes ? bytes : 1);
        if (!copy)
            continue; // keeps pointing at the resource's pixels
        // Rows are copied one by one because the source stride may exceed the width; the copy is
        // packed, so its stride becomes the width.
        for (i32 y = 0; y < f.bm.h; ++y)
            std::memcpy(copy + (size_t)y * f.bm.w, f.bm.bits + (size_t)y * f.bm.row, (size_t)f.bm.w);
        f.bm.bits = copy;
        f.bm.row = (u16)f.bm.w;
        f.owned = true;
    }
}

// The new pixels pass to the caller through bitmap->bits. The cursor keeps the bitmap's address,
// so the bitmap must live as long as the cursor.
i32 popup_create(UiCursorRecord* cursor, GfxBitmap* bitmap, const char* text, i32 kind, u32 offset)
{
    if (kind < 0 || kind >= POPUP_FRAMES || !popup_frames[kind].bm.bits)
        return -1;
    const PopupFrame& f = popup_frames[kind];
    const i32 w = f.bm.w, h = f.bm.h;
    u8* pixels = (u8*)std::malloc((size_t)(w > 0 ? w : 1) * (size_t)(h > 0 ? h : 1));
    if (!pixels)
        report_critical_error(CRITERR_POPUP_MEMORY);
    bitmap_init(bitmap, pixels, GFX_BMT_FLAT8, GFX_BMF_TRANSPARENT, w, h);
    GfxCanvas c;
    canvas_init(&c, pixels, GFX_BMT_FLAT8, w, w, h);
    canvas_push(&c);
    GFX_ENTRY(CANVAS_OP_CLEAR, GfxValueFn)(0);
    GfxBitmap frame = f.bm;
    GFX_ENTRY(CANVAS_OP_BITMAP_CLIPPED + 2 * frame.type, GfxBitmapFn)(&frame, 0, 0);
    c.font = (GfxFont*)ResGetPtr(603);
    i32 tw = 0, th = 0;
    font_string_size(c.font, text, &tw, &th);
    const bool scaled = ui_scale_mode != 0;
    const fix fx = ui_factor(UI_SCALE_X), fy = ui_factor(UI_SCALE_Y);
    if (scaled)
    {
        tw = (i32)(((i64)tw * fx) >> 16);
        th = (i32)(((i64)th * fy) >> 16);
    }
    // The offset holds two signed 16-bit values, x in the low half and y in the high half. The
    // text is centred in the box: with edges 10 and 50 and a text 20 wide, x is (10 + 50 - 20) / 2
    // = 20.
    i32 x = (i16)(offset & 0xFFFF) + (f.box[0] + f.box[2] - tw) / 2;
    i32 y = (i16)(offset >> 16) + (f.box[1] + f.box[3] - th) / 2;
    if (scaled)
    {
        // The draw call below multiplies by the forward factor, so the position is divided out
        // first. Both steps round down: with factors 0.5 and 2, 41 becomes 20 and then 40.
        x = (i32)(((i64)x * ui_factor(UI_SCALE_INV_X)) >> 16);
        y = (i32)(((i64)y * ui_factor(UI_SCALE_INV_Y)) >> 16);
    }
    c.colour = 54;
    ui_draw_string_hires(text, (i32)(((i64)x * fx) >> 16), (i32)(((i64)y * fy) >> 16) + 1);
    canvas_pop();
    cursor->base.data = nullptr;
    cursor->base.bitmap = bitmap;
    // Packed as x | y << 16. Kind 1 at 64 by 20 gives x 64 and y 10.
    cursor->base.hotspot = (u32)(w * kHotSpot[kind][0] / 16) | ((u32)(h * kHotSpot[kind][1] / 16) << 16);
    cursor->width = (u16)w;
    cursor->height = (u16)h;
    return h;
}

// Packs the strings back to back, with used counting each terminator. In 8 bytes, "abc" takes 4;
// if the next is cut to "def", used reaches 8 and later pointers show the final 0. The size must
// be at least 1.
void load_string_array(u32 first_ref, char** pointers, char* buffer, i32 size, i32 count)
{
    const u16 id = (u16)(first_ref >> 16);
    const u8* block = (const u8*)ResGetPtr(id); // fatal for a missing resource
    u16 items = 0;
    // The resource block starts with its 16-bit item count; indexes at or past it give empty
    // strings.
    std::memcpy(&items, block, sizeof items);
    i32 used = 0;
    for (i32 i = 0; i < count; ++i)
    {
        // Past the buffer's end every pointer shows its last byte (empty).
        char* at = buffer + (used < size ? used : size - 1);
        pointers[i] = at;
        const i32 left = size - used;
        if (left <= 0)
        {
            buffer[size - 1] = 0;
            continue;
        }
        const u16 index = (u16)((first_ref & 0xFFFF) + i);
        if (index < items)
            get_string_by_ref(RES_REF(id, index), at, (size_t)left);
        else
            at[0] = 0;
        used += (i32)std::strlen(at) + 1;
    }
}

bool page_cursor_build(bool resize)
{
    // The forced scaling holds only while this cursor is measured and drawn; the old setting is
    // put back before returning.
    const u8 force = ui_scale_force;
    ui_scale_force = UI_FORCE_ALL;
    GfxFont* font = (GfxFont*)ResGetPtr(603);
    i32 lw = 0, lh = 0;
    // The sample text only supplies the line height; the width is fixed at 40 before scaling.
    font_string_size(font, "Page goof", &lw, &lh);
    i32 h = lh + 2, w = 40;
    if (ui_scale_mode)
    {
        h = (i32)(((i64)h * ui_factor(UI_SCALE_Y)) >> 16);
        w = (i32)(((i64)w * ui_factor(UI_SCALE_X)) >> 16);
    }
    // Without resize an existing bitmap keeps its size, and the canvas below takes its dimensions
    // from that bitmap, not from w and h.
    if (resize || !s_page_pixels)
    {
        // Sized to need; only a failed allocation is an error.
        const size_t need = (size_t)(w > 0 ? w : 1) * (size_t)(h > 0 ? h : 1);
        // The buffer only grows, and never below PAGE_CURSOR_BYTES: 40 by 12 needs 480 bytes but
        // gets 4096, while 100 by 50 gets 5000.
        if (need > s_page_capacity)
        {
            u8* p = (u8*)std::realloc(s_page_pixels, need < PAGE_CURSOR_BYTES ? PAGE_CURSOR_BYTES : need);
            if (!p)
                report_critical_error(CRITERR_PAGE_BITMAP);
            s_page_pixels = p;
            s_page_capacity = need < PAGE_CURSOR_BYTES ? PAGE_CURSOR_BYTES : need;
        }
        // Set up again even when the buffer was large enough, since the size may have changed or
        // realloc may have moved the pixels.
        bitmap_init(&page_cursor_bitmap, s_page_pixels, GFX_BMT_FLAT8, GFX_BMF_TRANSPARENT, w, h);
    }
    char label[96];
    get_string_by_ref(RES_REF(0x871, 82), label, 80);
    char text[128];
    std::snprintf(text, sizeof text, "%s %d", label, page_cursor_page);
    GfxCanvas c;
    canvas_init(&c, page_cursor_bitmap.bits, GFX_BMT_FLAT8, page_cursor_bitmap.w, page_cursor_bitmap.w,
                page_cursor_bitmap.h);
    // The local canvas must not stay current when none was before.
    GfxCanvas* const before = gfx_cur_canvas;
    canvas_push(&c);
    GFX_ENTRY(CANVAS_OP_CLEAR, GfxValueFn)(0);
    c.font = font;
    c.colour = 54;
    ui_draw_string_outlined(text, 5, 1, 1);
    c.colour = 1;
    // A small cross centred on (1, m) marks the pointing spot, and the hot spot below is the same
    // point. The text starts at x 5 to leave room for it.
    const i32 m = lh / 2;
    ui_draw_vline(1, m - 1, m + 1);
    ui_draw_hline(0, m, 2);
    ui_draw_pixel(54, 1, m);
    canvas_pop();
    if (!before)
        gfx_cur_canvas = nullptr;
    page_cursor.base.data = nullptr;
    page_cursor.base.bitmap = &page_cursor_bitmap;
    page_cursor.base.hotspot = 1u | ((u32)m << 16);
    page_cursor.width = (u16)page_cursor_bitmap.w;
    page_cursor.height = (u16)page_cursor_bitmap.h;
    ui_scale_force = force;
    return true;
}
