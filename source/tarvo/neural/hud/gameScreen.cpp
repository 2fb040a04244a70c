/*
 * Holds the game screen's shared regions, focus contexts and canvases and the helpers that act on
 * them. game_screen_view_region picks the 3D view's region from loop_current, and the pause builds
 * on it: view_region_pause installs a handler and a focus on that region and remembers both, so
 * that they can be taken back even after the mode has changed. The canvases exist only once
 * game_screen_create_canvases has run with the slices present, and draw_pause_text does nothing
 * before that.
 */
#include "source/tarvo/neural/hud/hudFrames.h"
#include "source/tarvo/neural/hud/gameScreen.h"

#include <cstdlib>
#include <cstring>

#include "source/present/vdSliceSet.h"
#include "source/present/vdUICoords.h"
#include "source/tarvo/core/menuHooks.h"
#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "source/libraries/ui/region.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/gamesys/gameThreadQueue.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/gamesys/viewMouse.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/render/viewSetup.h"
#include "source/tarvo/neural/hud/biometric.h"
#include "source/tarvo/neural/hud/gauges.h"
#include "source/tarvo/neural/hud/vitals.h"
#include "source/tarvo/gamesys/hotkeyTable.h"
#include "source/tarvo/gamesys/hotkeys.h"
#include "source/tarvo/neural/hud/hudFlags.h"
#include "source/tarvo/neural/hud/messageLine.h"
#include "source/tarvo/neural/hud/popups.h"
#include "source/tarvo/neural/hud/screenFrame.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/korres.h"
#include "source/tarvo/utils/uiDraw.h"
#include "source/tarvo/utils/uiScale.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/framework/actions.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/rendering/renderCommandList.h"
#include "zulEngine/source/rhi/rhi.h"
#include "source/tarvo/utils/uiMisc.h"
#include "source/tarvo/objects/levelMapState.h"

// The scale mode for menu texts, kept apart from ui_scale_mode so that ui_text_scale_factors does
// not follow the mode in use.
u8 ui_scale_target_mode = 3;

// Texts in the scaled menu font follow the interface's scale setting, not
// the mode the loops switch: leaving the game view drops the mode to 0, and
// the menus' texts would shrink after the first game.
void ui_text_scale_factors(i32* horizontal, i32* vertical)
{
    *horizontal = ui_factor_of_mode(UI_SCALE_X, ui_scale_target_mode);
    *vertical = ui_factor_of_mode(UI_SCALE_Y, ui_scale_target_mode);
}
u16 game_screen_state = 0;
u8 game_screen_setting = 0;
GfxCanvas pause_text_canvas;
UiRegion game_screen_root;
UiRegion game_view_region;
UiFocusContext game_screen_focus;
UiRegion fullscreen_root;
UiFocusContext fullscreen_focus;

u8 pause_text_due = 0;

UiCursor game_screen_default_cursor = {};

namespace
{
void Dirty(int bitmap)
{
    if (vd::cSlices)
        vd::cSlices->MarkDirty(bitmap);
}

} // namespace

void game_screen_register_scale_modes()
{
    ui_scale_reset();
    // Every row gets the same three sizes in the same order, so a mode number means the same size
    // in each row.
    for (int row = 0; row < UI_SCALE_ROWS; ++row)
    {
        ui_scale_register_mode(row, 320, 400);
        ui_scale_register_mode(row, 640, 400);
        ui_scale_register_mode(row, 640, 480);
    }
}

void game_screen_create_canvases()
{
    if (!vd::cSlices)
        return;
    vd::cSlices->CreateCanvas(&pause_text_canvas, 0, 256, 256, 40);
    vd::cSlices->CreateCanvas(&message_canvas, 11, 292, 290, 16);
    // The HUD overlay over the 3D view is made with the view (view_setup_main).
    mfd_create_canvases();
    vitals_create_canvas();
}

UiRegion* game_screen_view_region()
{
    switch (loop_current)
    {
        case 0:
        case 2:
        case 3:
        case 5:
            // A region whose r is still null has not been created yet, so callers get null instead
            // of an unusable region.
            return game_view_region.r ? &game_view_region : nullptr;
        case 1:
        case 7:
            return fullscreen_root.r ? &fullscreen_root : nullptr;
        default:
            return nullptr;
    }
}

u8 game_screen_state_no_view()
{
    game_screen_state = GAME_SCREEN_NO_VIEW;
    return game_screen_setting;
}

void draw_pause_text()
{
    if (!pause_text_canvas.bm.bits)
        return;
    canvas_push(&pause_text_canvas);
    // The clear acts on the current canvas, so it must follow the push. If the font is not loaded,
    // the canvas stays empty but is still marked as changed.
    GFX_ENTRY(CANVAS_OP_CLEAR, GfxValueFn)(0);
    pause_text_canvas.colour = 52;
    if (res_desc_table[606].data)
    {
        pause_text_canvas.font = (GfxFont*)res_desc_table[606].data;
        char text[128];
        get_string_by_ref(RES_REF(0x871, 43), text, sizeof text);
        i32 w = 0, h = 0;
        font_string_size(pause_text_canvas.font, text, &w, &h);
        // The canvas size is in real pixels, the text's size in unscaled units; the inverse factor
        // brings them together. At an inverse of 0.5, a width of 256 becomes 128, and a text 60
        // wide starts at (128 - 60) / 2 = 34.
        const i32 cw = (i32)(((i64)pause_text_canvas.bm.w * ui_factor(UI_SCALE_INV_X)) >> 16);
        const i32 ch = (i32)(((i64)pause_text_canvas.bm.h * ui_factor(UI_SCALE_INV_Y)) >> 16);
        ui_draw_string(text, (cw - w) / 2, (ch - h) / 2);
    }
    canvas_pop();
    Dirty(0);
}

int region_reposition(UiRegion* region)
{
    if (!region || !region->r)
        return UI_NULL_ARG;
    begin_expose_batch();
    // Passing the region's own corner leaves its place unchanged and alters only the z. The code
    // is kept until the batch is closed, so a failed move does not leave it open.
    const int code = move_region(region, region->r->left, region->r->top, 2);
    end_expose_batch();
    return code;
}

namespace
{
// While paused the view's region takes the pointer's events and drops
// them, so that nothing on the screen reacts until the game goes on.
bool SwallowWhilePaused(UiEvent*, UiRegion*, void*)
{
    return true;
}
// Non-null exactly while a pause is held; the focus context and handler number below are valid
// only then.
UiRegion* s_paused_region = nullptr;
UiFocusContext* s_paused_focus = nullptr;
i32 s_paused_handler = -1;
// Wider than the handler's mask: the region takes the focus for keys too, but SwallowWhilePaused
// is installed for pointer events only.
constexpr i32 kPausedFocus = UI_EVENT_KEY | UI_EVENT_MOUSE_BUTTON | UI_EVENT_MOUSE_MOTION;
} // namespace

void view_region_pause(bool on)
{
    if (on)
    {
        UiRegion* r = game_screen_view_region();
        // A second pause in a row is ignored. Otherwise the first handler's number would be
        // overwritten and that handler could no longer be removed.
        if (s_paused_region || !r || !ui_current_focus)
            return;
        // The handler comes first: if it cannot be installed, no focus has been pushed and no
        // pause is recorded.
        if (install_region_handler(r, UI_EVENT_MOUSE_BUTTON | UI_EVENT_MOUSE_MOTION, &SwallowWhilePaused,
                                   nullptr, &s_paused_handler) != UI_OK)
            return;
        push_focus(r, kPausedFocus);
        s_paused_region = r;
        s_paused_focus = ui_current_focus;
        return;
    }
    if (!s_paused_region)
        return;
    // Uses the remembered region, not the current view's, since loop_current may have changed
    // during the pause.
    remove_region_handler(s_paused_region, s_paused_handler);
    // The focus was pushed on the context current then; a mode change may
    // have made another one current since.
    UiFocusContext* current = ui_current_focus;
    // release_focus is run with the remembered context as the current one, and the context found
    // on entry is put back right after.
    ui_current_focus = s_paused_focus;
    release_focus(s_paused_region, kPausedFocus);
    ui_current_focus = current;
    s_paused_region = nullptr;
    s_paused_focus = nullptr;
    s_paused_handler = -1;
}

// Must run before a paused region is destroyed for good: a later view_region_pause(false) then
// does nothing instead of touching the old region, and a new pause can begin.
void view_region_pause_forget()
{
    s_paused_region = nullptr;
    s_paused_focus = nullptr;
    s_paused_handler = -1;
}

bool hud_cycle_colour_scheme()
{
    // Steps 0, 1, 2 and back to 0.
    hud_colour_scheme = (u8)((hud_colour_scheme + 1) % 3);
    return true;
}
