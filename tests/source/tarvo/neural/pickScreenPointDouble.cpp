/*
 * Forwards main-view picks to a function the test installs; without one, nothing is hit.
 */
#include "tests/source/tarvo/neural/pickScreenPointDouble.h"

#include "source/tarvo/render/picking.h"

ObjID (*pick_at_screen_point_double)(i32 x, i32 y, i32 layer) = nullptr;

ObjID pick_at_screen_point(i32 x, i32 y, i32 layer)
{
    return pick_at_screen_point_double ? pick_at_screen_point_double(x, y, layer) : 0;
}
