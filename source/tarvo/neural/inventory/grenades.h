// Grenades and explosions: arming (timed, impact, proximity), detonation
// of grenades taken from the destroyed-object queue, and every blast in the
// game (damage over a radius with a linear fall-off, line of sight, chain
// reactions of other grenades, the player's share, view shake).
//
// Usage:
//   grenade_set_timer(id);                      // armed; timed types get their event
//   BlastRecord b = grenade_blast_of_type(MAKE_TRIPLE(3, 1, 2));
//   grenade_explode(objs[id].loc, id, 0, b);
// Game thread only. grenades_install() fills the slots of the simulation's
// tables (run once at start-up).
#pragma once
#include "source/libraries/fixedpoint/fix.h"
#include "source/tarvo/objects/objects.h"

// Class-3 record state bits.
#define GRENADE_ARMED 0x1
#define GRENADE_DETONATED 0x2
#define GRENADE_PROXIMITY 0x4
// Grenade type flags.
#define GRENADE_TYPE_IMPACT 0x1
#define GRENADE_TYPE_TIMED 0x4
#define GRENADE_TYPE_PROXIMITY 0x8

struct BlastRecord
{
    fix outer, inner;
    i32 max_damage, min_damage;
    u32 damage_type;
    fix impulse;
    u8 attack_a, attack_b;
};

// The arming sequence counter (1..255).
extern u8 grenade_sequence;

void grenades_install();

// The blast of a grenade type (a class-3 triple).
BlastRecord grenade_blast_of_type(i32 triple);
// The type flags of a class-3 triple (0 for other triples).
u16 grenade_type_flags(i32 triple);

// Blasts of the world objects' own (projectiles, fixtures): the standard
// blast with the given hit effect.
void grenade_explode_at(const ObjLoc* loc, ObjID centre, i32 effect);
// The stamp byte of an object's class-3 record (0: none).
u8 grenade_expire_stamp(ObjID id);
// The property flag byte of an object's type (a grenade's: its type flags).
u8 object_property_flags(ObjID id);

void grenade_set_timer(ObjID id);
bool grenade_armed(ObjID id);
void grenade_check_impact(ObjID id);
void grenade_detonate(ObjID id);
void grenade_explode_object(ObjID id);
void grenade_explode(const ObjLoc& loc, ObjID source, u8 hit_effect, const BlastRecord& blast);
// The first object a ray from the blast centre towards target meets (the
// target itself when the ray reaches it).
ObjID blast_line_of_sight(ObjID source, ObjID target, const ObjLoc& centre);

// The blast's strength at approximate distance l (16.16) as a percentage
// of its maximum (0..100, saturating), and the strength itself (16.16).
fix blast_strength(const BlastRecord& blast, fix l);
i32 blast_percent(const BlastRecord& blast, fix strength);
