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
