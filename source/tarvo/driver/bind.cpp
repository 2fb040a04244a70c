#include "source/tarvo/driver/bind.h"

#include "source/host/vdGameHooks.h"
#include "source/tarvo/core/gameSystemHooks.h"
#include "source/tarvo/driver/physicsDriver.h"

void bind_tarvo_driver()
{
    physics_install_object_store_hooks();
    set_freelook_sync(&sync_persistent_freelook);
    // The objects' position interpolants follow the positions the physics
    // write-back leaves in the movement records: x, y, z are the first three
    // ints of each 16-byte record counted from x.
    vd::SetObjectLocations([] { return (int*)&phys_move_records[0].x; });
}
