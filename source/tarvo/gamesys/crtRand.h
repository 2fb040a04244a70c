// The game core's random numbers, under the name the player interface and the 3D
// view still include.
#pragma once
#include "source/tarvo/core/crtRand.h"
