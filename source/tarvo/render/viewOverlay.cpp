// The view-effect canvas and the views' post-draw and custom-draw hooks.
#include "source/tarvo/render/viewOverlay.h"

#include <algorithm>
#include <cstring>

#include "source/present/vdBMCache.h"
#include "source/present/vdSliceSet.h"
#include "source/present/vdUICoords.h"
#include "source/libraries/res/res.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/core/trapHooks.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/gamesys/trapActions.h"
#include "source/tarvo/gamesys/viewMouse.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/playerDamage.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/viewEffects.h"
#include "source/tarvo/objects/weaponAmmo.h"
#include "source/tarvo/objects/weapons.h"
#include "source/tarvo/render/frsetup.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/korres.h"

GfxCanvas view_effect_canvas;
GfxCanvas hud_overlay_canvas;

namespace
{
const int kEffectBitmap = 29, kEffectSlice = 31;
const int kHudOverlayBitmap = 28;
const int kHandBitmap = 23, kHandSlice = 4, kBeamSlice = 24;
const i32 kBeamFiring = 112, kBeamIdle = 101;
bool s_began = false;
i16 s_scroll = 0;
// The frame's noise bitmap, made at the first call of a frame.
GfxBitmap* s_noise = nullptr;
const vdAtlasEntry* s_noise_entry = nullptr;
bool s_noise_made = false;

u8* Pixels(i32* w, i32* h)
{
    *w = view_effect_canvas.bm.row;
    *h = view_effect_canvas.bm.h;
    return view_effect_canvas.bm.bits;
}
void ShowCanvas()
{
    if (vd::cSlices)
    {
        vd::cSlices->MarkDirty(kEffectBitmap);
        vd::cSlices->Show(kEffectSlice);
    }
}
} // namespace

void view_effect_canvas_setup(i32 width, i32 height)
{
    width = (width + 3) & ~3;
    if (width <= 0 || height <= 0)
        return;
    if (view_effect_canvas.bm.bits && view_effect_canvas.bm.w == width && view_effect_canvas.bm.h == height)
        return;
    if (vd::cSlices)
        vd::cSlices->CreateCanvas(&view_effect_canvas, kEffectBitmap, width, width, height);
}

void hud_overlay_canvas_setup(i32 w, i32 h)
{
    if (w <= 0 || h <= 0 || !vd::cSlices)
        return;
    const float scale = vdUICoords::Anchor(4).scaleY;
    const i32 vh = scale > 1.f ? (i32)((float)h / scale) : h;
    const i32 q = (i32)(((i64)w * vh / h + 3) & ~3);
    if (vh > 0 && q > 0)
    {
        vd::cSlices->CreateCanvas(&hud_overlay_canvas, kHudOverlayBitmap, q, q, vh);
        // Cleared whole by hud_draw_overlay_text each time it is drawn.
        vd::cSlices->SetRedrawnWhole(kHudOverlayBitmap);
    }
}

void begin_view_overlay()
{
    if (s_began)
        return;
    s_began = true;
    i32 w, h;
    if (u8* p = Pixels(&w, &h))
        std::memset(p, 0, (size_t)w * h);
    ShowCanvas();
}

void end_view_overlay_frame()
{
    s_began = false;
    s_noise_made = false;
    s_noise = nullptr;
    s_noise_entry = nullptr;
}

GfxBitmap* get_noise_bitmap(const vdAtlasEntry** entry)
{
    if (!s_noise_made && vd::cBMCache)
    {
        s_noise_made = true;
        int number = 0;
        s_noise =
            vd::cBMCache->AllocUnmapped(&s_noise_entry, &number, 0, NOISE_BITMAP_SIZE, NOISE_BITMAP_SIZE);
        if (s_noise)
            noise_fill(s_noise->bits, s_noise->row, s_noise->h);
    }
    if (entry)
        *entry = s_noise_entry;
    return s_noise;
}

void copy_view_picture_overlay(u8* pixels, i32 w, i32 h)
{
    const ViewPictureOverlay& o = view_picture_overlay;
    const GfxBitmap* pic = fullscreen_view && o.full ? o.full : o.normal;
    if (!pixels || !pic || !pic->bits || w <= 0 || h <= 0)
        return;
    const i32 cw = std::min<i32>(w, pic->w), ch = std::min<i32>(h, pic->h);
    // Now and then (or with the switch) the whole picture flashes through:
    // every second pixel, or every pixel with the switch.
    const bool flash = (crt_rand() & 0x1FF) == 1;
    const i32 step = o.every_pixel ? 1 : 2;
    for (i32 y = 0; y < ch; ++y)
        for (i32 x = 0; x < cw; ++x)
        {
            const i32 i = y * cw + x;
            bool copy;
            if (flash || o.every_pixel)
                copy = i % step == 0;
            else
                copy = o.mask && (i >> 3) < o.mask_bytes && (o.mask[i >> 3] & (1 << (i & 7)));
            if (copy)
                pixels[y * w + x] = pic->bits[y * pic->row + x];
        }
}

namespace
{
void HideHand()
{
    if (vd::cSlices)
    {
        vd::cSlices->Hide(kHandSlice);
        vd::cSlices->Hide(kBeamSlice);
    }
}

void DrawWeaponHand()
{
    const WeaponSlot* slot = current_weapon_slot();
    if (!slot || !vd::cSlices)
        return HideHand();
    vdUIRect r;
    vdUICoords::GetElementRect(fullscreen_view ? 20 : 19, r);
    const i32 rect[4] = {r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0};
    if (rect[2] <= 0 || rect[3] <= 0)
        return HideHand();
    // Hand-to-hand weapons strike at the middle of the view; the others
    // follow the pointer.
    i32 px = rect[0] + rect[2] / 2, py = rect[1] + rect[3] / 2;
    fix u, v;
    if (slot->subclass != 3 && view_point_fraction(view_pointer_x, view_pointer_y, &u, &v))
    {
        px = rect[0] + (i32)(((i64)u * rect[2]) >> 16);
        py = rect[1] + (i32)(((i64)v * rect[3]) >> 16);
    }
    const WeaponHand hand = weapon_hand_geometry(rect, px, py);
    const u32 now = player_state.game_time;
    i32 bx, by;
    if (slot->subclass == 4 && player_state.target_obj &&
        tarvo::Interface().ObjectBoxCentre((ObjID)player_state.target_obj, &bx, &by))
    {
        vd::cSlices->ClearOverlayA();
        vd::cSlices->Show(kBeamSlice);
        vd::cSlices->AddOverlayA((float)(((i64)bx * rect[2]) >> 16), (float)(((i64)by * rect[3]) >> 16),
                                 (float)(hand.x - rect[0]), (float)(hand.y - rect[1]),
                                 now < weapon_fire.firing_until ? kBeamFiring : kBeamIdle, 0);
    }
    else
        vd::cSlices->Hide(kBeamSlice);
    const bool shown = (slot->subclass != 4 && slot->subclass != 5) || slot->ammo_or_heat < HEAT_REFUSED;
    if (!hand.ref || !shown)
        return vd::cSlices->Hide(kHandSlice);
    const GfxBitmap* frame = (const GfxBitmap*)ResGetRefPtr(hand.ref);
    GfxBitmap bm;
    std::memcpy(&bm, frame, sizeof bm);
    vd::cSlices->SetResourceBitmap(kHandBitmap, (i32)hand.ref);
    // The hand's scale follows the view's height; the view set-up keeps it
    // (view_set_slice_scale), so it is not set here.
    vd::cSlices->SetPivot(kHandSlice, bm.w / 2.f + hand.dx, (float)bm.h + hand.dy);
    vd::cSlices->SetPosition(kHandSlice, (float)hand.x, (float)hand.y);
    vd::cSlices->Show(kHandSlice);
}
} // namespace

void draw_main_view_overlay(i32)
{
    if (!level_map.cyberspace && view_sequence_state == 0)
        DrawWeaponHand();
    else
        HideHand();
    tarvo::Interface().MainViewHudDraw();
}

void draw_view_effects(GfxCanvas*, GfxCanvas*, i32, i32, u32 flags)
{
    // The canvas already holds this frame's noise or colour screen when the
    // custom draw ran: the effects go over it instead of clearing it (the
    // dying player's noise screen would never show otherwise).
    struct EndBegun
    {
        ~EndBegun() { s_began = false; }
    } end_begun;
    if (flags & 0x0F000000u)
        draw_main_view_overlay(0);
    else if (!gfx_cur_canvas || gfx_cur_canvas->bm.bits)
    {
        // Other views mark objects in their own picture; a view the game
        // renderer draws alone has no pixels to mark.
        tarvo::Interface().HudDrawObjectMarks(((flags >> 12) & 1) != 0);
    }
    // The effect canvas lies over the main view alone, and each effect steps
    // once a drawing of it: a display or side view drawn in the same frame
    // would clear what the main view painted and wear a hit's static down
    // several steps a frame, so only the main views paint it.
    if (!(flags & FR_DOUBLEB_MASK) || !(flags & 0x0F000000u))
        return;
    i32 w, h;
    u8* p = Pixels(&w, &h);
    switch (flags & VIEW_EFFECT_MASK)
    {
        case 1:
        {
            // The picture scrolls, restarting when a whole canvas has passed.
            const i32 step = 7;
            s_scroll = (i16)(s_scroll + step);
            if (vd::cSlices)
                vd::cSlices->SetScroll(1, step * 10);
            if (s_scroll > h)
                s_scroll = 0;
            break;
        }
        case VIEW_EFFECT_STATIC:
        case VIEW_EFFECT_BANDS:
        case VIEW_EFFECT_NOISE:
            begin_view_overlay();
            paint_view_effect(p, w, h);
            break;
        default:
            break;
    }
    if ((flags & VIEW_OVERLAY_MODE_MASK) == VIEW_OVERLAY_PICTURE && p)
    {
        begin_view_overlay();
        copy_view_picture_overlay(p, w, h);
    }
}

namespace
{
GfxBitmap s_effect_pictures[2];
const u16 kEffectPictures = 618;
} // namespace

void load_screen_effect_pictures()
{
    for (i32 item = 0; item < 2; ++item)
    {
        free_res_bitmap_pixels(&s_effect_pictures[item]);
        s_effect_pictures[item] = {};
        if (load_res_bitmap(nullptr, &s_effect_pictures[item], RES_REF(kEffectPictures, item), true, 0) !=
            KORRES_OK)
            s_effect_pictures[item] = {};
    }
    view_picture_overlay.normal = s_effect_pictures[1].bits ? &s_effect_pictures[1] : nullptr;
    view_picture_overlay.full = s_effect_pictures[0].bits ? &s_effect_pictures[0] : nullptr;
}

void draw_view_custom(GfxCanvas*, u32)
{
    ShowCanvas();
    i32 w, h;
    if (u8* p = Pixels(&w, &h))
        s_began = paint_view_custom(p, w, h);
}

void install_screen_effect_calls()
{
    set_screen_effect_pictures_loader(&load_screen_effect_pictures);
}
