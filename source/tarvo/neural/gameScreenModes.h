// The game screen's modes: the 3D view framed by the HUD in the normal view,
// or filling the window with chosen HUD parts over it in the full-screen
// view. The modes' enter and exit rows, the per-frame composition of the HUD
// slices, the start-up of the screen's regions and their shutdown. It wires
// the interface's parts together, so it sits above them; the screen's state
// (hud/gameScreen.h) lies below them all.
//
// Usage: game_screen_init();   // classic start-up
//        loop rows: normal_view_loop_enter(mode) ... game_screen_draw();
#pragma once
#include "source/tarvo/neural/hud/gameScreen.h"
#include "zulEngine/source/common/ztypes.h"

void game_screen_init();
// The full-screen view's regions: its root with the hot keys and the view's
// mouse handler, the MFD, inventory, side-icon and gauge regions over it
// (once; game_screen_init calls it).
void fullscreen_create_regions();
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
// The frame of the paused game views: the pause text when it is due, its
// slice, the video mail; nothing else.
void game_screen_paused_draw();
// "clear_fullscreen": the full-screen MFD screens and inventory panel back
// in front at their places.
void fullscreen_reset_overlays();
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
