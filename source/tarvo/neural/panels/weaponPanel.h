// The weapon MFD panel (function 5): the current weapon's picture, its
// loaded rounds and ammunition, or the heat gauge, overload button and
// power slider of an energy weapon; clicks load and unload ammunition,
// toggle the overload and set the power.
//
// Usage:
//   weapon_panel_install();        // with the inventory's hooks
//   mfd_show_weapon();             // bring the panel up (no rounds left)
#pragma once
#include "zulEngine/source/common/ztypes.h"

struct MfdRecord;
struct MfdFunc;
struct UiEvent;

void weapon_panel_install();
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
