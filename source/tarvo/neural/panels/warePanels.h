// The MFD panels of the hardware wares with settings: the lantern (function
// 7), the shield (19), the movement modes (20) and the target ware (22).
// Each draws its title and one button per setting the version allows; a
// press on a button chooses that setting or, on the current one, switches
// the ware.
//
// Usage: ware_panels_install();   // with the inventory's hooks
#pragma once
#include "zulEngine/source/common/ztypes.h"

// Which setting button (0..2) a point of the panel's button row is on, -1
// none; the panel's function picks the layout.
i32 ware_panel_button_at(u8 func, i32 x, i32 y);
// The press rules of the four panels in MFD-screen units; true when used.
bool ware_panel_input(u8 func, u8 mfd, i32 x, i32 y, u16 action);
void ware_panels_install();
