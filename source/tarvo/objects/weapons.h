// Firing the player's current weapon at a point of the 3D view: hit-scan
// guns (single and automatic), projectile guns, hand-to-hand probes, beams
// and energy projectiles with their heat and energy, and the combat
// programs in cyberspace. Also the weapon facts the inventory asks for
// (fire rate, first ammunition) and the change of the current weapon.
//
// Usage:
//   if (fire_weapon(x, y, fresh_press)) ...   // x, y in the view region's units
//   change_weapon(slot);
#pragma once
#include "source/libraries/fixedpoint/fix.h"
#include "source/tarvo/objects/objects.h"
#include "source/tarvo/objects/player.h"

// Firing state besides the player record.
struct WeaponFireState
{
    u8 hand_frame;       // 1 after a change, 2 after a shot
    u8 hand_flags;       // bit 7: a hand-to-hand swing is drawn
    u32 firing_until;    // game time
    i8 recoil;           // -15..15
    i32 burst_remainder; // 0..1499
    bool overheat_shown;
    u8 sway_step; // the hand-to-hand hand's sway while the player runs
};
extern WeaponFireState weapon_fire;

// The weapon record values by the weapon's type index within class 0.
struct WeaponNumbers
{
    i32 fire_delay;    // × 10 game-time units; the fire rate of automatics
    i32 energy_factor; // energy cost (hand-to-hand) or heat factor (energy weapons)
    i32 damage;
    i32 range; // hand-to-hand: tiles
    i32 attack[2];
    i32 speed;
    i32 projectile; // triple
};
bool weapon_numbers(const WeaponSlot& slot, WeaponNumbers* out);

bool fire_weapon(i32 x, i32 y, bool fresh_press);
// Launches a projectile from the player toward a view direction (unit
// vector); true when one was made.
bool fire_projectile(i32 triple, u32 source, fix damage, fix attack_value, i32 speed, const fix dir[3]);
void change_weapon(i32 slot);
u16 weapon_auto_fire_rate(i32 triple);
i32 weapon_first_ammo(i32 triple);
bool weapon_has_ammo(i32 triple);
// The hit-effect or pick fallback after a ray that hit no object; returns
// the object picked at the view point, or 0.
ObjID weapon_hit_fallback(const fix end[3], i32 source, i32 x, i32 y, bool allow_effect);
void reset_weapon_state();

// The hand sprite of the current weapon over the 3D view. rect is the
// view's rectangle (x, y, w, h) and the pointer lies in the same units; the
// hand stands on the rectangle's bottom and follows the pointer across it
// (a tenth of the width at each side does not move it). Gives the frame's
// resource reference (0: no hand art), its place and the offset the frame
// is drawn with; the hand frame is the weapon's own art 670 + type index.
#define WEAPON_HAND_ART 670
struct WeaponHand
{
    u32 ref;
    i32 x, y;   // bottom middle of the frame
    i32 dx, dy; // the frame's shake or sway
};
WeaponHand weapon_hand_geometry(const i32 rect[4], i32 pointer_x, i32 pointer_y);
