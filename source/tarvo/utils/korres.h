// Resource bitmaps: bitmap items of compound resources drawn, measured and
// copied into caller bitmaps and cursor records (scaled to the current UI
// scale mode when asked). An item is the bitmap header followed by an
// anchor record (x0, y0, x1, y1; a cursor's hot spot is the first pair).
//
// Usage: ui_draw_res_bitmap(RES_REF(0x259, 26), 0, 0);
//        UiCursorRecord c; GfxBitmap bm;
//        load_res_bitmap_scaled(&c, &bm, RES_REF(0x25, 1), true, 0);
#pragma once
#include "source/libraries/2d/gfx.h"
#include "source/libraries/ui/event.h"
#include "zulEngine/source/common/ztypes.h"

// A cursor as the interface fills it: the UI library's record (with the hot
// spot) first, then the size.
struct UiCursorRecord
{
    UiCursor base;
    u16 width;
    u16 height;
};

#define KORRES_OK 0
#define KORRES_TOO_SMALL 4
#define KORRES_NO_MEMORY 7

// The header of a reference's item (its pixels stay in the resource) and,
// when asked, its anchor record; a missing item is critical error 12297.
GfxBitmap res_bitmap_item(u32 ref, i16* anchor = nullptr);
void ui_draw_res_bitmap(u32 ref, i32 x, i32 y);
// Whether the resource holds item (ref's low half): a panel's art or text
// missing from a package is left out, not drawn from past the item count.
bool ui_res_item_present(u32 ref);
// ui_draw_res_bitmap of an item that is present; nothing otherwise.
void ui_draw_res_bitmap_if_present(u32 ref, i32 x, i32 y);
void ui_draw_res_bitmap_raw(u32 ref, i32 x, i32 y);
void ui_draw_res_bitmap_at(u32 ref, i32 x, i32 y);
void ui_draw_res_bitmap_hires(u32 ref, i32 x, i32 y);
i32 res_bitmap_width(u32 ref);
i32 res_bitmap_height(u32 ref);

// Copies the item into `bitmap` (its pixels into bitmap->bits, which holds
// `capacity` bytes, or into a new allocation when `allocate` is set) and
// fills the cursor. KORRES_TOO_SMALL (nothing copied) when the pixels do
// not fit the caller's buffer; KORRES_NO_MEMORY when allocating fails.
i32 load_res_bitmap(UiCursorRecord* cursor, GfxBitmap* bitmap, u32 ref, bool allocate, i32 capacity);
// The same at the current scale mode (a transparent 8-bit bitmap).
i32 load_res_bitmap_scaled(UiCursorRecord* cursor, GfxBitmap* bitmap, u32 ref, bool allocate, i32 capacity);
// Frees pixels allocated by the two loaders.
void free_res_bitmap_pixels(GfxBitmap* bitmap);
