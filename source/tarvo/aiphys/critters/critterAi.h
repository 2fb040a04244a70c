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
#include "source/tarvo/objects/objects.h"
#include "zulEngine/source/common/ztypes.h"

// Moods.
enum CritterMood
{
    MOOD_CALM = 0,
    MOOD_SEARCHING = 1,
    MOOD_HOSTILE = 2,
    MOOD_WAITING = 3,
    MOOD_ATTACKING = 4
};
// Calm behaviours.
enum CritterIdle
{
    IDLE_STAND = 0,
    IDLE_WANDER = 1,
    IDLE_INACTIVE = 2,
    IDLE_PATROL = 3,
    IDLE_ROUTE = 4,
    IDLE_STATIONARY = 5
};
// Animation states (low nibble of the anim byte).
enum CritterAnim
{
    ANIM_STILL = 0,
    ANIM_MOVING = 1,
    ANIM_ATTACK_1 = 2,
    ANIM_DEAD = 5,
    ANIM_PAIN = 6,
    ANIM_ATTACK_2 = 7
};
// Flag bits.
#define CRITTER_ALERTED 0x01
#define CRITTER_NO_LOOT_SEED 0x02
#define CRITTER_STUNNED 0x04
#define CRITTER_DORMANT 0x10
// ObjRecord::flags as the critter's state byte.
#define CSTATE_ATTACKING 0x04
#define CSTATE_NO_DAMAGE 0x08
#define CSTATE_OUT_OF_RANGE 0x40
#define CSTATE_SIDE 0x80

// The critter record, named (the store keeps it as Class14Record).
struct CritterView
{
    Class14Record* r;
    i32& heading() { return *(i32*)&r->d6; }
    i32& drive() { return *(i32*)&r->d10; }
    i32& turn_gain() { return *(i32*)&r->d14; }
    i16& think_count() { return *(i16*)&r->w18; }
    u16& flags() { return r->w20; }
    u32& attack_time() { return r->d22; }
    u8& mood() { return r->b26[1]; }
    u8& idle() { return r->b26[2]; }
    u8& anim() { return r->b26[3]; }
    u8& goal_a_x() { return r->b26[4]; }
    u8& goal_a_y() { return r->b26[5]; }
    u8& goal_b_x() { return r->b26[6]; }
    u8& goal_b_y() { return r->b26[7]; }
    i8& wp_x() { return *(i8*)&r->b26[8]; }
    i8& wp_y() { return *(i8*)&r->b26[9]; }
    u8& path() { return r->b26[10]; }
    u8& stuck() { return r->b26[11]; }
    i16& item_a() { return *(i16*)&r->w38; }
    i16& item_b() { return *(i16*)&r->w40; }
    i32& side() { return *(i32*)&r->d42; }
    u8 anim_state() const { return r->b26[3] & 0xF; }
};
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

// What the AI needs of combat, objects and the view that is not built yet:
// their parts fill the slots; an empty one is named once in the log.
struct CritterCalls
{
    // Non-zero when a ray from one object reaches the other.
    bool (*object_line_of_sight)(ObjID from, ObjID to);
    // The object a combat ray from the attacker toward a location meets
    // within range (16.16), or 0.
    ObjID (*compute_attack_vector)(ObjID attacker, const ObjLoc* target, fix range);
    bool (*attack_object)(ObjID target, u8 damage_type, u16 damage, u8 range, i32 strength);
    void (*grenade_explode)(const ObjLoc* loc, fix radius, fix radius2, i32 damage, i32 damage2, i32 sound,
                            i32 anim_state);
    void (*operate_door)(ObjID door, i32 flags);
    void (*set_object_gravity)(ObjID id, fix gravity);
    void (*push_object)(ObjID id);
    void (*mark_tiles_around_object)(ObjID id);
};
extern CritterCalls critter_calls;

extern ObjLoc player_last_known_loc; // x 0xFF: unknown
extern u32 player_last_seen_time;
extern u8 critter_attack_mask;
extern ObjID critter_decoy_object;
extern ObjID cyberspace_guardian;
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
