// The mouse-cursor picture of an object carried on the cursor: the type's
// inventory art with a label under it, centred, in canvas pixels.
#include "source/tarvo/neural/inventory/inventory.h"

#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/tarvo/gamesys/criticalError.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/objects/objectArt.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/korres.h"
#include "source/tarvo/utils/uiDraw.h"
#include "source/tarvo/utils/uiScale.h"
#include "source/tarvo/utils/uiValues.h"

#include <new>
#include <vector>

namespace
{
// Reused by every cursor; sized to the largest picture asked for, so a
// large picture in a scaled mode never ends the game.
std::vector<u8> s_pixels;
GfxBitmap s_bitmap;
UiCursorRecord s_cursor;

i32 Scale(i32 v, i32 table)
{
    return (i32)(((i64)v * ui_factor(table)) >> 16);
}
} // namespace

UiCursor* inventory_make_object_cursor(ObjID id)
{
    if (id <= 0 || id >= NUM_OBJECTS)
        return nullptr;
    const u8* icon = obj_type_icons[obj_type_index(objs[id])];
    ResBitmapItem art = art_frame_header(icon);
    const i32 aw = art.bm.bits ? art.bm.w : 0, ah = art.bm.bits ? art.bm.h : 0;
    GfxFont* font = (GfxFont*)ResGetPtr(603);
    char label[64];
    get_string_by_ref(RES_REF(0x871, 95), label, sizeof label);
    i32 lw = 0, lh = 0;
    font_string_size(font, label, &lw, &lh);
    ++lw;
    ++lh;

    const u8 saved_force = ui_scale_force, saved_mode = ui_scale_mode;
    ui_scale_force = UI_FORCE_ALL;
    if (ui_scale_mode == 5)
        ui_scale_mode = 2;
    const bool scaled = ui_scale_mode != 0;
    i32 w = aw > lw ? aw : lw, h = ah + lh;
    if (scaled)
    {
        w = Scale(w, UI_SCALE_X);
        h = Scale(h, UI_SCALE_Y);
    }
    if (w < 1)
        w = 1;
    if (h < 1)
        h = 1;
    const size_t need = (size_t)w * (size_t)h;
    if (s_pixels.size() < need)
    {
        try
        {
            s_pixels.resize(need);
        }
        catch (const std::bad_alloc&)
        {
            report_critical_error((CriticalErrorCode)(CRITERR_MEM | 0x6));
        }
    }
    bitmap_init(&s_bitmap, s_pixels.data(), GFX_BMT_FLAT8, GFX_BMF_TRANSPARENT, w, h);
    GfxCanvas c;
    canvas_init(&c, s_pixels.data(), GFX_BMT_FLAT8, w, w, h);
    canvas_push(&c);
    GFX_ENTRY(CANVAS_OP_CLEAR, GfxValueFn)(0);
    c.font = font;
    // Positions in classic units.
    const i32 cw = scaled ? Scale(w, UI_SCALE_INV_X) : w;
    const i32 ch = scaled ? Scale(h, UI_SCALE_INV_Y) : h;
    if (art.bm.bits)
        ui_draw_bitmap(&art.bm, (cw - aw) / 2, 0);
    c.colour = 76;
    ui_draw_string_outlined(label, (cw - lw) / 2 + (scaled ? 0 : 1), ch - lh, 1);
    canvas_pop();
    ui_scale_force = saved_force;
    ui_scale_mode = saved_mode;

    s_cursor.base.data = nullptr;
    s_cursor.base.bitmap = &s_bitmap;
    s_cursor.base.hotspot = (u32)(u16)(w / 2) | ((u32)(u16)(h / 2) << 16);
    s_cursor.width = (u16)w;
    s_cursor.height = (u16)h;
    return &s_cursor.base;
}

// Panels call these from their expose with the MFD canvas current.
void mfd_clear_panel_mark()
{
    if (fullscreen_view)
        return;
    ui_set_clip_rect(0, 0, ui_value(9), ui_value(10));
    // The screens' black: colour 0 would let the HUD frame show through
    // behind the puzzles and their instructions.
    mfd_clear();
}

void mfd_clear_panel_background()
{
    ui_set_clip_rect(0, 0, ui_value(9), ui_value(10));
    GFX_ENTRY(CANVAS_OP_CLEAR, GfxValueFn)(0);
    // A missing bitmap is the resource library's critical error.
    ui_draw_res_bitmap(RES_REF(0x25, 1), 0, 0);
}
