// Closing the MFD panels of the object in use when it can no longer be used.
//
// Usage: update_target_mfd_panels(0) once per status pass (kept while usable),
//        update_target_mfd_panels(1) to close them whatever the object's state.
#pragma once
#include "zulEngine/source/common/ztypes.h"

void update_target_mfd_panels(u8 force);
// Fills the player-interface slot and the world objects' call.
void target_mfd_install_hooks();
