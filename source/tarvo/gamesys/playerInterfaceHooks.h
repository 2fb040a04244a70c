// The player interface's hook table lives in the game core; the player
// interface and the 3D view still include it under this name.
#pragma once
#include "source/tarvo/core/playerInterfaceHooks.h"
