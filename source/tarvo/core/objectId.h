// The name of a world object (its index in the object table) and the size of
// that table: the few facts about objects the game's lower services share
// with the object store.
#pragma once
#include "zulEngine/source/common/ztypes.h"

typedef i16 ObjID;

#define NUM_OBJECTS 872
