// The main view's pick at a pointer position in the player interface's
// tests, linked in place of the renderer's (pickScreenPointDouble.cpp): it
// answers what the test sets, 0 (nothing) when unset.
#pragma once
#include "source/tarvo/objects/objects.h"

extern ObjID (*pick_at_screen_point_double)(i32 x, i32 y, i32 layer);
