// Two one-button MFD panels: the gear panel (function 30) switches the
// selected general item on or off, the switch panel (function 12) works the
// switch object whose panel the player opened last.
//
// Usage: gear_switch_install();   // fills the two MFD rows
#pragma once
#include "source/tarvo/objects/objects.h"
#include "zulEngine/source/common/ztypes.h"

struct MfdRecord;
struct UiEvent;

bool gear_item_is_on(ObjID id);
// The selected general item, 0 for none.
ObjID gear_item();
void mfd_gear_expose(MfdRecord* mfd, u8 flags);
bool mfd_gear_handler(MfdRecord* mfd, UiEvent* event);
void mfd_switch_expose(MfdRecord* mfd, u8 flags);
bool mfd_switch_handler(MfdRecord* mfd, UiEvent* event);
// The switch state shown for an object (its animation frame, inverted by
// flag bit 6).
bool switch_state_shown(ObjID id);
void gear_switch_install();
