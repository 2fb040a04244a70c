// The posture and view-angle gauge at the HUD's top left (44 x 22 units):
// the left part shows and sets how far the player looks up or down, the
// right part shows the player's figure (standing, crouching, lying,
// leaning) and sets posture and lean. The gauge exists for the normal view
// (bitmap 15) and the full-screen view (bitmap 14). The player's movement
// limit, which the figure reads, is updated here once per tick.
//
// Usage: hud_create_status_region(&root, 0);   // each view's screen
//        gauges_draw();                         // each frame, outside cyberspace
//        update_player_speed_factor();          // each game tick
#pragma once
#include "source/libraries/2d/gfx.h"
#include "source/libraries/ui/event.h"
#include "zulEngine/source/common/ztypes.h"

#define VIEW_PITCH_LIMIT 14563

extern GfxCanvas gauge_canvas[2];
extern UiRegion gauge_region[2];
extern u8 view_angle_coarse;
extern u16 figure_res, figure_overlay_res;
// The gauges ignore the mouse while set (the game's own flag).
extern u8 gauges_disabled;

void hud_create_status_region(UiRegion* parent, i32 view);
void gauges_draw();
bool view_angle_gauge_mouse(UiEvent* event, UiRegion* region, void* data);
bool posture_gauge_mouse(UiEvent* event, UiRegion* region, void* data);
void set_view_pitch(i32 pitch);
void update_player_speed_factor();
// The player stands on a floor that moves: the posture height jumps to the
// posture's own and is held for 140 game-time units, so the per-tick blend
// does not drag the view through the floor.
void player_ride_floor();
// The figure's frame (0..8) and its lean d (-100..100).
i32 posture_figure_frame(i32* lean);
