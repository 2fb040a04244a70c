// The inventory's entries in the neighbour tables: the hot keys' category
// operations, and dropping an object held on the cursor onto an MFD.
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/neural/inventory/wares.h"

#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/gamesys/viewMouse.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/weapons.h"

namespace
{
constexpr u8 MFD_FUNC_CONTAINER = 23;

// The list row a hot key's item category uses: grenades, drugs and the
// miscellaneous software.
InventoryDisplay* RowOfCategory(i32 category)
{
    switch (category)
    {
        case 3:
            return &inventory_display[1];
        case 1:
            return &inventory_display[2];
        case 9:
            return &inventory_display[9];
        default:
            return nullptr;
    }
}
} // namespace

i32 inventory_selected(i32 category)
{
    if (category < 1 || category > 9)
        return INV_NO_SELECTION;
    return *inventory_selection_byte(inv_category_slot[category]);
}

void inventory_select(i32 category, i32 item)
{
    if (category >= 1 && category <= 9)
        *inventory_selection_byte(inv_category_slot[category]) = (u8)item;
}

i32 inventory_count(i32 category, i32 item)
{
    InventoryDisplay* row = RowOfCategory(category);
    if (!row || item < 0 || item >= row->count)
        return 0;
    return ((const u8*)&player_state + row->list_offset)[item];
}

// Uses the selected entry: the line that shows it once the list is laid out.
void inventory_use_selected(i32 category)
{
    InventoryDisplay* row = RowOfCategory(category);
    if (!row || !row->use_fn)
        return;
    const i32 sel = inventory_selected(category);
    if (sel == INV_NO_SELECTION)
        return;
    for (i32 r = 0; r < INV_NUM_ROWS; ++r)
    {
        InventoryDisplay& d = inventory_display[r];
        if (d.line_cache != row->line_cache || d.draw_fn != inventory_draw_list)
            continue;
        inventory_draw_list(&d);
        const i32 base = d.column * d.lines;
        for (i32 n = 0; n < d.lines; ++n)
            if (d.line_cache[base + n].position == sel)
            {
                d.use_fn(&d, base + n);
                return;
            }
    }
}

namespace
{
// A weapon in the current slot that takes this ammunition.
bool AmmoFitsWeapon(ObjID id)
{
    const PlayerRecord& p = player_state;
    if (p.current_weapon >= NUM_WEAPON_SLOTS)
        return false;
    const WeaponSlot& w = p.weapon_slots[p.current_weapon];
    if (w.subclass == 0xFF)
        return false;
    const i32 ammo = weapon_first_ammo(MAKE_TRIPLE(0, w.subclass, w.type));
    return ammo >= 0 && TRIPLE_CLASS(ammo) == 1 && TRIPLE_SUBCLASS(ammo) == objs[id].subclass;
}

bool OfferCursorObject(u8 mfd)
{
    ObjID id = object_on_cursor;
    if (id <= 0 || id >= NUM_OBJECTS || mfd >= NUM_MFDS)
        return true;
    const u8 button = player_state.mfd_current_slot[mfd];
    const bool container = mfd_get_slot_func(mfd, button) == MFD_FUNC_CONTAINER;
    const u8 r = inventory_add_object(id, !container);
    if (r == INV_REFUSED || r == INV_NOT_THIS_LIST || r == INV_FULL)
        return true;
    if (r == INV_EXCHANGED)
    {
        // The object given back goes on the cursor in place of the one taken.
        put_object_on_cursor(id);
        return true;
    }
    if (container)
    {
        clear_object_on_cursor();
        return true;
    }
    const ObjRecord& o = objs[id];
    u8 chosen = 1;
    if (o.obj_class == 0)
        chosen = 0;
    else if (o.obj_class == 1 && AmmoFitsWeapon(id) && button == 0)
    {
        clear_object_on_cursor();
        return true;
    }
    else if (o.obj_class == 6 && o.subclass == 4)
        chosen = 4;
    const u8 other = (u8)(1 - mfd);
    if (player_state.mfd_current_slot[other] == chosen)
        mfd_restore_saved_function(other);
    mfd_change_slot(mfd, chosen);
    mfd_refresh(mfd);
    clear_object_on_cursor();
    return true;
}
} // namespace

void inventory_install_hooks()
{
    inventory_reset();
    mfd_item_panel_function = &mfd_item_function_of_selection;
    wares_install_hooks();
    mfd_offer_cursor_object = &OfferCursorObject;
}
