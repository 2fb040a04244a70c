// Rays for shots, beams, critter attacks and sight: from an object toward
// a location or another object, through the physics ray cast, answering
// which object is hit first. Directions are normalised exactly as the
// classic fix division does, saturating on overflow.
//
// Usage:
//   ObjID seen = object_line_of_sight(critter, player_id);
//   ObjID hit = compute_attack_vector(shooter, packed_target, params);
#pragma once
#include "source/libraries/fixedpoint/fix.h"
#include "source/tarvo/objects/objects.h"

struct CombatRay
{
    fix dir[3];
    fix start[3];  // the stop point after the cast
    fix params[4]; // impact, step, recoil, range
    i32 caster;    // body handle, -1 none
};

// An object the next cast does not see (reset by every cast).
extern ObjID ray_ignored_object;
// The object the last cast hit (0 none).
extern ObjID ray_last_hit;

// dir = (dx, dy, dz) normalised; fix_overflow_status is that of the z
// division afterwards.
void normalise_ray_vector(fix dx, fix dy, fix dz, fix out[3]);
void object_world_position(ObjID id, fix out[3]);
ObjID cast_attack_ray(CombatRay* ray);
// target: x and y (8.8 tile units) in the low and next 16 bits, z above.
ObjID compute_attack_vector(ObjID source, u64 target, const fix params[4]);
ObjID object_line_of_sight(ObjID looker, ObjID target);
