/*
 * Forwards each throw_held_object call, arguments unchanged, through a pointer that tests can
 * replace, and registers a reset that clears it.
 */
#include "tests/source/tarvo/gamesys/throwHeldObjectDouble.h"

#include "source/tarvo/driver/physicsDriver.h"
#include "tests/support/stateReset.h"

i32 (*throw_held_object_double)(i32 x1, i32 y1, i32 x2, i32 y2, fix strength) = nullptr;

i32 throw_held_object(i32 x1, i32 y1, i32 x2, i32 y2, fix strength)
{
    return throw_held_object_double ? throw_held_object_double(x1, y1, x2, y2, strength) : 0;
}

namespace
{
void ResetThrowDouble()
{
    throw_held_object_double = nullptr;
}
// Initialising this constant is what registers the reset; its value is not read.
[[maybe_unused]] const bool s_throwDoubleReset = zultest::AddStateReset(&ResetThrowDouble);
} // namespace
