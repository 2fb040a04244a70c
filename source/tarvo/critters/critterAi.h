// The critters (class 14): once per game tick run_critter_ai decides for
// each critter when it thinks, whether it notices the player, whether it
// pursues or attacks, and otherwise what it does when calm (stand, wander,
// patrol, follow a route). Critters move as walking bodies: the AI only
// sets steering inputs that the body's control turns into motion. Attacks
// start here and land at the attack frame of the critter's animation
// (critter_attack); damage reactions, corpses, random loot in containers and
// the cyberspace defences are here too.
//
// Usage:
//   run_critter_ai();                           // the game views' tick
//   critter_take_damage(row, 12, false, false); // from the damage code
//   fill_container_contents(crate);             // first look inside
#pragma once
#include "source/libraries/fixedpoint/fix.h"
#include "source/tarvo/objects/critterHooks.h"
#include "source/tarvo/objects/critterRecord.h"
#include "source/tarvo/objects/objects.h"
#include "zulEngine/source/common/ztypes.h"

CritterView critter_view(i16 row);

// What a critter type's behaviour reads of its property record.
struct CritterAttack
{
    u8 kind;
    u8 damage_type;
    u8 accuracy;
    u8 range; // tiles
    i32 delay;
    u32 projectile; // 0: a direct hit by a combat ray
    u16 damage;
};
struct CritterType
{
    CritterAttack attack[2];
    u8 perception;
    u8 launch_height;
    u8 floats;
    u8 attack_sound, pain_sound, alert_sound;
    u8 idle_sound; // 0xFF: none
    u32 corpse;
    u8 second_attack_chance;
    u8 pain_threshold;
    u8 loot_row;
    i16 hit_points;
};
CritterType critter_type(i32 triple);

// Installs the critters' side of the world objects (ObjectCritters)
// (bind_tarvo_critters; tests that took it away do it again).
void install_critter_hooks();

extern ObjLoc player_last_known_loc; // x 0xFF: unknown
extern u32 player_last_seen_time;
extern u8 critter_attack_mask;
extern ObjID critter_decoy_object;
extern u32 cyber_defence_time;

bool player_position_known();
i32 run_critter_ai();
i32 critter_take_damage(i16 row, i16 damage, bool stun, bool stagger);
i32 critter_attack(i16 row, i8 k);
// The art of a critter type's attack (its animations 2 to 7, one resource
// each) is loaded before the attack shows it: the first of them, and the
// other five when the first was not in memory. The ticks the loading takes
// are kept out of game time.
void critter_make_attack_art_resident(i32 critter);
i32 critter_self_destruct(ObjID id, i16 row);
void critter_roll_reaction(i16 row);
i32 critter_spawn_corpse(i16 row);
i32 fill_container_contents(ObjID id);
i32 launch_projectile(ObjID launcher, ObjID target, u32 triple, ObjLoc from, ObjLoc to, u8 power);
// Turns toward a 16.16 tile position; returns the angle still to turn
// (0..0x8000).
u16 critter_steer_to(i16 row, fix x, fix y);
void critter_follow_path(i16 row);
// The player's visibility this tick (clamped to the signed 16-bit range).
i16 player_visibility();
// The loot table (15 rows of 7 entries): percent chance, then the triple
// (0xFFFFFFFF nothing); a chance of 0 ends a row.
struct LootEntry
{
    i32 chance;
    u32 triple;
};
extern const LootEntry loot_table[15][7];
void roll_loot_item(u32* word, i32 row);
