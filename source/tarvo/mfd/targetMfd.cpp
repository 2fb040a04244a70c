// The object in use and the MFD panels that show it: once per status pass,
// from the schedule and from traps, the panels close when the object is
// gone, out of reach, or a wall panel the player has walked behind.
#include "source/tarvo/mfd/targetMfd.h"
#include "source/libraries/fixedpoint/fix.h"
#include "source/tarvo/driver/physicsDriver.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/objprops.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/utils/hudState.h"

namespace
{
bool ShowsObjectPanel(u8 mfd)
{
    static const u8 kPanels[] = {MFD_FUNC_ELEVATOR,    MFD_FUNC_SWITCHES,    MFD_FUNC_KEYPAD,
                                 MFD_FUNC_INFO,        MFD_FUNC_WIRE_PUZZLE, MFD_FUNC_CONTAINER,
                                 MFD_FUNC_BLOCK_PUZZLE};
    const u8 func = mfd_get_slot_func(mfd, player_state.mfd_current_slot[mfd]);
    for (u8 f : kPanels)
        if (f == func)
            return true;
    return false;
}

// Whether the panel may stay open on the object.
bool StillUsable(ObjID id)
{
    if (id <= 0 || id >= NUM_OBJECTS || !objs[id].active)
        return false;
    const ObjID player = (ObjID)player_state.player_obj;
    if (player <= 0 || player >= NUM_OBJECTS || !objs[player].active)
        return false;
    const fix reach = 0x28000 + ((fix)look_reach_bonus[1] << 16);
    if (!objects_within_range(player, id, reach))
        return false;
    const ObjRecord& o = objs[id];
    const u8 render = obj_common_props[obj_type_index(o)].render_kind;
    if (o.obj_class != 9 || (render != 3 && render != 8))
        return true;
    // A panel flat on a wall works from the side it faces only.
    const ObjRecord& p = objs[player];
    const FixAngle a = fix_atan2(256 * ((fix)p.loc.x - (fix)o.loc.x), 256 * ((fix)p.loc.y - (fix)o.loc.y));
    const u32 b = (u32)(64 - (i32)o.loc.heading) * 256;
    return ((0u - ((u32)a + b)) & 0xFFFF) <= 0x8000;
}
} // namespace

void target_mfd_object_gone(ObjID id, bool)
{
    if (id == (ObjID)player_state.open_panel_obj)
        update_target_mfd_panels(1);
}

void update_target_mfd_panels(u8 force)
{
    PlayerRecord& p = player_state;
    const ObjID id = (ObjID)p.open_panel_obj;
    if (!id || (!force && StillUsable(id)))
        return;
    u8 shows = 0;
    for (u8 m = 0; m < NUM_MFDS; m++)
        if (ShowsObjectPanel(m))
            shows |= 1u << m;
    if (shows)
        mfd_close_object_panel(shows);
    else
        p.open_panel_obj = 0;
}

void mfd_close_object_panel(u8 mfds)
{
    PlayerRecord& p = player_state;
    mfd_set_slot_function(MFD_FUNC_EMPTY, 4, true, MFD_SLOT_EMPTY, false);
    for (u8 m = 0; m < NUM_MFDS; m++)
        if ((mfds >> m & 1) && p.mfd_current_slot[m] == 4)
            mfd_restore_saved_function(m);
    p.open_panel_obj = 0;
}
