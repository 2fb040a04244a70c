#include "source/tarvo/objects/critterHooks.h"

CritterHooks critter_hooks = {};
ObjID cyberspace_guardian = 0;
