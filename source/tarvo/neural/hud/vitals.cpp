/*
 * Turns two player values into rows of segment pictures with an icon each, painted on a canvas of
 * its own that is then flagged for upload. The canvas must exist before anything is drawn, and the
 * segment pictures must be loaded for the bars to show. vitals_draw clears the canvas and runs
 * DrawBar for a bar, which gets its length from vitals_segments and paints through
 * vitals_draw_segments.
 */
#include "source/tarvo/neural/hud/vitals.h"

#include <cstdlib>

#include "source/present/vdSliceSet.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/korres.h"
#include "source/tarvo/utils/uiScale.h"
#include "source/tarvo/objects/levelMapState.h"

GfxCanvas vitals_canvas;
i16 vitals_drawn[2] = {0, 0};

namespace
{
constexpr u16 ART = 601;
GfxBitmap s_segment[4];
bool s_loaded = false;

bool InCyberspace()
{
    return player_in_cyberspace();
}

i32 Scaled(i32 v, i32 table)
{
    return (i32)(((i64)v * ui_factor(table)) >> 16);
}

// One bar: segments from the last drawn count (0 after a redraw) up to n,
// then its icon.
void DrawBar(i32 index, i32 value, i32 row, i32 icon_base, i32 icon_y)
{
    const i32 n = vitals_segments(value);
    // The canvas has just been cleared, so a bar of any length is painted again from segment 0.
    if (n != 0)
        vitals_drawn[index] = 0;
    if (n == vitals_drawn[index])
        return;
    vitals_draw_segments(n < vitals_drawn[index] ? n : vitals_drawn[index], n, row);
    // The icon follows the fill in steps of eight segments: 10 segments pick icon_base + 1, a full
    // 23 pick icon_base + 2.
    ui_draw_res_bitmap_at(RES_REF(ART, icon_base + n / 8), 123, icon_y);
    vitals_drawn[index] = (i16)n;
}
} // namespace

i32 vitals_segments(i32 value)
{
    // Adding 254 rounds up, so the smallest value still shows: 1 gives 277 / 255 = 1, 100 gives
    // 2554 / 255 = 10.
    return (value * 23 + 254) / 255;
}

void vitals_create_canvas()
{
    if (vd::cSlices && !vitals_canvas.bm.bits)
        vd::cSlices->CreateCanvas(&vitals_canvas, 17, 264, 262, 44);
}

void vitals_load()
{
    vitals_free();
    // A picture that fails to load stays empty, and its null bits make vitals_draw_segments skip
    // it.
    for (i32 i = 0; i < 4; ++i)
        if (load_res_bitmap(nullptr, &s_segment[i], RES_REF(ART, 7 + i), true, 0) != KORRES_OK)
            s_segment[i] = GfxBitmap{};
    s_loaded = true;
}

void vitals_free()
{
    if (!s_loaded)
        return;
    for (GfxBitmap& b : s_segment)
    {
        free_res_bitmap_pixels(&b);
        b = GfxBitmap{};
    }
    s_loaded = false;
}

bool vitals_loaded()
{
    return s_loaded;
}

void vitals_draw_segments(i32 first, i32 last, i32 row)
{
    for (i32 i = first; i < last; ++i)
    {
        GfxBitmap* bm = &s_segment[i / 8 < 3 ? i / 8 : 2];
        if (!bm->bits)
            continue;
        GFX_ENTRY(CANVAS_OP_BITMAP_CLIPPED + 2 * bm->type, GfxBitmapFn)
        (bm, Scaled(5 * i + 4, UI_SCALE_X), Scaled(row, UI_SCALE_Y));
    }
}

void vitals_draw()
{
    if (!vitals_canvas.bm.bits)
        return;
    canvas_push(&vitals_canvas);
    GFX_ENTRY(CANVAS_OP_CLEAR, GfxValueFn)(0);
    const bool cyber = InCyberspace();
    const PlayerRecord& p = player_state;
    DrawBar(0, cyber ? p.cyber_integrity : p.hit_points, 1, cyber ? 17 : 11, 1);
    if (!(cyber && fullscreen_view))
        DrawBar(1, p.energy, 12, 14, 11);
    canvas_pop();
    if (vd::cSlices)
    {
        vd::cSlices->MarkDirty(17);
        vd::cSlices->Show(18);
    }
}
