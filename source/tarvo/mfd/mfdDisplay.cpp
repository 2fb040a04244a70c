// The MFD screens: records and regions, canvases over the slice bitmaps,
// slot buttons with popup labels, full-screen overlays, text and the zoom.
#include <cstdlib>
#include <cstdint>
#include <cstring>

#include "source/present/vdSliceSet.h"
#include "source/present/vdUICoords.h"
#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "source/libraries/tw/twalloc.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/sound/sfx.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/korres.h"
#include "source/tarvo/utils/uiDraw.h"
#include "source/tarvo/utils/uiMisc.h"
#include "source/tarvo/utils/uiScale.h"
#include "source/tarvo/utils/uiValues.h"
#include "source/tarvo/objects/levelMapState.h"
#include "zulEngine/source/core/cvar.h"

// Gives the MFDs their screen side: input regions, canvases over slice bitmaps, slot buttons and
// text. mfd_create_regions computes the rectangles, builds the regions of the normal or the
// full-screen view and makes the canvases if there are none yet. Normal screens send input
// straight to mfd_screen_handler; full-screen ones go through mfd_fullscreen_handler, which adds a
// test for drawn pixels. The text calls draw on whichever canvas is current, so a caller has to
// set one first and mark its bitmap dirty.
GfxCanvas mfd_canvas[NUM_MFDS];
GfxCanvas mfd_button_canvas[NUM_MFDS];
GfxCanvas* mfd_current_canvas = nullptr;
u8 mfd_canvases_made = 0;
i32 mfd_last_hovered[NUM_MFDS] = {-1, -1};
char* mfd_button_labels[MFD_NUM_VIRTUAL_SLOTS] = {};
u8 mfd_string_wrap = 1;
// 0 draws text without an outline, 1 with one, 2 with one in the full-screen view alone.
u8 mfd_string_outline = 2;

UiCursor* (*mfd_build_popup)(u8 mfd, const char* label) = nullptr;

namespace
{
char s_label_text[128];
u8 s_force_saved[4];
u8 s_mode_saved[4];
u8 s_bracket_depth = 0;
u8 s_scale_nesting = 0;
bool s_nested[4];

bool InCyberspace()
{
    return player_in_cyberspace();
}

bool PopupCursorsOn()
{
    zulCvar* c = Cvar_Find("popup_cursors");
    return c && c->GetBool();
}

u8 MfdOf(void* data)
{
    return (u8)(uintptr_t)data;
}
} // namespace

// Saves the caller's scale settings by depth and forces scaling. Starting in mode 5, the outer
// call saves 5 and sets 6, an inner call saves 6, and the matching ends put back 6 and then 5. The
// index stops at 3 to stay inside the four-entry arrays.
void mfd_bracket_begin()
{
    const u8 d = s_bracket_depth < 4 ? s_bracket_depth : 3;
    s_force_saved[d] = ui_scale_force;
    s_mode_saved[d] = ui_scale_mode;
    ui_scale_force = UI_FORCE_ALL;
    s_nested[d] = ui_scale_mode == 5 || s_scale_nesting != 0;
    if (s_nested[d])
    {
        ++s_scale_nesting;
        ui_scale_mode = 6;
    }
    ++s_bracket_depth;
}

// The depth steps back first, so the index is the one the matching begin used. An end without a
// begin is ignored.
void mfd_bracket_end()
{
    if (s_bracket_depth == 0)
        return;
    --s_bracket_depth;
    const u8 d = s_bracket_depth < 4 ? s_bracket_depth : 3;
    if (s_nested[d])
    {
        --s_scale_nesting;
        ui_scale_mode = s_mode_saved[d];
    }
    ui_scale_force = s_force_saved[d];
}

// Entries 2 and 3 of a rectangle are edges, not sizes: a screen at x 10 with width 75 ends at 85.
// Hit tests subtract entries 0 and 1, so this must run before input arrives.
void mfd_compute_rects()
{
    for (u8 m = 0; m < NUM_MFDS; ++m)
    {
        MfdRecord& r = mfd_records[m];
        r.id = m;
        r.screen[0] = (i16)ui_value(m == 0 ? 6 : 7);
        r.screen[1] = (i16)ui_value(8);
        r.screen[2] = (i16)(r.screen[0] + ui_value(9));
        r.screen[3] = (i16)(r.screen[1] + ui_value(10));
        r.strip[0] = (i16)ui_value(m == 0 ? 11 : 12);
        r.strip[1] = (i16)ui_value(14);
        r.strip[2] = (i16)(r.strip[0] + ui_value(13));
        r.strip[3] = (i16)(r.strip[1] + ui_value(15));
    }
}

namespace
{
// Destroys the region the record already had, so building again does not leave the old one behind;
// a null parent just tears down. The MFD number travels as the handler's data pointer.
void MakeRegion(UiRegion* parent, UiRegion* region, const i16 rect[4], i32 z, i32 element, UiHandlerFn fn,
                u8 mfd)
{
    if (region->r)
        destroy_region(region);
    std::memset(region, 0, sizeof *region);
    if (!parent)
        return;
    UiRect r = {rect[0], rect[1], rect[2], rect[3]};
    if (create_region(parent, region, &r, z, 0x0F, nullptr) != 0)
        return;
    region->element = element;
    i32 id = 0;
    install_region_handler(region, 0x0C, fn, (void*)(uintptr_t)mfd, &id);
}
} // namespace

void mfd_create_regions(bool full_screen, UiRegion* root)
{
    mfd_compute_rects();
    for (u8 m = 0; m < NUM_MFDS; ++m)
    {
        MfdRecord& r = mfd_records[m];
        if (full_screen)
        {
            MakeRegion(root, &r.fullscreen_screen_region, r.screen, 0, m == 0 ? 4 : 8,
                       &mfd_fullscreen_handler, m);
            MakeRegion(root, &r.fullscreen_strip_region, r.strip, 2, m == 0 ? 6 : 10, &mfd_buttons_handler,
                       m);
            // The full-screen regions share their normal twins' cursors.
            if (r.screen_region.r && !r.screen_region.cursors)
            {
                // From the UI library's allocator: destroying the region
                // frees the stack there.
                r.screen_region.cursors = (UiCursorStack*)TW_MALLOC(sizeof(UiCursorStack));
                if (r.screen_region.cursors && init_cursor_stack(r.screen_region.cursors) != 0)
                {
                    TW_FREE(r.screen_region.cursors);
                    r.screen_region.cursors = nullptr;
                }
            }
            r.fullscreen_screen_region.cursors = nullptr;
        }
        else
        {
            MakeRegion(root, &r.screen_region, r.screen, 0, m == 0 ? 3 : 7, &mfd_screen_handler, m);
            MakeRegion(root, &r.strip_region, r.strip, 0, m == 0 ? 5 : 9, &mfd_buttons_handler, m);
        }
    }
    if (!mfd_canvases_made)
        mfd_create_canvases();
}

// Without a slice set the made flag stays 0, so the next mfd_create_regions tries again.
void mfd_create_canvases()
{
    if (!vd::cSlices)
        return;
    for (u8 m = 0; m < NUM_MFDS; ++m)
    {
        // Adding 3 and dropping the low two bits makes the width a multiple of 4: 150 becomes 152,
        // and 152 stays.
        const i32 w = (i32)(vdUICoords::GetValue640(4) * vdUICoords::GetScale(4) + 3) & ~3;
        const i32 h = (i32)(vdUICoords::GetValue640(5) * vdUICoords::GetScale(5));
        vd::cSlices->CreateCanvas(&mfd_canvas[m], 5 + m, w, w, h);
        vd::cSlices->CreateCanvas(&mfd_button_canvas[m], 7 + m, 12, 12, 134);
    }
    mfd_canvases_made = 1;
}

// Gadgets are freed even when no canvases exist. The cleared flag lets mfd_create_regions build
// the canvases again.
void mfd_free_canvases()
{
    mfd_free_all_gadgets();
    if (!mfd_canvases_made)
        return;
    if (vd::cSlices)
        for (int b = 5; b <= 8; ++b)
        {
            vdSoftTexture& t = vd::cSlices->Bitmap(b);
            // The slice set makes canvas buffers with new[].
            for (u8*& buf : t.buffers)
            {
                delete[] buf;
                buf = nullptr;
            }
        }
    mfd_canvases_made = 0;
    mfd_current_canvas = nullptr;
}

void mfd_free_buffers()
{
    for (u8 m = 0; m < NUM_MFDS; ++m)
        if (mfd_build_popup)
            mfd_build_popup(m, nullptr);
    // -1 matches no button, so the next event over a strip counts as a new hover and can build its
    // popup afresh.
    mfd_last_hovered[0] = mfd_last_hovered[1] = -1;
}

// Packs the labels one after another into a shared 128-byte buffer: texts of 6 and 3 characters
// start at 0 and 7, and the third label at 11.
void mfd_load_button_labels()
{
    size_t used = 0;
    for (int i = 0; i < MFD_NUM_VIRTUAL_SLOTS; ++i)
    {
        mfd_button_labels[i] = s_label_text + used;
        const size_t left = sizeof s_label_text - used;
        get_string_by_ref(RES_REF(0x86C, 65 + i), s_label_text + used, left);
        used += std::strlen(s_label_text + used) + 1;
        // Holding used at 127 leaves a later label one byte inside the buffer; past 128, left
        // would wrap to a huge size.
        if (used >= sizeof s_label_text)
            used = sizeof s_label_text - 1;
    }
}

void mfd_mark_dirty(u8 mfd)
{
    if (vd::cSlices && mfd < NUM_MFDS)
        vd::cSlices->MarkDirty(5 + mfd);
}

// What the MFDs show counts as seen once the overlays open, so a new slot becomes in use before
// the refresh.
void mfd_open_both_overlays()
{
    for (u8 m = 0; m < NUM_MFDS; ++m)
    {
        const u8 b = player_state.mfd_current_slot[m] % MFD_NUM_VIRTUAL_SLOTS;
        const u8 slot = player_state.mfd_slot_map[m][b] % MFD_NUM_SLOTS;
        if (player_state.mfd_slot_status[slot] == MFD_SLOT_NEW)
        {
            player_state.mfd_slot_status[slot] = MFD_SLOT_IN_USE;
            if (InCyberspace())
                mfd_draw_slot_button((u8)(1 - m), b);
        }
        mfd_refresh(m);
        if (fullscreen_view)
            mfd_open_overlay(m);
    }
}

void mfd_show_normal(u8 mfd)
{
    if (mfd < NUM_MFDS)
        mfd_current_canvas = &mfd_canvas[mfd];
}

// The region's inactive flag follows the overlay bit, so a closed overlay's region is switched off
// along with its picture.
void mfd_show_fullscreen(u8 mfd)
{
    if (mfd >= NUM_MFDS)
        return;
    UiRegion& r = mfd_records[mfd].fullscreen_screen_region;
    if (fullscreen_hud_flags & hud_overlay_bit(mfd))
    {
        mfd_current_canvas = &mfd_canvas[mfd];
        if (vd::cSlices)
            vd::cSlices->Show(6 + mfd);
        r.status_flags &= ~UI_REGION_INACTIVE;
    }
    else
        r.status_flags |= UI_REGION_INACTIVE;
}

// Status picks the colour from the table, a new slot falls back to the empty colour 203 in blink
// phase 0, and the current button's 119 beats both.
void mfd_draw_slot_button(u8 mfd, u8 button)
{
    if (mfd >= NUM_MFDS || button >= MFD_NUM_VIRTUAL_SLOTS)
        return;
    if (InCyberspace() && fullscreen_view)
        return;
    const u8 slot = player_state.mfd_slot_map[mfd][button] % MFD_NUM_SLOTS;
    static const u8 kColour[4] = {203, 53, 162, 221};
    const u8 status = player_state.mfd_slot_status[slot] & 3;
    i32 colour = kColour[status];
    if (status == MFD_SLOT_NEW && mfd_blink_phase == 0)
        colour = 203;
    if (player_state.mfd_current_slot[mfd] == button)
        colour = 119;
    const u8 force = ui_scale_force;
    ui_scale_force = UI_FORCE_ALL;
    // Once the strip canvases exist the button always lands on its own
    // strip, whichever canvas the caller had current.
    if (mfd_canvases_made)
        canvas_push(&mfd_button_canvas[mfd]);
    if (gfx_cur_canvas)
    {
        gfx_cur_canvas->colour = colour;
        // Buttons lie 26 apart and are 17 high: button 2 runs from y 59 to 76.
        ui_fill_rect(2, 7 + 26 * button, 8, 24 + 26 * button);
    }
    if (mfd_canvases_made)
    {
        canvas_pop();
        if (vd::cSlices)
            vd::cSlices->MarkDirty(7 + mfd);
    }
    ui_scale_force = force;
}

// An alert slot shows no popup and takes no press. In cyberspace the strip does nothing but drop
// its cursor.
bool mfd_buttons_handler(UiEvent* event, UiRegion* region, void* data)
{
    const u8 mfd = MfdOf(data);
    if (mfd >= NUM_MFDS)
        return false;
    if (InCyberspace())
    {
        set_region_base_cursor(region, nullptr, true);
        return false;
    }
    const i32 pitch = ui_value(16) + ui_value(17);
    const i32 dy = event->y - ui_value(14);
    if (pitch <= 0 || dy < 0)
        return true;
    // rest tells a button from the gap below it. If button and gap were 17 and 9, dy 60 would give
    // button 2 with rest 8, a hit, and dy 50 button 1 with rest 24, in the gap. An index of 5 or
    // more lies below the last button.
    const i32 index = dy / pitch, rest = dy % pitch;
    const u8 slot = index < MFD_NUM_VIRTUAL_SLOTS ? player_state.mfd_slot_map[mfd][index] % MFD_NUM_SLOTS : 0;
    const bool alert = index < MFD_NUM_VIRTUAL_SLOTS && player_state.mfd_slot_status[slot] == MFD_SLOT_ALERT;
    const bool popups = PopupCursorsOn();
    if ((alert || !popups) && index != mfd_last_hovered[mfd])
    {
        mfd_last_hovered[mfd] = index;
        set_region_base_cursor(region, nullptr, true);
    }
    if (!alert)
    {
        // The popup is built when the pointer reaches another button, not on every event. Building
        // frees the one before, so the region must get the new cursor straight afterwards.
        if (index != mfd_last_hovered[mfd] && popups)
        {
            mfd_last_hovered[mfd] = index;
            UiCursor* popup = nullptr;
            if (mfd_build_popup && index < MFD_NUM_VIRTUAL_SLOTS && mfd_button_labels[index])
                popup = mfd_build_popup(mfd, mfd_button_labels[index]);
            set_region_base_cursor(region, popup, true);
        }
        if (event->type == UI_EVENT_MOUSE_BUTTON && (event->mouse.action & 0x82) && rest < ui_value(16) &&
            index < MFD_NUM_VIRTUAL_SLOTS)
            mfd_button_press(mfd, (u8)index);
    }
    return true;
}

namespace
{
// Some pixel in the 5 x 5 square around a canvas point is drawn; points
// outside the clip count as drawn.
bool HitCanvasPixels(const GfxCanvas& c, i32 px, i32 py)
{
    for (i32 y = py - 2; y <= py + 2; ++y)
        for (i32 x = px - 2; x <= px + 2; ++x)
        {
            // Clip edges are 16.16 fixed point, so >> 16 gives whole pixels. This test must come
            // before the read below, which would otherwise index outside the canvas at its edges.
            if (x < (c.clip_left >> 16) || y < (c.clip_top >> 16) || x >= (c.clip_right >> 16) ||
                y >= (c.clip_bottom >> 16))
                return true;
            if (c.bm.bits[(size_t)y * c.bm.row + (size_t)x] != 0)
                return true;
        }
    return false;
}
} // namespace

// The panel gets the event first; what it leaves is taken where drawn pixels lie near the pointer
// and refused where the overlay is see-through. Without a canvas to test, the event counts as
// taken.
bool mfd_fullscreen_handler(UiEvent* event, UiRegion* region, void* data)
{
    const u8 mfd = MfdOf(data);
    if (mfd >= NUM_MFDS || !(fullscreen_hud_flags & hud_overlay_bit(mfd)))
        return false;
    if (mfd_screen_handler(event, region, data))
        return true;
    if (!mfd_canvas[mfd].bm.bits)
        return true;
    // Classic units relative to the MFD screen, to canvas pixels.
    const MfdRecord& r = mfd_records[mfd];
    const i32 w = r.screen[2] - r.screen[0], h = r.screen[3] - r.screen[1];
    if (w <= 0 || h <= 0)
        return true;
    // Multiplying before dividing keeps precision: with a screen 75 wide and a canvas 152 wide,
    // offset 70 becomes 10640 / 75 = 141, where 152 / 75 first would give 140.
    const i32 px = (event->x - r.screen[0]) * mfd_canvas[mfd].bm.w / w;
    const i32 py = (event->y - r.screen[1]) * mfd_canvas[mfd].bm.h / h;
    return HitCanvasPixels(mfd_canvas[mfd], px, py);
}

// 3 and 7 are the element numbers mfd_create_regions gives the normal screens, so the zoom aims at
// those in either view.
void mfd_zoom_from_rect(const i16 rect[4], u8 mfd)
{
    if (mfd >= NUM_MFDS)
        return;
    play_sound_effect(84, 1, 0, 0, 0);
    vdUIRect to;
    vdUICoords::GetElementRect(mfd == 0 ? 3 : 7, to);
    const i16 target[4] = {to.x0, to.y0, to.x1, to.y1};
    animate_zoom_rect(rect, target);
}

i32 mfd_black()
{
    return fullscreen_view ? 0 : 1;
}

void mfd_clear()
{
    GFX_ENTRY(CANVAS_OP_CLEAR, GfxValueFn)(mfd_black());
}

namespace
{
// The canvas font set to a font resource for a measurement.
struct FontScope
{
    // Must stay declared before keep, whose initialiser reads it; members are set up in
    // declaration order.
    GfxCanvas* c = gfx_cur_canvas;
    GfxFont* keep = c ? c->font : nullptr;
    explicit FontScope(u16 font)
    {
        if (c)
            c->font = (GfxFont*)ResGetPtr(font);
    }
    ~FontScope()
    {
        if (c)
            c->font = keep;
    }
};
} // namespace

// With a canvas the scaled UI call measures, as in mfd_draw_string; without one the font resource
// is measured directly, and a missing font leaves both sizes at 0.
void mfd_string_size(const char* text, u16 font, i32* w, i32* h)
{
    FontScope scope(font);
    *w = *h = 0;
    if (scope.c)
        ui_string_size(text, w, h);
    else if (GfxFont* f = (GfxFont*)ResGetPtr(font))
        font_string_size(f, text, w, h);
}

i32 mfd_string_width(const char* text, u16 font)
{
    i32 w = 0, h = 0;
    mfd_string_size(text, font, &w, &h);
    return w;
}

// Wraps in place, so the caller must pass a writable buffer.
void mfd_wrap_string(char* text, i32 width, u16 font)
{
    FontScope scope(font);
    if (scope.c)
        ui_wrap_string(text, width);
    else if (GfxFont* f = (GfxFont*)ResGetPtr(font))
        font_wrap_string(f, text, width);
}

// Leaves the canvas with this font and colour; of the canvas settings changed here, the clip alone
// is put back.
u32 mfd_draw_string(const char* text, i32 x, i32 y, i32 colour, u16 font)
{
    char buf[320];
    // Works on a copy because wrapping writes into the text. Strings beyond 319 characters are
    // cut, and null reads as empty.
    std::strncpy(buf, text ? text : "", sizeof buf - 1);
    buf[sizeof buf - 1] = 0;
    const i32 width = ui_value(9), height = ui_value(10);
    x = x < 0 ? 0 : (x > width - 1 ? width - 1 : x);
    y = y < 0 ? 0 : (y > height - 1 ? height - 1 : y);
    GfxCanvas* c = gfx_cur_canvas;
    if (!c)
        return 0;
    GfxFont* f = (GfxFont*)ResGetPtr(font);
    c->font = f;
    const i32 outline = (mfd_string_outline == 1 || (mfd_string_outline == 2 && fullscreen_view)) ? 1 : 0;
    // Wrapped and measured in the font that draws it: scaled, that is the
    // wider high-resolution font, and the clip below would cut the text.
    if (mfd_string_wrap)
        ui_wrap_string(buf, width - x - 1);
    i32 w = 0, h = 0;
    ui_string_size(buf, &w, &h);
    // Cut so that text and outline end at the screen's edge: width 75, x 10 and an outline of 1
    // leave at most 64, and 10 + 64 + 1 is 75.
    if (w >= width - outline - x)
        w = width - outline - x;
    if (h >= height - outline - y)
        h = height - outline - y;
    if (w > 0 && h > 0)
    {
        const fix cl = c->clip_left, ct = c->clip_top, cr = c->clip_right, cb = c->clip_bottom;
        ui_set_clip_rect(x - outline > 0 ? x - outline : 0, y - outline > 0 ? y - outline : 0,
                         x + w + outline, y + h + outline);
        c->colour = colour;
        ui_draw_string_outlined(buf, x, y, outline ? 1 : 0);
        c->clip_left = cl;
        c->clip_top = ct;
        c->clip_right = cr;
        c->clip_bottom = cb;
    }
    // These are the sizes after cutting, so a caller can place the next text by what was really
    // drawn.
    return (u32)(u16)w | ((u32)(u16)h << 16);
}
