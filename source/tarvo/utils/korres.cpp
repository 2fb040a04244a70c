/*
 * Looks up bitmap items in compound resources and either draws them on the current canvas or
 * copies them out for the caller. Drawing and loading both start from res_bitmap_item, whose
 * header copy still points at pixels owned by the resource. The draw variants differ in whether
 * position, size, both or neither follow the UI scale. The loaders give the caller pixels apart
 * from the resource; the scaled one takes an unscaled copy first and draws it into an off-screen
 * canvas laid over the output.
 */
#include "source/tarvo/utils/korres.h"

#include <cstdlib>
#include <cstring>

#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "source/tarvo/gamesys/criticalError.h"
#include "source/tarvo/utils/uiDraw.h"
#include "source/tarvo/utils/uiScale.h"

#define CRITERR_NO_BITMAP 12297
#define CRITERR_SCALED_NO_PIXELS 12293

GfxBitmap res_bitmap_item(u32 ref, i16* anchor)
{
    // Items are only 4-aligned inside a compound block: copy the header out.
    const u8* p = (const u8*)ResGetRefPtr(ref);
    if (!p)
        report_critical_error(CRITERR_NO_BITMAP);
    ResBitmapItem item;
    std::memcpy(&item, p, sizeof item);
    if (anchor)
        for (int k = 0; k < 4; ++k)
            anchor[k] = (i16)item.extra[k];
    return item.bm;
}

void ui_draw_res_bitmap(u32 ref, i32 x, i32 y)
{
    GfxBitmap bm = res_bitmap_item(ref);
    ui_draw_bitmap(&bm, x, y);
}

// The high half of ref is the resource id and the low half the item index, checked against the
// item count in the block's first 16 bits. For 0x02590005 the count of resource 0x259 must be at
// least 6. A resource whose data is not loaded counts as absent.
bool ui_res_item_present(u32 ref)
{
    const ResId id = (ResId)(ref >> 16);
    return ResExists(id) && res_desc_table[id].data && (u16)ref < *(const u16*)res_desc_table[id].data;
}

void ui_draw_res_bitmap_if_present(u32 ref, i32 x, i32 y)
{
    if (ui_res_item_present(ref))
        ui_draw_res_bitmap(ref, x, y);
}

// Ignores the UI scale: x and y are canvas pixels and the art keeps its own size.
void ui_draw_res_bitmap_raw(u32 ref, i32 x, i32 y)
{
    GfxBitmap item = res_bitmap_item(ref);
    GfxBitmap* bm = &item;
    GFX_ENTRY(CANVAS_OP_BITMAP_CLIPPED + 2 * bm->type, GfxBitmapFn)(bm, x, y);
}

// Scales the position only, so the art keeps its own size. At a factor of 2.0 (0x20000), x = 10
// becomes 20.
void ui_draw_res_bitmap_at(u32 ref, i32 x, i32 y)
{
    GfxBitmap item = res_bitmap_item(ref);
    GfxBitmap* bm = &item;
    x = (i32)(((i64)x * ui_factor(UI_SCALE_X)) >> 16);
    y = (i32)(((i64)y * ui_factor(UI_SCALE_Y)) >> 16);
    GFX_ENTRY(CANVAS_OP_BITMAP_CLIPPED + 2 * bm->type, GfxBitmapFn)(bm, x, y);
}

// Takes its factors straight from the scale table instead of ui_factor, and scales both position
// and size. A mode outside the table is treated as mode 0, which means a factor of 1.0.
void ui_draw_res_bitmap_hires(u32 ref, i32 x, i32 y)
{
    GfxBitmap item = res_bitmap_item(ref);
    GfxBitmap* bm = &item;
    const u8 m = ui_scale_mode < UI_SCALE_MODES ? ui_scale_mode : 0;
    const fix fx = m ? ui_scale_factors[UI_SCALE_X][1][m] : 0x10000;
    const fix fy = m ? ui_scale_factors[UI_SCALE_Y][1][m] : 0x10000;
    if (fx == 0x10000 && fy == 0x10000)
    {
        GFX_ENTRY(CANVAS_OP_BITMAP_CLIPPED + 2 * bm->type, GfxBitmapFn)(bm, x, y);
        return;
    }
    auto s = [](i32 v, fix f) { return (i32)(((i64)v * f) >> 16); };
    GFX_ENTRY(CANVAS_OP_SCALE_BITMAP + 2 * bm->type + 1, GfxScaleFn)
    (bm, s(x, fx), s(y, fy), s(bm->w, fx), s(bm->h, fy));
}

i32 res_bitmap_width(u32 ref)
{
    return res_bitmap_item(ref).w;
}

i32 res_bitmap_height(u32 ref)
{
    return res_bitmap_item(ref).h;
}

namespace
{
// Packs the item's rows (w bytes each) into dst.
void CopyPixels(const GfxBitmap* src, u8* dst)
{
    // Source rows can be wider apart than w, so each is copied alone. With w 3 and row 4, the
    // second row is read from offset 4 and written at 3.
    for (i32 y = 0; y < src->h; ++y)
        std::memcpy(dst + (size_t)y * src->w, src->bits + (size_t)y * src->row, (size_t)src->w);
}

// The cursor keeps a pointer to the caller's bitmap, which must outlive it. The hot spot packs x
// low and y high: (3, 5) gives 0x00050003. The u16 casts stop a negative x from spilling into y.
void FillCursor(UiCursorRecord* cursor, GfxBitmap* bitmap, i32 hx, i32 hy, i32 w, i32 h)
{
    if (!cursor)
        return;
    cursor->base.data = nullptr;
    cursor->base.bitmap = bitmap;
    cursor->base.hotspot = (u32)(u16)hx | ((u32)(u16)hy << 16);
    cursor->width = (u16)w;
    cursor->height = (u16)h;
}
} // namespace

i32 load_res_bitmap(UiCursorRecord* cursor, GfxBitmap* bitmap, u32 ref, bool allocate, i32 capacity)
{
    i16 anchor[4];
    const GfxBitmap header = res_bitmap_item(ref, anchor);
    const GfxBitmap* item = &header;
    const i32 w = item->w > 0 ? item->w : 0, h = item->h > 0 ? item->h : 0;
    const size_t bytes = (size_t)w * (size_t)h;
    u8* pixels = nullptr;
    if (allocate)
    {
        // malloc(0) may return null, which would look like a failed allocation, so an empty item
        // asks for one byte.
        pixels = (u8*)std::malloc(bytes ? bytes : 1);
        if (!pixels)
            return KORRES_NO_MEMORY;
    }
    else
    {
        // The caller must set bitmap->bits beforehand. A negative capacity is refused before the
        // cast could turn it into a huge size.
        if (!bitmap->bits || capacity < 0 || bytes > (size_t)capacity)
            return KORRES_TOO_SMALL;
        pixels = bitmap->bits;
    }
    CopyPixels(item, pixels);
    *bitmap = *item;
    // The header copied above brought the resource's pixel pointer and row stride; both must now
    // describe the packed copy.
    bitmap->bits = pixels;
    bitmap->row = (u16)w;
    FillCursor(cursor, bitmap, anchor[0], anchor[1], w, h);
    return KORRES_OK;
}

i32 load_res_bitmap_scaled(UiCursorRecord* cursor, GfxBitmap* bitmap, u32 ref, bool allocate, i32 capacity)
{
    // Shared by other UI drawing, so both ways out below put the old value back.
    const u8 force = ui_scale_force;
    ui_scale_force = UI_FORCE_ALL;
    GfxBitmap temp;
    UiCursorRecord unscaled;
    if (load_res_bitmap(&unscaled, &temp, ref, true, 0) != KORRES_OK)
        report_critical_error(CRITERR_SCALED_NO_PIXELS);
    i16 anchor[4];
    res_bitmap_item(ref, anchor);
    const bool scaled = ui_scale_mode != 0;
    const fix fx = ui_factor(UI_SCALE_X), fy = ui_factor(UI_SCALE_Y);
    auto s = [](i32 v, fix f) { return (i32)(((i64)v * f) >> 16); };
    const i32 w = scaled ? s(temp.w, fx) : temp.w;
    const i32 h = scaled ? s(temp.h, fy) : temp.h;
    const size_t bytes = (size_t)(w > 0 ? w : 0) * (size_t)(h > 0 ? h : 0);
    u8* out = nullptr;
    if (allocate)
        out = (u8*)std::malloc(bytes ? bytes : 1);
    else if (bitmap->bits && capacity >= 0 && bytes <= (size_t)capacity)
        out = bitmap->bits;
    // Shared exit for a failed allocation and a buffer that is missing or too small; the temporary
    // copy is freed here too.
    if (!out)
    {
        std::free(temp.bits);
        ui_scale_force = force;
        return allocate ? KORRES_NO_MEMORY : KORRES_TOO_SMALL;
    }
    bitmap_init(bitmap, out, GFX_BMT_FLAT8, GFX_BMF_TRANSPARENT, w, h);
    GfxCanvas canvas;
    canvas_init(&canvas, out, GFX_BMT_FLAT8, w, w, h);
    canvas_push(&canvas);
    // Transparent pixels of the source are not drawn, so without the clear they would keep
    // whatever the buffer held before.
    GFX_ENTRY(CANVAS_OP_CLEAR, GfxValueFn)(0);
    ui_draw_bitmap(&temp, 0, 0);
    canvas_pop();
    std::free(temp.bits);
    i32 hx = anchor[0], hy = anchor[1];
    if (scaled)
    {
        // Aims at the middle of the scaled pixel by averaging its edge and the next one's. At a
        // factor of 3.0, hx = 2 gives (6 + 9) / 2 = 7, not 6.
        hx = (s(hx, fx) + s(hx + 1, fx)) / 2;
        hy = (s(hy, fy) + s(hy + 1, fy)) / 2;
    }
    FillCursor(cursor, bitmap, hx, hy, w, h);
    ui_scale_force = force;
    return KORRES_OK;
}

// Only for pixels that a loader allocated, not for a caller's own buffer. Clearing the pointer
// makes a second call harmless.
void free_res_bitmap_pixels(GfxBitmap* bitmap)
{
    std::free(bitmap->bits);
    bitmap->bits = nullptr;
}
