// Object placement: moving objects to a location with their physics body
// and tile references, creating objects standing on a tile, re-placing the
// objects of a tile whose floor changed, and creating the player's object
// with its body.
//
// Usage:
//   ObjID crate = create_object_at_tile(0x070300, row << 16 | column);
//   create_player_object(&start);   // 6 when it could not be made
#pragma once
#include "source/libraries/fixedpoint/fix.h"
#include "source/tarvo/objects/objects.h"

#define PLACE_NO_BODY 6

// The level's gravity zones (set with the level): tiles with bit 7 of their
// floor byte pull with zone_gravity << 16 while the switch is on.
extern u8 level_gravity_zones_on;
extern u8 level_zone_gravity;
// Raised while a tile refresh re-places body-less objects.
extern bool placing_refresh;

i32 move_object_to(ObjID id, const ObjLoc* loc, bool place_body, fix vx = 0, fix vy = 0, fix vz = 0);
// The location the physics moved a body to: the object follows with its
// gravity zone and tiles; the body keeps its state and speed.
void relocate_object(ObjID id, const ObjLoc* loc);
// A plain body for an object from its common properties: a sphere, a walker
// or, in cyberspace and for flying kinds, a flyer (the handle or -1). The
// physics driver's own bodies take over when it is installed.
i32 place_default_body(ObjID id, const struct PhysState* state);
ObjID create_object_at_tile(i32 triple, i32 tile);
i32 create_player_object(const ObjLoc* loc);
void refresh_objects_in_tile(i32 column, i32 row, bool force);
void refresh_objects_around_tile(i32 column, i32 row, bool force);
i32 object_rest_height(ObjID id, i32 floor_height);
// Non-zero when the object's type follows a moving floor: its property flag
// byte (the byte whose bit 1 keeps a resting body) is not 0.
u8 object_rides_floor(ObjID id);
// The object named by a class-9 fixture's operands: field 0 (the first
// operand) the object to trigger, field 1 (the second) the blast centre; 0
// for none, for an object that is not an active fixture, or a field beyond.
ObjID fixture_target(ObjID fixture, i32 field);
void settle_object_on_floor(ObjID id);
void settle_object_body(ObjID id);
