// The game core's neighbour-table calls, under the name the player interface and the 3D
// view still include.
#pragma once
#include "source/tarvo/core/hookCall.h"
