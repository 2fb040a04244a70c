// Input rules of the equipment panels.
#include "source/tarvo/neural/panels/equipmentPanels.h"

#include "source/tarvo/gamesys/gameViewTick.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/inventory/wares.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/playerState.h"

i32 grenade_timer_from_slider(i32 a, i32 shortest, i32 longest)
{
    if (a < 0)
        a = 0;
    if (a > 70)
        a = 70;
    // One even scale: from 1 to 15 s, position 35 gives 10 + 140 * 35 / 70 = 80, or 8.0 s.
    if (longest < 21)
        return shortest * 10 + (longest * 10 - shortest * 10) * a / 70;
    // Each half of the track has its own scale, and they meet at 100 in position 35. From 1 to 30
    // s, position 14 gives 46 (4.6 s) and position 49 gives 180 (18.0 s).
    if (a < 35)
        return shortest * 10 + (100 - shortest * 10) * a / 35;
    return 100 + (longest * 10 - 100) * (a - 35) / 35;
}

bool ware_setting_button_press(u32 index, i32 b)
{
    PlayerRecord& p = player_state;
    if (index >= 15 || b < 0)
        return false;
    const i32 version = p.hardware_version[index];
    const u8 status = p.hardware_status[index];
    const bool on = (status & WARE_STATUS_ON) != 0;
    // The setting lives in the top two bits of the status byte, so writes to it must keep the
    // lower six.
    const i32 setting = status >> 6;
    if (index == WARE_SHIELD && version == 4)
    {
        // One switch: the strongest setting, on or off.
        p.hardware_status[index] = (u8)((status & 0x3F) | (3 << 6));
        ware_toggle(WARE_HARDWARE, index);
        return true;
    }
    // Version 2 offers buttons 0 and 1; the movement ware stops at two whatever its version.
    if (b >= version || (index == WARE_MOTION && b >= 2))
        return false;
    if (b == setting)
    {
        ware_toggle(WARE_HARDWARE, index);
        return true;
    }
    if (index == WARE_LANTERN)
        lantern_set_setting((u8)b);
    else if (index == WARE_SHIELD)
        shield_set_setting((u8)b);
    else if (index == WARE_MOTION)
    {
        // Energy use follows the mode while on.
        if (on)
            p.energy_drain =
                (u8)(p.energy_drain - ware_energy_use(index) < 0 ? 0
                                                                 : p.energy_drain - ware_energy_use(index));
        // The old use is taken off before this write and ware_energy_use is asked again after it;
        // moving the write would break that pairing. Both sums are held within 0 to 255 because
        // the drain is one byte.
        p.hardware_status[index] = (u8)((status & 0x3F) | (b << 6));
        if (on)
        {
            motion_hardware_mode = (u8)(b + 1);
            const i32 drain = p.energy_drain + ware_energy_use(index);
            p.energy_drain = (u8)(drain > 255 ? 255 : drain);
        }
        mfd_set_slot_function(MFD_FUNC_WARE_SETTINGS, 1, false, 2, true);
    }
    else
        return false;
    return true;
}
