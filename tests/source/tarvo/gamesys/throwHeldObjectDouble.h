// The game systems tests' stand-in for the physics driver's throw, linked in
// place of the driver's own: the tests check what strength the view's
// pointer throws with, so it runs what a test sets here (nothing is thrown
// when none is set). Reset before each test.
//
// Usage: throw_held_object_double = [](i32, i32, i32, i32, fix s) { s_strength = s; return 1; };
#pragma once
#include "source/libraries/fixedpoint/fix.h"

extern i32 (*throw_held_object_double)(i32 x1, i32 y1, i32 x2, i32 y2, fix strength);
