// The game screen's state: its root and 3D view regions and focus contexts
// in the normal and full-screen views, the screen state, the pause text and
// the HUD colour scheme, the UI scale modes and the HUD canvases. Every HUD
// part draws into its canvas over a slice bitmap; the screen's modes
// (gameScreenModes.h, above the interface's parts) show the slices each
// frame.
//
// Usage: UiRegion* view = game_screen_view_region();
//        region_reposition(&region);
#pragma once
#include "source/libraries/2d/gfx.h"
#include "source/libraries/ui/event.h"
#include "zulEngine/source/common/ztypes.h"

extern u8 ui_scale_target_mode;
// The UI text scale factors (16.16, horizontal and vertical) of the scale
// setting, for texts drawn in a scaled font (the menus').
void ui_text_scale_factors(i32* horizontal, i32* vertical);
// The screen state the mode enters set: 4 in the modes without a game view
// (cutscene, automap, front end). The setting byte goes with it into the
// modes' loop flags.
#define GAME_SCREEN_NO_VIEW 4
extern u16 game_screen_state;
extern u8 game_screen_setting;
extern GfxCanvas pause_text_canvas;
extern UiRegion game_screen_root;
extern UiRegion game_view_region;
extern UiFocusContext game_screen_focus;
// The full-screen view's root (also its 3D view's region) and focus context,
// current while that view is.
extern UiRegion fullscreen_root;
extern UiFocusContext fullscreen_focus;
// The pointer wherever no region shows a cursor of its own (the HUD, the
// panels, the automap): the plain arrow of the motion cursors' art, which
// load_motion_cursors gives it.
extern UiCursor game_screen_default_cursor;

// The 3D view's region of the current mode: the normal view's, the
// full-screen root, or null in the modes without a game view.
UiRegion* game_screen_view_region();
// Registers the three UI scale modes of both rows.
void game_screen_register_scale_modes();
// The HUD canvases over their slice bitmaps (pause text, message line,
// overlay of the view).
void game_screen_create_canvases();
void draw_pause_text();
extern u8 pause_text_due;
// The enters of the modes without a game view: the screen state becomes
// GAME_SCREEN_NO_VIEW; returns the setting byte.
u8 game_screen_state_no_view();
bool hud_cycle_colour_scheme();
// Raises a region to z 2 at its own place, in one expose batch; the
// move_region code.
int region_reposition(UiRegion* region);
// Pause on (off): the current view's region swallows pointer events and
// takes the focus for keys and the pointer (gives both back).
void view_region_pause(bool on);
// Forgets a pause's region and focus without giving them back (their
// regions are being destroyed).
void view_region_pause_forget();
