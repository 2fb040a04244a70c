// Clicks on the 3D view that reach into the world: a single click names
// what lies under the pointer on the message line; a double click (or the
// quick-pickup action) uses the object there or picks it up onto the
// cursor. The view's mouse handler reaches these through the world
// interface table (filled by bind_tarvo_neural).
//
// Usage: use_at_view_point(x, y);              // classic screen units
//        use_view_object(id, false);           // an object already chosen
#pragma once
#include "source/tarvo/objects/objects.h"
#include "zulEngine/source/common/ztypes.h"

void look_at_view_point(i32 x, i32 y);
void use_at_view_point(i32 x, i32 y);
// from_pickup: the quick pick-up of an inventory-bound object (use and
// describe objects are left alone then).
void use_view_object(ObjID id, bool from_pickup);
// Where the last use through the view happened (classic screen units).
extern i32 view_use_x, view_use_y;
