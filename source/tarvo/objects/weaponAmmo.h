// The ammunition of the player's weapons and the heat and energy of the
// energy weapons: which ammunition a weapon takes, loading, unloading,
// the reload command, and the charge an energy weapon draws before a shot.
// Slots that name no weapon (a subclass above 5, a type past its count, an
// out-of-range current weapon) read as empty.
//
// Usage:
//   if (WeaponSlot* s = current_weapon_slot()) load_weapon_ammo(0);
//   reload_weapon_run(1);
#pragma once
#include "source/tarvo/objects/player.h"

#define ENERGY_OVERLOAD 0x80
#define HEAT_REFUSED 80

// The current weapon's slot, or null when it holds no valid weapon.
WeaponSlot* current_weapon_slot();
bool weapon_slot_valid(const WeaponSlot& s);
// The ammunition types (0..2) the weapon takes and the player carries, in
// increasing order; returns the count.
i32 weapon_ammo_types(i32 subclass, i32 type, u8 types[3], i32* ammo_subclass);
bool load_weapon_ammo(u8 ammo_type);
void unload_weapon_ammo();
void reload_weapon_run(u8 differ);
bool energy_weapon_charge(WeaponSlot* slot, i32 setting, i32 factor);
