// Closing the MFD panels of the object in use when it can no longer be used.
//
// Usage: update_target_mfd_panels(0) once per status pass (kept while usable),
//        update_target_mfd_panels(1) to close them whatever the object's state.
#pragma once
#include "source/tarvo/objects/objects.h"
#include "zulEngine/source/common/ztypes.h"

void update_target_mfd_panels(u8 force);
// An object left the world: its panels close when they were open.
void target_mfd_object_gone(ObjID id, bool gone);
// Closes the object panel: slot 4 empties, the MFDs of mfds (bit m: MFD m)
// on button 4 get their saved functions back, and no panel object is open.
void mfd_close_object_panel(u8 mfds);
