#include "source/tarvo/objects/critterCalls.h"

CritterCalls critter_calls = {};
ObjID cyberspace_guardian = 0;
