// Game-screen state that every HUD part reads: whether the full-screen view
// is on, which overlays float over it, and the screen's redraw flags. The
// game screen writes them when it changes modes; the MFDs, the inventory
// and the status lines read and set their own bits.
//
// Usage: if (fullscreen_view && (fullscreen_hud_flags & HUD_OVERLAY_MFD0)) ...
#pragma once
#include "zulEngine/source/common/ztypes.h"

#define HUD_OVERLAY_MFD1 0x01
#define HUD_OVERLAY_MFD0 0x02
#define HUD_OVERLAY_INVENTORY 0x04
// hud_screen_flags: the full-screen HUD is to be redrawn.
#define HUD_SCREEN_FULLSCREEN_REDRAW 0x20

extern u8 fullscreen_view;
extern u8 fullscreen_hud_flags;
extern u8 fullscreen_show_vitals;
extern u8 fullscreen_show_side_icons;
extern u32 hud_screen_flags;
// How much further than 2.5 tiles the player reaches when picking up
// (first) and using (second), in 1/16 tiles.
extern u8 look_reach_bonus[2];
// The overlay bit of an MFD (value 2 for MFD 0, 1 for MFD 1).
inline u8 hud_overlay_bit(u8 mfd)
{
    return mfd == 0 ? HUD_OVERLAY_MFD0 : HUD_OVERLAY_MFD1;
}
