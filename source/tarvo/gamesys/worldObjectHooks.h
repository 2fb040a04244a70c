// The world objects' hook table lives with the world objects; the
// physics, the player interface and the 3D view still include it under
// this name.
#pragma once
#include "source/tarvo/objects/worldObjectHooks.h"
