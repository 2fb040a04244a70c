#include "source/tarvo/objects/critterHooks.h"

CritterHooks critter_hooks = {};
CritterGrenadeHooks critter_grenade_hooks = {};
ObjectPhysicsHooks object_physics_hooks = {};
ObjID cyberspace_guardian = 0;
