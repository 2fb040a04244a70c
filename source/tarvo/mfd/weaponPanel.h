// The weapon MFD panel (function 5): the current weapon's picture, its
// loaded rounds and ammunition, or the heat gauge, overload button and
// power slider of an energy weapon; clicks load and unload ammunition,
// toggle the overload and set the power.
//
// Usage:
//   weapon_panel_install(&show_resource_message);  // with the inventory's panels
//   mfd_show_weapon();             // bring the panel up (no rounds left)
#pragma once
#include "zulEngine/source/common/ztypes.h"

struct MfdRecord;
struct MfdFunc;
struct UiEvent;

// The power slider (1, 52)-(71, 56), right and bottom edges excluded.
#define WEAPON_SLIDER_LEFT 1
#define WEAPON_SLIDER_RIGHT 71

// Fills the panel's MFD row. The panel's hints go to the message line,
// which lies above the MFDs: show_message shows a text by its resource
// reference.
void weapon_panel_install(u32 (*show_message)(u32 ref));
i32 weapon_panel_init(MfdFunc* row);
void weapon_panel_expose(MfdRecord* mfd, u8 flags);
// The panel's input in MFD-screen units (the handler subtracts the
// screen's origin first).
bool weapon_panel_input(u8 mfd, i32 x, i32 y, u16 action);
bool weapon_panel_handler(MfdRecord* mfd, UiEvent* event);
// A press on the power slider starts a drag on that MFD; while the left
// button stays down the pointer's x sets the power, its release ends it.
extern u8 weapon_slider_dragging[2];
bool weapon_slider_drag(u8 mfd, i32 x, bool held);
// Shows function 5 on the MFD picked for it, saving the function it showed.
void mfd_show_weapon();
// A pointer dx units right of the slider's left edge gives the setting
// (10 and up); beams use half the range.
i32 weapon_power_from_slider(i32 dx, bool beam);
// How far the slider's fill reaches for a setting.
i32 weapon_power_fill(i32 setting, bool beam);
// The height of heat-gauge line i (0..12), and its colour.
i32 weapon_heat_line_height(i32 i);
u8 weapon_heat_line_colour(i32 i);
