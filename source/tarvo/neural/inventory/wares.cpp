// The ware tables and their behaviours.
#include "source/tarvo/neural/inventory/wares.h"

#include "source/tarvo/gamesys/gameViewTick.h"
#include "source/tarvo/core/gameState.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/hud/hudFlags.h"
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/neural/hud/messageLine.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/sound/sfx.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/uiDraw.h"
#include "source/present/vdSliceSet.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/objects/objectUse.h"
#include "source/tarvo/neural/inventory/inventoryMail.h"
#include "source/tarvo/render/extraViews.h"
#include "source/tarvo/render/frsetup.h"
#include "source/tarvo/render/viewSetup.h"
#include "source/tarvo/objects/damage.h"
#include "source/tarvo/render/remoteView.h"
#include "source/tarvo/gamesys/trapActions.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/levelMapState.h"

#include <cstring>

// Game times at which an effect ends, 0 when none runs: entry 0 is the turbo program, entry 1 the
// decoy.
u32 ware_timers[3] = {0, 0, 0};
// Object id of the decoy in the world, 0 for none.
i16 ware_decoy = 0;

// Both shield tables are indexed by the setting, 0 to 3. The top two settings absorb the same 75
// and differ in threshold, 15 against 30.
const u8 shield_absorb_table[4] = {20, 40, 75, 75};
const u8 shield_threshold_table[4] = {0, 10, 15, 30};

namespace
{
constexpr u32 HUD_BW_VISION = 0x40;
constexpr u32 HUD_SHOW_MAP = 0x400;
constexpr u32 HUD_LOCKPICK = 0x1000;
constexpr u32 HUD_DECOY = 0x2000;
constexpr u32 HUD_TURBO = 0x4000;
constexpr u32 HUD_DRAIN_CHANGED = 0x2000000;

struct LanternLight
{
    u8 near_distance;
    i32 near_value;
    u8 far_distance;
    u8 far_value;
    fix slope;
    fix offset;
};
// One row per lantern setting. In rows 1 to 3 slope and offset describe the line through the near
// and far points: row 1 is 24 - 4 * distance, giving 20 at distance 1 and 0 at distance 6.
const LanternLight kLantern[4] = {
    {0, 10, 5, 0, -2 * FIX_ONE, 12 * FIX_ONE},
    {1, 20, 6, 0, -4 * FIX_ONE, 24 * FIX_ONE},
    {1, 18, 7, 0, -3 * FIX_ONE, 21 * FIX_ONE},
    {1, 14, 8, 0, -2 * FIX_ONE, 16 * FIX_ONE},
};

PlayerRecord& P()
{
    return player_state;
}

bool InCyberspace()
{
    return player_in_cyberspace();
}

// The setting is kept in the top two bits of the status byte, so it ranges from 0 to 3; a status
// of 0x80 means setting 2.
u8 Setting(u32 index)
{
    return (u8)(P().hardware_status[index] >> 6);
}

bool IsOn(u32 index)
{
    return (P().hardware_status[index] & WARE_STATUS_ON) != 0;
}

// The drain is stored in a byte, so it is clamped to 0..255 before the cast, which would otherwise
// wrap. The HUD flag is raised only on a real change.
void SetDrain(i32 drain)
{
    if (drain < 0)
        drain = 0;
    if (drain > 255)
        drain = 255;
    if ((u8)drain != P().energy_drain)
    {
        P().energy_drain = (u8)drain;
        hud_set_flag(HUD_DRAIN_CHANGED, 840);
    }
}

void Refresh(u8 func, u8 slot)
{
    mfd_set_slot_function(func, slot, false, 2, true);
}

// Hardware ------------------------------------------------------------------

void BwOn(u8 apply, u8)
{
    if (!apply)
        return;
    view_set_bw_vision(true);
    hud_set_flag(HUD_BW_VISION, 0);
}
void BwOff(u8 apply, u8)
{
    if (!apply)
        return;
    view_set_bw_vision(false);
    hud_clear_flag(HUD_BW_VISION);
}

// Operations supplied by other modules through the wares_set functions. They are null until then,
// and the callers here test for that.
void (*s_target_next)() = nullptr;
WareSwitchFn s_stats_switch = nullptr;
WareSwitchFn s_games_switch = nullptr;

// Targeting is an action rather than a lasting state: the on bit that ware_toggle has just set is
// cleared at once, so the next toggle runs this again instead of the off operation.
void TargetOn(u8 apply, u8 update_ui)
{
    P().hardware_status[1] &= (u8)~WARE_STATUS_ON;
    if (!apply || !update_ui)
        return;
    if (P().target_obj == 0 && s_target_next)
        s_target_next();
    if (!InCyberspace())
    {
        const u8 m = mfd_pick_for_function(MFD_FUNC_TARGET, 3);
        mfd_set_slot_function(MFD_FUNC_TARGET, 3, true, 2, true);
        mfd_change_slot(m, 3);
    }
}

// True while slot 4 of the MFDs was given to the view function by this ware, so ViewOff knows
// whether it has to empty it.
bool s_mfd_views_on = false;
// The inventory page shown before the view page took over, -1 when there is none to return to.
i16 s_view_return_page = -1;
// Set when the ware opens its views; lasts while the inventory shows its
// view page. At the first version that page refreshes once a second and a
// progress line fills the rest of the second.
bool s_view_start = false;
bool s_progress_started = false;
u32 s_progress_second = 0;
char s_progress_text[30];
GfxCanvas s_progress_canvas;
constexpr i16 VIEW_PAGE = INV_VIEW_PAGE;
// The progress line's bitmap and the slice that shows it.
constexpr i32 PROGRESS_BITMAP = 21;
constexpr i32 PROGRESS_SLICE = 22;

void ViewOn(u8 apply, u8)
{
    // Without apply the layout is left alone, but the extra views are still marked active.
    if (apply)
        view_ware_apply(Setting(2));
    extra_views_active = 1;
}
// The toggle plays no off sound for this ware: closing the views plays its
// own, from the ware's side of the screen. Not when the game takes the ware
// down itself (no UI update).
const i32 kViewOffSound = 1;
const u8 kViewOffPan = 5;

void ViewOff(u8 apply, u8 update_ui)
{
    if (!apply)
        return;
    if (update_ui && sound_digital_available)
    {
        // The pan is a shared default that later sounds use too, so it is put back to 64, the
        // centre, right after the call.
        sfx_default_pan = kViewOffPan;
        play_sound_effect(kViewOffSound, 1, 0, 0, 0);
        sfx_default_pan = 64;
    }
    extra_views_active = 0;
    // The page is changed back only if the view page is still showing; a page the player has since
    // chosen stays. With no remembered page it falls back to page 0.
    if (inventory_page == VIEW_PAGE)
    {
        inventory_page = s_view_return_page < 0 ? 0 : s_view_return_page;
        s_view_return_page = -1;
        if (fullscreen_view)
            hud_screen_flags |= HUD_SCREEN_FULLSCREEN_REDRAW;
        else
            inventory_request_redraw();
    }
    if (s_mfd_views_on)
    {
        mfd_set_slot_function(MFD_FUNC_EMPTY, 4, true, 0, true);
        s_mfd_views_on = false;
    }
}
bool ViewCanToggle()
{
    return !object_view_active();
}

void HealthOn(u8 apply, u8)
{
    if (!apply || InCyberspace())
        return;
    const u8 m = mfd_pick_for_function(MFD_FUNC_HEALTH, 4);
    mfd_set_slot_function(MFD_FUNC_HEALTH, 4, true, 1, true);
    mfd_change_slot(m, 4);
}
void HealthOff(u8, u8 update_ui)
{
    // Slot 4 is shared with other functions, the views among them, so it is emptied only while it
    // still holds the health function.
    if (update_ui && P().mfd_slot_func[4] == MFD_FUNC_HEALTH)
        mfd_set_slot_function(MFD_FUNC_EMPTY, 4, true, 0, true);
}
void HealthTick()
{
    mfd_set_slot_function(MFD_FUNC_HEALTH, 4, false, 2, true);
}

void MapOn(u8 apply, u8)
{
    if (apply)
        hud_set_flag(HUD_SHOW_MAP, 0);
}
void MapOff(u8 apply, u8)
{
    if (apply)
        hud_clear_flag(HUD_SHOW_MAP);
}

// Serves as both the on and the off operation and tells them apart by the status bit, which
// ware_toggle flips before calling. The protection values are renewed even when no UI update is
// wanted.
void ShieldSwitch(u8, u8 update_ui)
{
    const bool on = IsOn(WARE_SHIELD);
    if (update_ui)
    {
        set_view_effect(0x2u, 0x5u, on ? 1 : -15, -1);
        if (sound_digital_available)
            play_sound_effect(on ? 96 : 42, 1, 0, 0, 0);
        Refresh(MFD_FUNC_SHIELD, 1);
    }
    shield_update();
}

void ReaderOn(u8 apply, u8)
{
    inventory_mail().ReaderWareOn(apply != 0);
}
void ReaderOff(u8 apply, u8)
{
    inventory_mail().ReaderWareOff(apply != 0);
}

void LanternOn(u8 apply, u8)
{
    lantern_apply_light(0);
    if (!apply)
        return;
    P().lantern_state |= 0x02;
    Refresh(MFD_FUNC_LANTERN, 1);
}
void LanternOff(u8 apply, u8 update_ui)
{
    if (!apply)
        return;
    // The bit goes first: with the ware off and this bit still set, lantern_apply_light would take
    // the setting from the lantern state instead of the status byte.
    P().lantern_state &= (u8)~0x02;
    lantern_apply_light(0);
    if (update_ui)
        Refresh(MFD_FUNC_LANTERN, 1);
}

void FullscreenOn(u8 apply, u8)
{
    if (!apply)
        return;
    // This just files a request; the loop change itself happens when the pending flag is handled.
    loop_requested = LOOP_FULLSCREEN;
    game_request_flags |= LOOP_CHANGE_PENDING;
}
void FullscreenOff(u8 apply, u8)
{
    if (!apply)
        return;
    loop_requested = LOOP_NORMAL;
    game_request_flags |= LOOP_CHANGE_PENDING;
}

void MotionOn(u8 apply, u8)
{
    // The mode is the setting plus one, which keeps 0 free to mean that the ware is off. It is set
    // even without apply.
    motion_hardware_mode = (u8)(Setting(WARE_MOTION) + 1);
    if (apply)
        Refresh(MFD_FUNC_WARE_SETTINGS, 1);
}
void MotionOff(u8 apply, u8)
{
    motion_hardware_mode = 0;
    if (apply)
        Refresh(MFD_FUNC_WARE_SETTINGS, 1);
}

// Miscellaneous programs ---------------------------------------------------------

u8& MiscCount(i32 k)
{
    return P().software_version[10 + k];
}

void TurboOn(u8 apply, u8 update_ui)
{
    if (apply && ware_timers[0] == 0)
        hud_set_flag(HUD_TURBO, 0);
    if (update_ui)
    {
        if (MiscCount(0))
            --MiscCount(0);
        // At 280 ticks a second this is 30 seconds. Using another while one runs restarts the time
        // from now rather than adding to it.
        ware_timers[0] = P().game_time + 8400;
    }
}

void PickOn(u8, u8 update_ui)
{
    // A pick that is already active costs nothing: the charge is taken only when the flag is about
    // to be set.
    if (P().hud_flags & HUD_LOCKPICK)
        return;
    if (update_ui && MiscCount(1))
        --MiscCount(1);
    hud_set_flag(HUD_LOCKPICK, 0);
}

void QueueDestroy(i16 id)
{
    if (id > 0)
        append_destroyed_object(id);
}

void DecoyOn(u8, u8)
{
    // The previous decoy is removed first, so a second use moves the effect instead of leaving two
    // objects. The new one runs for 4200 ticks, 15 seconds.
    QueueDestroy(ware_decoy);
    ware_decoy = create_object(0x08050A);
    if (ware_decoy && P().player_obj > 0 && P().player_obj < NUM_OBJECTS)
        move_object_to(ware_decoy, &objs[P().player_obj].loc, true, 0, 0, 0);
    if (MiscCount(2))
        --MiscCount(2);
    ware_timers[1] = P().game_time + 4200;
    hud_set_flag(HUD_DECOY, 0);
}
void DecoyOff(u8, u8 update_ui)
{
    hud_clear_flag(HUD_DECOY);
    ware_timers[1] = 0;
    // Without a UI update the decoy object and its id are kept; only the flag and the timer go.
    if (update_ui)
    {
        QueueDestroy(ware_decoy);
        ware_decoy = 0;
    }
}

void RecallOn(u8 apply, u8 update_ui)
{
    if (!apply || !update_ui)
        return;
    if (MiscCount(3))
        --MiscCount(3);
    move_player_to_recall();
}

void GamesOn(u8 apply, u8 update_ui)
{
    if (s_games_switch)
        s_games_switch(apply, update_ui);
}
void StatsOn(u8 apply, u8 update_ui)
{
    if (s_stats_switch)
        s_stats_switch(apply, update_ui);
}
void Nothing(u8, u8) {}
bool OutsideCyberspace()
{
    return !InCyberspace();
}

// clang-format off
const WareRow kHardware[15] = {
    {0, 5, BwOn, nullptr, BwOff, nullptr},
    {0, WARE_NO_ICON, TargetOn, nullptr, Nothing, nullptr},
    {0, 2, ViewOn, nullptr, ViewOff, ViewCanToggle},
    {0, WARE_NO_ICON, nullptr, nullptr, nullptr, nullptr},
    {0, WARE_NO_ICON, nullptr, nullptr, nullptr, nullptr},
    {0, 0, HealthOn, HealthTick, HealthOff, nullptr},
    {0, 6, MapOn, nullptr, MapOff, nullptr},
    {0, 4, ShieldSwitch, nullptr, ShieldSwitch, nullptr},
    {0, 7, ReaderOn, nullptr, ReaderOff, nullptr},
    {0, 3, LanternOn, nullptr, LanternOff, nullptr},
    {0, 1, FullscreenOn, nullptr, FullscreenOff, nullptr},
    {0, WARE_NO_ICON, nullptr, nullptr, nullptr, nullptr},
    {0, 8, MotionOn, nullptr, MotionOff, nullptr},
    {0, 9, nullptr, nullptr, nullptr, nullptr},
    {0, WARE_NO_ICON, StatsOn, nullptr, nullptr, nullptr},
};
const WareRow kCombat[7] = {};
const WareRow kDefence[3] = {};
// The order is tied to the code: MiscCount 0 to 3 are the counts of the first four rows, and
// ware_toggle names row 4 as usable everywhere.
const WareRow kMisc[9] = {
    {0, WARE_NO_ICON, TurboOn, nullptr, nullptr, nullptr},
    {0, WARE_NO_ICON, PickOn, nullptr, nullptr, nullptr},
    {0, WARE_NO_ICON, DecoyOn, nullptr, DecoyOff, nullptr},
    {0, WARE_NO_ICON, RecallOn, nullptr, nullptr, nullptr},
    {0, WARE_NO_ICON, GamesOn, nullptr, Nothing, OutsideCyberspace},
    {0, WARE_NO_ICON, nullptr, nullptr, nullptr, nullptr},
    {0, WARE_NO_ICON, nullptr, nullptr, nullptr, nullptr},
    {0, WARE_NO_ICON, nullptr, nullptr, nullptr, nullptr},
    {0, WARE_NO_ICON, nullptr, nullptr, nullptr, nullptr},
};
// clang-format on
} // namespace

// Indexed by ware kind; ware_table_sizes must give the length of each table in the same order.
const WareRow* const ware_tables[4] = {kHardware, kCombat, kDefence, kMisc};

void wares_set_target_next(void (*next)())
{
    s_target_next = next;
}

void wares_set_stats_switch(WareSwitchFn on)
{
    s_stats_switch = on;
}

void wares_set_games_switch(WareSwitchFn on)
{
    s_games_switch = on;
}
const u8 ware_table_sizes[4] = {15, 7, 3, 9};

// Software wares share one array: 7 combat entries, 3 defence entries from 7 and 9 miscellaneous
// ones from 10. Kind 3, index 2 is therefore entry 12. A kind or index out of range gives null.
u8* ware_version(u32 kind, u32 index)
{
    static const u8 kFirst[4] = {0, 0, 7, 10};
    if (kind > 3 || index >= ware_table_sizes[kind])
        return nullptr;
    return kind == 0 ? &P().hardware_version[index] : &P().software_version[kFirst[kind] + index];
}

u8* ware_status(u32 kind, u32 index)
{
    static const u8 kFirst[4] = {0, 0, 7, 10};
    if (kind > 3 || index >= ware_table_sizes[kind])
        return nullptr;
    return kind == 0 ? &P().hardware_status[index] : &P().software_status[kFirst[kind] + index];
}

// The energy table is read by ware and level. The level is normally the version, but the lantern
// and shield cost by setting: at setting 2 they use level 3 whatever their version. A ware not
// owned, and ware 13, use nothing.
i32 ware_energy_use(u32 index)
{
    if (index >= 15)
        return 0;
    i32 v = P().hardware_version[index];
    if (v == 0)
        return 0;
    if (index == WARE_LANTERN || index == WARE_SHIELD)
        v = Setting(index) + 1;
    if (index == WARE_MOTION && motion_hardware_mode == 1)
        v = 1;
    if (index == 13)
        return 0;
    return v <= 4 ? ware_energy_table[index][v] : 0;
}

// Hardware works outside cyberspace and software inside it, apart from two exceptions. The status
// bit is flipped before the row's operation runs, because ShieldSwitch reads it and TargetOn
// clears it again. Refusals leave the status untouched.
void ware_toggle(u32 kind, u32 index)
{
    u8* version = ware_version(kind, index);
    u8* status = ware_status(kind, index);
    if (!version || !status)
        return;
    const bool cyber = InCyberspace();
    const bool anywhere =
        (kind == WARE_HARDWARE && index == WARE_FULLSCREEN) || (kind == WARE_MISC && index == 4);
    if (!anywhere && (kind == WARE_HARDWARE) == cyber)
        return;
    const bool on = (*status & WARE_STATUS_ON) != 0;
    // A ware without a version can't be switched on, but one that is still on may be switched off.
    if (*version == 0 && !on)
        return;
    const WareRow& row = ware_tables[kind][index];
    if (row.can_toggle && !row.can_toggle())
        return;
    const i32 use = kind == WARE_HARDWARE ? ware_energy_use(index) : 0;
    // Switching on needs a fifth of the use in stored energy, rounded up: a use of 12 asks for at
    // least 3. Switching off is never held back by this.
    if (kind == WARE_HARDWARE && !on && P().energy < (use + 4) / 5)
    {
        show_resource_message(RES_REF(0x871, 33));
        return;
    }
    *status ^= WARE_STATUS_ON;
    i32 sound;
    if (on)
    {
        if (row.off)
            row.off(1, 1);
        // -1 means no sound from here; the view ware and the shield play their own.
        sound = index == 0 ? 33 : (index == 2 || index == 7 || index == 8) ? -1 : 1;
    }
    else
    {
        if (row.on)
            row.on(1, 1);
        sound = (kind == WARE_HARDWARE && index <= 4) ? 0 : index == 7 ? -1 : 1;
    }
    if (sound >= 0 && sound_digital_available)
    {
        const u8 icon = row.side_icon;
        // The sound comes from the icon's side of the screen: 5 for icons 0 to 4, 122 for the
        // second column, 64 for wares without an icon.
        sfx_default_pan = icon == WARE_NO_ICON ? 64 : icon <= 4 ? 5 : 122;
        play_sound_effect(sound, 1, 0, 0, 0);
        sfx_default_pan = 64;
    }
    if (kind == WARE_HARDWARE)
        SetDrain(P().energy_drain + (on ? -use : use));
    if (loop_current <= LOOP_FULLSCREEN)
        game_request_flags |= 0x10;
    mfd_set_slot_function(0xFF, 1, false, 2, true);
}

// Runs the off operations without UI updates and leaves the status bits set, which is how
// wares_switch_on_active finds the same wares again.
void wares_switch_off_active(u8 apply)
{
    for (u32 i = 0; i < 15; ++i)
        if (IsOn(i) && kHardware[i].off)
            kHardware[i].off(apply, 0);
}

void wares_switch_on_active(u8 apply)
{
    for (u32 i = 0; i < 15; ++i)
        if (IsOn(i) && kHardware[i].on)
            kHardware[i].on(apply, 0);
}

// A deadline of 0 means not running, so it is tested first; otherwise an idle timer would count as
// expired. The decoy ends through DecoyOff, which also removes its object.
void wares_check_timers()
{
    const u32 now = P().game_time;
    if (ware_timers[0] && now >= ware_timers[0])
    {
        ware_timers[0] = 0;
        hud_clear_flag(HUD_TURBO);
    }
    if (ware_timers[1] && now >= ware_timers[1])
        DecoyOff(1, 1);
    if (ware_timers[2] && now >= ware_timers[2])
        ware_timers[2] = 0;
}

void wares_tick()
{
    // Ticks belong to wares that are on. Of the tables here only the health ware has one, which
    // keeps its MFD page refreshed.
    for (u32 kind = 0; kind < 4; ++kind)
        for (u32 i = 0; i < ware_table_sizes[kind]; ++i)
            if ((*ware_status(kind, i) & WARE_STATUS_ON) && ware_tables[kind][i].tick)
                ware_tables[kind][i].tick();
}

// Must follow any change of the shield's on bit or setting, since the player's protection is a
// copy: setting 2 gives absorb 75 and threshold 15, off gives 0 for both.
void shield_update()
{
    if (IsOn(WARE_SHIELD))
    {
        const u8 s = Setting(WARE_SHIELD);
        P().shield_absorb = shield_absorb_table[s];
        P().shield_threshold = shield_threshold_table[s];
    }
    else
        P().shield_absorb = P().shield_threshold = 0;
}

void lantern_apply_light(i8 step)
{
    // The off-screen copy (bit 1 of the lantern state) keeps the setting
    // the light was made with.
    const u8 setting = (P().lantern_state & 0x02) && !IsOn(WARE_LANTERN) ? (u8)(P().lantern_state >> 6)
                                                                         : Setting(WARE_LANTERN);
    const LanternLight& row = kLantern[setting & 3];
    // A step is an eighth of a light unit, 8192 in 16.16 fixed point. The near value rises by
    // whole units, so step 16 adds 2 to both.
    fix offset = row.offset + step * 8192;
    i32 near_value = row.near_value + (step >> 3);
    if (near_value < 0)
        near_value = 0;
    u8 near_distance = row.near_distance, far_distance = row.far_distance;
    if (step != 0)
    {
        // Any step other than 0 also pushes the light one unit outward: the near distance grows by
        // one and the offset by one slope.
        offset -= row.slope;
        ++near_distance;
        // The far distance changes by the step's height over the slope. Step 16 is 2 units, so at
        // a slope of -2 the reach grows by 1. The 64-bit product and the clamp keep the result
        // within 32 bits.
        const i64 q = ((i64)step << 29) / (i64)(-row.slope);
        const i32 sat = q > 0x7FFFFFFF ? 0x7FFFFFFF : q < -0x7FFFFFFF ? -0x7FFFFFFF : (i32)q;
        far_distance = (u8)(far_distance + (sat >> 16));
    }
    set_view_light(near_distance, near_value, far_distance, row.far_value, row.slope, offset);
}

namespace
{
void SetSetting(u32 index, u8 setting, u8 func)
{
    const bool on = IsOn(index);
    // While the ware is on, its old use leaves the drain before the setting changes and the new
    // use is added after, because ware_energy_use reads the setting from the status byte.
    if (on)
        SetDrain(P().energy_drain - ware_energy_use(index));
    // The low six bits, with the on state among them, stay; the setting is masked to two bits, so
    // setting 2 on a status of 0x01 gives 0x81.
    P().hardware_status[index] = (u8)((P().hardware_status[index] & 0x3F) | ((setting & 3) << 6));
    if (index == WARE_LANTERN)
    {
        P().lantern_state = P().hardware_status[index];
        lantern_apply_light(0);
    }
    else
        shield_update();
    if (on)
        SetDrain(P().energy_drain + ware_energy_use(index));
    Refresh(func, 1);
}

// Each press steps the setting down, and a press at setting 0 switches the ware off. A version 3
// lantern that is on at 2 goes to 1, then 0, then off; the next press brings it on at 2. Returns
// false only when the ware isn't owned.
bool SettingHotkey(u32 index, u8 func)
{
    i32 v = P().hardware_version[index];
    if (v == 0)
        return false;
    if (index == WARE_SHIELD && v == 4)
        v = 1;
    const u8 setting = Setting(index);
    if (IsOn(index) && setting == 0)
        ware_toggle(WARE_HARDWARE, index);
    else
    {
        // Adding v - 1 steps down without going negative: with v at 3, setting 0 becomes 2 and
        // setting 2 becomes 1.
        SetSetting(index, (u8)((setting + v - 1) % v), func);
        if (!IsOn(index))
            ware_toggle(WARE_HARDWARE, index);
    }
    Refresh(func, 1);
    return true;
}
} // namespace

void lantern_set_setting(u8 setting)
{
    SetSetting(WARE_LANTERN, setting, MFD_FUNC_LANTERN);
}

void shield_set_setting(u8 setting)
{
    SetSetting(WARE_SHIELD, setting, MFD_FUNC_SHIELD);
}

bool lantern_hotkey()
{
    return SettingHotkey(WARE_LANTERN, MFD_FUNC_LANTERN);
}

bool shield_hotkey()
{
    return SettingHotkey(WARE_SHIELD, MFD_FUNC_SHIELD);
}

// Chooses where the views appear: on both MFDs for setting 1, or setting 0 from version 3 up; on
// one MFD for setting 2; otherwise on the inventory's view page.
void view_ware_apply(u8 setting)
{
    s_view_start = true;
    const u8 version = P().hardware_version[2];
    if (setting == 1 || (setting == 0 && version >= 3))
    {
        mfd_set_slot_function(MFD_FUNC_VIEW, 4, true, 2, true);
        s_mfd_views_on = true;
        if (!InCyberspace())
        {
            mfd_change_slot(0, 4);
            mfd_change_slot(1, 4);
        }
        if (fullscreen_view)
            fullscreen_hud_flags |= HUD_OVERLAY_MFD0 | HUD_OVERLAY_MFD1;
    }
    else if (setting == 2)
    {
        // The search starts after the MFD given: from MFD 0.
        u8 m = 0xFF;
        if (!mfd_find_next_showing(MFD_FUNC_VIEW, &m))
        {
            // With no MFD showing the view yet, the one whose current function has the lower
            // priority number is taken, MFD 0 on a tie.
            const u8 f0 = mfd_get_slot_func(0, P().mfd_current_slot[0]);
            const u8 f1 = mfd_get_slot_func(1, P().mfd_current_slot[1]);
            m = mfd_func[f1].priority < mfd_func[f0].priority ? 1 : 0;
        }
        mfd_set_slot_function(MFD_FUNC_VIEW, 4, true, 2, true);
        mfd_change_slot(m, 4);
        s_mfd_views_on = true;
    }
    else
    {
        // The page is remembered only when it isn't the view page already, or ViewOff would return
        // to the page it is closing.
        if (inventory_page != VIEW_PAGE)
            s_view_return_page = inventory_page;
        inventory_page = VIEW_PAGE;
        inventory_request_redraw();
    }
}

namespace
{
void DrawProgressLine(const PlayerRecord& p)
{
    char title[30];
    get_string_by_ref(RES_REF(0x86C, 28), title, sizeof title);
    const i32 length = (i32)std::strlen(title);
    // The dots grow with the fraction of the second: with a 9 character title there are none at
    // tick 0, 10 at tick 140 and 20 at tick 279. Title and dots never pass 29 characters, which
    // leaves room for the terminator.
    const i32 dots = (i32)((p.game_time % 280) * (u32)(29 - length) / 279);
    std::memcpy(s_progress_text, title, (size_t)length);
    std::memset(s_progress_text + length, '.', (size_t)dots);
    s_progress_text[length + dots] = 0;
    if (!vd::cSlices)
        return;
    // Made on first use, and again when the slice set let go of it.
    if (!s_progress_canvas.bm.bits || vd::cSlices->Bitmap(PROGRESS_BITMAP).canvas != &s_progress_canvas)
        vd::cSlices->CreateCanvas(&s_progress_canvas, PROGRESS_BITMAP, 296, 296, 14);
    vd::cSlices->MarkDirty(PROGRESS_BITMAP);
    canvas_push(&s_progress_canvas);
    GFX_ENTRY(CANVAS_OP_CLEAR, GfxValueFn)(0);
    if (GfxFont* font = ui_font_if_loaded(0x25B))
        s_progress_canvas.font = font;
    s_progress_canvas.colour = 2;
    ui_draw_string_hires(s_progress_text, 0, 0);
    canvas_pop();
}
} // namespace

// Bit 0 of the result says the view page is shown, bit 1 that this call drew the progress line. At
// version 1 the first call of each second comes back without bit 1.
u8 view_ware_progress()
{
    const bool page_shown = inventory_page == VIEW_PAGE;
    if (s_view_start && !page_shown)
    {
        // The view page was left: its start is over.
        s_view_start = false;
        // In the normal view the message line is cleared of the progress text, and the old return
        // page is dropped because the player has chosen another.
        if (loop_current == LOOP_NORMAL)
        {
            show_message_line("");
            s_view_return_page = -1;
            game_request_flags |= 0x10;
        }
    }
    u8 result = page_shown ? 1 : 0;
    const PlayerRecord& p = P();
    if (s_view_start && p.hardware_version[2] == 1)
    {
        if (vd::cSlices)
            vd::cSlices->Show(PROGRESS_SLICE);
        const u32 second = p.game_time / 280;
        // The line is drawn only within a second that an earlier call has begun. The first call
        // after a start, or in a new second, falls through, empties the text and notes the second.
        if (s_progress_started && second == s_progress_second)
        {
            DrawProgressLine(p);
            return (u8)(result | 2);
        }
        s_progress_second = second;
        s_progress_text[0] = 0;
    }
    s_progress_started = s_view_start;
    return result;
}

// Points at the shared buffer, whose text changes with the next progress call; it is empty at the
// start of a second.
const char* view_ware_progress_text()
{
    return s_progress_text;
}

// Drops the ware's display state without touching the MFD slots, the inventory page or the
// progress canvas.
void view_ware_reset()
{
    s_view_start = s_progress_started = s_mfd_views_on = false;
    s_view_return_page = -1;
    s_progress_second = 0;
    s_progress_text[0] = 0;
}

bool lantern_active()
{
    return IsOn(WARE_LANTERN);
}

void shield_version_changed(u8 old_status)
{
    if (!IsOn(WARE_SHIELD))
        return;
    // The drain follows the use at the new version bits.
    const u8 now = P().hardware_status[WARE_SHIELD];
    // The use is worked out from the status byte, so the old one is put back just long enough to
    // price it. The caller must already have stored the new status, and the drain then moves by
    // the difference.
    P().hardware_status[WARE_SHIELD] = old_status;
    const i32 before = ware_energy_use(WARE_SHIELD);
    P().hardware_status[WARE_SHIELD] = now;
    SetDrain(P().energy_drain + ware_energy_use(WARE_SHIELD) - before);
    shield_update();
}

// The message test runs whenever the hook is called, so it follows the view state without being
// installed again.
void wares_install_hooks()
{
    // While the progress line runs it holds the message area: messages go
    // to the centred status line instead.
    message_area_taken = []
    { return s_view_start && inventory_page == VIEW_PAGE && P().hardware_version[2] == 1; };
    // MFD function 8: the MFD's side view is shown while the function is.
    mfd_install_function(
        MFD_FUNC_VIEW, [](MfdRecord* mfd, u8 flags) { extra_view_expose(mfd->id, flags != 0); }, nullptr,
        nullptr, nullptr);
}
