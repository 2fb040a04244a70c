// The game screen: the 3D view framed by the HUD in the normal view, or
// filling the window with chosen HUD parts over it in the full-screen view.
// Owns the modes' enter and exit rows, the per-frame composition of the HUD
// slices, the pause text and the HUD colour scheme. Every HUD part draws
// into its canvas over a slice bitmap; this shows the slices each frame.
//
// Usage: game_screen_init();   // classic start-up
//        loop rows: normal_view_loop_enter(mode) ... game_screen_draw();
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

void game_screen_init();
// The 3D view's region of the current mode: the normal view's, the
// full-screen root, or null in the modes without a game view.
UiRegion* game_screen_view_region();
// The full-screen view's regions: its root with the hot keys and the view's
// mouse handler, the MFD, inventory, side-icon and gauge regions over it
// (once; game_screen_init calls it).
void fullscreen_create_regions();
// Registers the three UI scale modes of both rows.
void game_screen_register_scale_modes();
// The HUD canvases over their slice bitmaps (pause text, message line,
// overlay of the view).
void game_screen_create_canvases();
// The rows of modes 0, 2, 3, 5 and 1, 7, given their own mode: an enter
// reads the mode left in loop_previous, an exit the coming one in
// loop_requested.
void normal_view_loop_enter(i16 mode);
void normal_view_loop_exit(i16 mode);
void fullscreen_loop_enter(i16 mode);
void fullscreen_loop_exit(i16 mode);
void game_screen_setup_view();
i32 game_screen_draw();
void fullscreen_draw_hud();
void draw_pause_text();
// The frame of the paused game views: the pause text when it is due, its
// slice, the video mail; nothing else.
void game_screen_paused_draw();
extern u8 pause_text_due;
// The enters of the modes without a game view: the screen state becomes
// GAME_SCREEN_NO_VIEW; returns the setting byte.
u8 game_screen_state_no_view();
bool hud_cycle_colour_scheme();
// Raises a region to z 2 at its own place, in one expose batch; the
// move_region code.
int region_reposition(UiRegion* region);
// "clear_fullscreen": the full-screen MFD screens and inventory panel back
// in front at their places.
void fullscreen_reset_overlays();
// Pause on (off): the current view's region swallows pointer events and
// takes the focus for keys and the pointer (gives both back).
void view_region_pause(bool on);
// Shutdown: the interface's canvases, popup bitmaps and vitals art, then
// its regions (game_screen_free_regions).
void interface_free_all();
// The regions game_screen_init made, with their handlers, cursor stacks and
// focus contexts, and the automap's; game_screen_init may run again after.
void game_screen_free_regions();
// After a language change (and a mission load): the popup frames again,
// the popup labels dropped to be made in the new texts, the inventory
// drawn again.
void interface_reload_language_art();
// Installs the screen, status-line, message and popup operations in the
// classic game's player-interface table.
void game_screen_install_hooks();
