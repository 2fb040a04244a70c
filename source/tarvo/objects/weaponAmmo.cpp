// Ammunition and energy-weapon charge.
#include "source/tarvo/objects/weaponAmmo.h"

#include <algorithm>

#include "source/libraries/res/res.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/core/gameSystemHooks.h"
#include "source/tarvo/core/gameState.h"
#include "source/tarvo/sound/sfx.h"

namespace
{
// Number of types in subclasses 0 to 5. They add up to 16, the number of rows AmmoSubclass lets an
// index reach in gun_props.
const u8 kWeaponTypes[6] = {5, 2, 2, 2, 3, 2};

i32 WeaponIndex(const WeaponSlot& s)
{
    return class_type_index(MAKE_TRIPLE(0, s.subclass, s.type));
}
// The high four bits of the flags give the ammunition's subclass, capped at 6: 0x35 gives 3, 0x90
// gives 6. The clamp turns a failed lookup of -1 into row 0 instead of a read before the table.
i32 AmmoSubclass(i32 weapon_index)
{
    const u8 b = gun_props[std::clamp(weapon_index, 0, 15)].flags;
    return b >= 0x70 ? 6 : b >> 4;
}
// Index into ammo_props and the player's clip and loose counts, which share one order; -1 when
// outside 0 to 14.
i32 AmmoIndex(i32 ammo_subclass, i32 t)
{
    const i32 i = class_type_index(MAKE_TRIPLE(1, ammo_subclass, t));
    return i >= 0 && i < 15 ? i : -1;
}
void ShowItem(i32 item)
{
    char msg[160];
    tarvo::Interface().ShowMessageLine(game_string(RES_REF(0x0871, item), msg, sizeof msg));
}
void RefreshWeaponPanel()
{
    tarvo::Mfds().SetSlotFunction(5, 0, 1, 2, 0);
}
} // namespace

bool weapon_slot_valid(const WeaponSlot& s)
{
    // The subclass is tested first because it indexes the table of counts.
    return s.subclass <= 5 && s.type < kWeaponTypes[s.subclass];
}

WeaponSlot* current_weapon_slot()
{
    if (player->current_weapon >= NUM_WEAPON_SLOTS)
        return nullptr;
    WeaponSlot& s = player->weapon_slots[player->current_weapon];
    return weapon_slot_valid(s) ? &s : nullptr;
}

i32 weapon_ammo_types(i32 subclass, i32 type, u8 types[3], i32* ammo_subclass)
{
    *ammo_subclass = 0;
    if (subclass == 3 || subclass > 5 || subclass < 0)
        return 0;
    const i32 wi = class_type_index(MAKE_TRIPLE(0, subclass, type));
    if (wi < 0)
        return 0;
    *ammo_subclass = AmmoSubclass(wi);
    // Bit t of the low three allows type t: flags ending in 5 allow types 0 and 2.
    const u8 allowed = gun_props[wi].flags & 7;
    i32 n = 0;
    for (i32 t = 0; t < 3; ++t)
    {
        const i32 ai = AmmoIndex(*ammo_subclass, t);
        if ((allowed & (1 << t)) && ai >= 0 && (player->ammo_clips[ai] || player->ammo_loose[ai]))
            types[n++] = (u8)t;
    }
    return n;
}

// Takes a full clip first, else the loose rounds. The count in the slot is overwritten, not added
// to, so rounds still loaded must be put back beforehand, as reload_weapon_run does.
bool load_weapon_ammo(u8 t)
{
    WeaponSlot* s = current_weapon_slot();
    if (!s)
        return false;
    const i32 sub = AmmoSubclass(WeaponIndex(*s));
    const i32 ai = AmmoIndex(sub, t);
    if (ai < 0)
        return false;
    if (player->ammo_clips[ai])
    {
        player->ammo_clips[ai]--;
        s->ammo_or_heat = ammo_props[ai].b8;
    }
    else if (player->ammo_loose[ai])
    {
        s->ammo_or_heat = player->ammo_loose[ai];
        player->ammo_loose[ai] = 0;
    }
    else
        return false;
    s->setting_or_ammo_type = t;
    const i32 triple = MAKE_TRIPLE(1, sub, t);
    play_sound_effect(
        triple == 0x010300 || triple == 0x010301 || triple == 0x010400 || triple == 0x010401 ? 23 : 22, 1, 0,
        0, 0);
    RefreshWeaponPanel();
    return true;
}

void unload_weapon_ammo()
{
    WeaponSlot* s = current_weapon_slot();
    if (!s || s->subclass > 2)
        return;
    const i32 ai = AmmoIndex(AmmoSubclass(WeaponIndex(*s)), s->setting_or_ammo_type);
    if (ai < 0)
        return;
    // Loaded and loose rounds are pooled and made into clips again: with 10 to a clip, 4 loose and
    // 9 loaded make 13, so one clip and 3 loose.
    const i32 loose = player->ammo_loose[ai] + s->ammo_or_heat;
    const i32 r = ammo_props[ai].b8;
    if (r)
    {
        player->ammo_clips[ai] = (u8)std::min(255, player->ammo_clips[ai] + loose / r);
        player->ammo_loose[ai] = (u8)(loose % r);
        s->ammo_or_heat = 0;
    }
    else
        player->ammo_loose[ai] = (u8)std::min(255, loose);
}

void reload_weapon_run(u8 differ)
{
    WeaponSlot* s = current_weapon_slot();
    if (!s || s->subclass >= 3)
        return;
    // Unloading comes before the list of types is built, so that the rounds from the gun count as
    // carried and can be loaded again.
    unload_weapon_ammo();
    RefreshWeaponPanel();
    u8 types[3];
    i32 sub = 0;
    const i32 n = weapon_ammo_types(s->subclass, s->type, types, &sub);
    const u8 current = s->setting_or_ammo_type;
    if (differ)
    {
        // Starts after the current type and wraps: with types 0 and 2 and current 2, start is 2
        // and the first try is types[0]. With n at 0 the loop is skipped, so the remainder never
        // divides by zero.
        i32 start = 0;
        for (i32 i = 0; i < n; ++i)
            if (types[i] == current)
                start = i + 1;
        for (i32 k = 0; k < n; ++k)
            if (load_weapon_ammo(types[(start + k) % n]))
                return;
        return;
    }
    if (load_weapon_ammo(current))
        return;
    // With the current type used up, the highest type carried is tried first.
    for (i32 i = n - 1; i >= 0; --i)
        if (load_weapon_ammo(types[i]))
            return;
}

// Both refusals come before anything is spent.
bool energy_weapon_charge(WeaponSlot* slot, i32 setting, i32 factor)
{
    if (slot->ammo_or_heat >= HEAT_REFUSED)
    {
        ShowItem(91);
        return false;
    }
    if (player->energy <= 19)
    {
        ShowItem(92);
        return false;
    }
    const bool overload = (slot->setting_or_ammo_type & ENERGY_OVERLOAD) != 0;
    // The setting is cut to the heat left below 100: heat 70 and setting 60 give 30, which costs
    // 30 percent of factor and adds 15 heat. An overload costs twice the factor and adds 100.
    setting = std::min(setting, 100 - (i32)slot->ammo_or_heat);
    const i32 effective = overload ? 200 : setting;
    const i32 cost = factor * effective / 100;
    const i32 taken = std::min<i32>(cost, player->energy);
    player->energy = (u8)(player->energy - taken);
    tarvo::Game().CountEnergyUsed(taken * 50);
    slot->ammo_or_heat = (u8)std::min(255, slot->ammo_or_heat + (overload ? 100 : setting / 2));
    return true;
}
