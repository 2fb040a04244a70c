// Everything that hurts an object: whether an attack's damage type touches
// it, how much of the raw damage goes through (type match, armour,
// penetration, dice, difficulty), what a destroyed object becomes, the
// destroyed-object queue that defers removals to a safe point, the impact
// effects and the table of recent hits the HUD shows.
//
// Usage:
//   u8 effect;
//   if (attack_object(target, word, 20, 4, 2, 0, 100, pair, &effect, 0, nullptr)) ...
//   flush_destroyed_objects();   // once per tick
#pragma once
#include "source/libraries/fixedpoint/fix.h"
#include "source/tarvo/objects/objects.h"

#define MAX_DESTROYED_OBJS 100
#define NUM_HIT_ENTRIES 4
#define DAMAGE_FLAG_KNOCKBACK 0x04

extern i16 destroyed_obj_count;
extern ObjID destroyed_objs[MAX_DESTROYED_OBJS];
// Set around work that must not remove bodies (the physics step counts
// as such too).
extern bool destroy_in_physics_step;

struct HitEntry
{
    i16 category; // 1..4 strength, 5 immune, 6 stunned, 7 knocked back, 0xFF no detail
    u32 time;
    ObjID obj;
};
extern HitEntry hit_entries[NUM_HIT_ENTRIES];
// The one-shot sound of the last destruction (0xFF none) and its source.
extern u8 pending_hit_sound;
extern ObjID pending_hit_sound_obj;
// The current beam effect (Part of the beam weapons), 0 none.
extern ObjID current_beam_effect;

void reset_damage_state();
bool destroyed_obj_queued(ObjID id);
void append_destroyed_object(ObjID id);
void flush_destroyed_objects();

u8 check_damage_type(ObjID id, u32 attack);
i32 resolve_attack_damage(ObjID target, u32 attack, i32 base, u8 penetration, u8 offence, i32 percent,
                          u8* effect, const u8* pair, i32 kind);
bool attack_object(ObjID target, u32 attack, i32 base, u8 penetration, u8 offence, u8 damage_flags,
                   i32 percent, const u8* pair, u8* effect, i32 kind, i32* damage_out);
// An attack whose numbers come from the property tables of a weapon,
// ammunition or explosive triple; pos is where the hit lands (16.16 x, y,
// z; x < 0: nowhere).
bool attack_with_item(ObjID target, i32 source_triple, i32 percent, const fix pos[3]);
bool damage_object(ObjID id, i32 damage, u32 attack, u8 damage_flags);
bool destroy_object(ObjID id);
// The effect pair {light, heavy} for an attack kind 0..3 and a size class.
const u8* hit_effect_pair(i32 kind, i32 size_class);
// A projectile hits target, or explodes among the objects of its tile
// when target is 0.
void projectile_hit(ObjID projectile, ObjID target);
// A projectile touched an object during the physics step: the player's
// draining programs (type 11) and the rest by projectile_hit; then the
// projectile (and a projectile it met) is queued to end unless its type
// passes through.
void projectile_collision_hit(ObjID projectile, ObjID target);
// What a draining program of the given attack word takes from a target
// with this armour byte (its top two bits); the power is held to 0..5.
i32 cyber_drain_amount(u32 attack, u8 armour_byte);
// A projectile or explosive has ended; true when it was queued.
bool end_projectile(ObjID id);
ObjID spawn_hit_effect(ObjID source, u8 effect, const ObjLoc* loc);
// Fills the damage and queue slots of the simulation's tables.
// The physics reports a projectile touching an object: a class-2 projectile
// hits once.
void projectile_collision(ObjID projectile, ObjID target);
// Plays the pending one-shot hit sound (if any) at its object.
void play_pending_hit_sound();
