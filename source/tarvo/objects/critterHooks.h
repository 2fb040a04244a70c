// The world objects' reach up into the critters, and the critters' reach
// into the object physics and the grenades of the libraries above them: the
// world objects call the critters' damage, attacks and corpses; the critters
// call combat rays, doors and the tile marks directly. It sits with the
// world objects, below the critters; each table is filled by the one library
// that owns its functions, in its bind. Every slot is called on the game
// thread only.
//
// Usage: HOOK_CALL(critter_hooks, take_damage, row, 12, false, false);
#pragma once
#include "source/libraries/fixedpoint/fix.h"
#include "source/tarvo/objects/objects.h"

// The blast of an exploding critter, which the grenades fill.
struct CritterGrenadeHooks
{
    void (*grenade_explode)(const ObjLoc* loc, fix radius, fix radius2, i32 damage, i32 damage2, i32 sound,
                            i32 anim_state);
};
extern CritterGrenadeHooks critter_grenade_hooks;

// The object physics, which the game shell fills: an object's gravity and a
// push along its heading (a stunned critter, a knocked-back object).
struct ObjectPhysicsHooks
{
    void (*set_object_gravity)(ObjID id, fix gravity);
    void (*push_object)(ObjID id);
};
extern ObjectPhysicsHooks object_physics_hooks;

struct CritterHooks
{
    // The critters' side, which the critters fill: damage to the critter of
    // a class-14 row, the attack at the attack frame of its animation (k: the
    // first or second attack), the self-destruct of an exploding critter, the
    // roll whether a hit critter turns on its attacker, the corpse at the end
    // of the death animation, and the idle sound of a critter type (0xFF:
    // none).
    i32 (*take_damage)(i16 row, i16 damage, bool stun, bool stagger);
    i32 (*attack)(i16 row, i8 k);
    i32 (*self_destruct)(ObjID id, i16 row);
    void (*roll_reaction)(i16 row);
    i32 (*spawn_corpse)(i16 row);
    u8 (*idle_sound)(u32 triple);
};
extern CritterHooks critter_hooks;

// The cyberspace guardian in play (0: none); the world passes spawn it, the
// critters' cyberspace defences read it.
extern ObjID cyberspace_guardian;
