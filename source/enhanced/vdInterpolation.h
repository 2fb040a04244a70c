// The frame interpolation lives in the game core; the 3D view still
// includes it under this name.
#pragma once
#include "source/tarvo/core/vdInterpolation.h"
