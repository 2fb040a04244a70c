// The view-effect canvas and the views' post-draw and custom-draw hooks.
#include "source/tarvo/render/viewOverlay.h"

#include <cstring>

#include "source/enhanced/vdSliceSet.h"
#include "source/tarvo/objects/viewEffects.h"
#include "source/tarvo/render/frsetup.h"

GfxCanvas view_effect_canvas;

namespace
{
const int kEffectBitmap = 29, kEffectSlice = 31;
bool s_began = false;
i16 s_scroll = 0;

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
}

void draw_view_effects(GfxCanvas*, GfxCanvas*, i32, i32, u32 flags)
{
    s_began = false;
    if (!(flags & FR_DOUBLEB_MASK))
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
}

void draw_view_custom(GfxCanvas*, u32)
{
    ShowCanvas();
    i32 w, h;
    if (u8* p = Pixels(&w, &h))
        paint_view_custom(p, w, h);
}
