// UI scale modes: the player interface is laid out in classic 320 x 200
// units and drawn into canvases of a higher resolution. A mode is a pair of
// 16.16 factors (and their inverses) per base row (row 0: 320 x 200, row 1:
// 640 x 480); the game screen registers modes 1-3 at start-up and switches
// ui_scale_mode. ui_scale_force lets off-screen HUD code ask for scaling on
// any canvas (bit 0 drawing, bit 1 outlined text, bit 2 clip rectangles,
// bit 7 never); save and restore it around the drawing.
//
// Usage: ui_scale_register_mode(0, 640, 480);   // mode 3 of row 0
//        ui_scale_mode = 3; if (ui_scale_applies(1)) x = ui_scale_x(x);
#pragma once
#include "source/libraries/fixedpoint/fix.h"
#include "zulEngine/source/common/ztypes.h"

struct GfxCanvas;

#define UI_SCALE_MODES 8
#define UI_SCALE_ROWS 2
#define UI_FORCE_DRAW 0x01
#define UI_FORCE_OUTLINE 0x02
#define UI_FORCE_CLIP 0x04
#define UI_FORCE_NEVER 0x80
#define UI_FORCE_ALL 127

enum UiScaleTable
{
    UI_SCALE_X = 0,
    UI_SCALE_Y = 1,
    UI_SCALE_INV_X = 2,
    UI_SCALE_INV_Y = 3
};

extern u8 ui_scale_mode;
extern u8 ui_scale_force;
// [table][row][mode]; entry 0 of the X and Y tables holds the row's base size.
extern fix ui_scale_factors[4][UI_SCALE_ROWS][UI_SCALE_MODES];
extern u8 ui_scale_mode_count[UI_SCALE_ROWS];
// The canvas of the current 3D view; drawing into its pixels (or the
// screen canvas's) is always scaled in a scale mode. Set by the game screen.
extern GfxCanvas* ui_view_canvas;

// Back to no registered modes, mode 0, no force bits (start-up and tests).
void ui_scale_reset();
// Registers the row's next mode for a target size; returns its number.
i32 ui_scale_register_mode(i32 row, i32 width, i32 height);
// 0 no scaling, 1 forced by a bit of mask, 2 scaled by the canvas or mode.
i32 ui_scale_applies(u8 mask);
// A factor of row 0 for the current mode (modes 4-6 read 1.0; mode 5 uses
// mode 2's X factor in ui_scale_x).
fix ui_factor(i32 table);
// The same factor for a given mode.
fix ui_factor_of_mode(i32 table, i32 mode);
i32 ui_scale_x(i32 v);
i32 ui_scale_y(i32 v);
// Direction set: window pixels to classic units (inverse factors).
void ui_scale_convert_point(i16* x, i16* y, bool inverse);
