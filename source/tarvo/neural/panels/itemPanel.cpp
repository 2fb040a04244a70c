// The item function of the MFDs: which selection it shows, and the type's
// own MFD function for it.
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/neural/panels/itemPanel.h"

#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/objprops.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/playerState.h"

namespace
{
// The first type of each item category (0: none or a list of its own).
const u32 kCategoryBase[10] = {0, 0x040000, 0x050000, 0x030000, 0x010000, 0, 0, 0x060000, 0x060100, 0x060200};

// The global type index of the item at index in a category; -1 for none.
i32 ItemType(i32 category, i32 index)
{
    if (category == 6)
    {
        if (index < 0 || index >= INV_NUM_GENERAL)
            return -1;
        const ObjID id = (ObjID)player_state.general_items[index];
        if (id <= 0 || id >= NUM_OBJECTS || !objs[id].active)
            return -1;
        return obj_type_index(objs[id]);
    }
    if (category < 1 || category > 9 || kCategoryBase[category] == 0)
        return -1;
    const i32 t = triple_type_index((i32)kCategoryBase[category]) + index;
    return t >= 0 && t < NUM_OBJ_TYPES ? t : -1;
}
} // namespace

i32 item_panel_type(i32 category, i32 index)
{
    return ItemType(category, index);
}

u8& mfd_item_shown(i32 mfd)
{
    return player_state.mfd_func_data[MFD_FUNC_ITEM][4 + (mfd & 1)];
}

void mfd_show_inventory_item(i32 category, i32 index, bool grab)
{
    PlayerRecord& p = player_state;
    if (category < 0 || category > 9)
        return;
    if (category == 0)
    {
        if (index == INV_NO_SELECTION)
            return;
        mfd_item_shown(0) = mfd_item_shown(1) = 0;
        mfd_set_slot_function(MFD_FUNC_ITEM, 1, grab, 0, true);
        return;
    }
    if (category == 5)
    {
        mfd_set_slot_function(MFD_FUNC_WEAPON, 0, grab, index == INV_NO_SELECTION ? 0 : 2, true);
    }
    else
    {
        const u8 slot = inv_category_slot[category];
        if (index == INV_NO_SELECTION)
        {
            if (mfd_item_shown(0) == category || mfd_item_shown(1) == category)
            {
                mfd_set_slot_function(MFD_FUNC_EMPTY, 1, true, 0, true);
                *inventory_selection_byte(slot) = 0;
            }
            return;
        }
        mfd_item_shown(0) = mfd_item_shown(1) = (u8)category;
        const i32 type = ItemType(category, index);
        if (type < 0)
        {
            mfd_set_slot_function(MFD_FUNC_EMPTY, 1, true, 0, true);
            *inventory_selection_byte(slot) = (u8)index;
            return;
        }
        if (p.sel_byte <= 9)
            inventory_drawn_selection[p.sel_byte] = -1;
        inventory_drawn_selection[slot] = -1;
        p.sel_byte = slot;
        const u16 f = obj_common_props[type].mfd_func;
        mfd_set_slot_function((u8)(f ? f : MFD_FUNC_ITEM), 1, grab, 2, true);
        // The health monitor's ware, when on, also shows its panel.
        if (category == 2 && index == 5 && (p.hardware_status[5] & 1))
            mfd_set_slot_function(MFD_FUNC_HEALTH, 4, true, 2, true);
    }
    if (index != INV_NO_SELECTION)
        *inventory_selection_byte(inv_category_slot[category]) = (u8)index;
}

u8 mfd_item_function_of_selection()
{
    const PlayerRecord& p = player_state;
    if (p.sel_byte > 8 || p.sel_byte == 0)
        return 0;
    const i32 category = inv_slot_category[p.sel_byte];
    const u8 index = *inventory_selection_byte(p.sel_byte);
    if (index == INV_NO_SELECTION)
        return 0;
    const i32 type = ItemType(category, index);
    if (type < 0)
        return 0;
    const u16 f = obj_common_props[type].mfd_func;
    return (u8)(f ? f : MFD_FUNC_ITEM);
}

i32 health_monitor_percent(i32 hit_points)
{
    if (hit_points <= 0)
        return 0;
    const i32 pct = (hit_points * 100 + 127) / 255;
    return pct < 1 ? 1 : pct;
}
