/*
 * Defines the shared HUD state with its start values; flags of 7 (1 + 2 + 4) turn on all three
 * overlays.
 */
#include "source/tarvo/utils/hudState.h"

u8 fullscreen_view = 0;
u8 fullscreen_hud_flags = 7;
u8 fullscreen_show_vitals = 1;
u8 fullscreen_show_side_icons = 1;
u32 hud_screen_flags = 0;
u8 look_reach_bonus[2];
