// The physics' one view of the level: a sphere measured against the tile
// map. The physics declares the query and its result here; the world
// objects, which own the tile map, hand their query over from their bind,
// and tests hand over doubles the same way. Called on the game thread only.
//
// Usage:
//   phys_set_terrain_query(&check_terrain_collision);
//   TerrainResult t;
//   phys_terrain_query(x, y, z, radius, -1, 0, &t);
#pragma once
#include "source/libraries/fixedpoint/fix.h"

// What the tile map tells about a sphere it was asked about. The three
// contact vectors sum to one contact normal whose length grows with the
// penetration: B.z is non-zero when the sphere rests on a floor, A.z when it
// touches above, C.x and C.y for walls in x and y.
struct TerrainResult
{
    fix a[3];
    fix b[3];
    fix c[3];
    // Bit 8 climbable, bit 9 sliding, bits 16-17 current direction (0..3),
    // bits 18-19 current strength (1..3), bits 20-22 lift or current mode
    // (1 up, 2 down), bit 23 strong lift.
    u32 effect;
    fix ref_height; // the height a lift pulls toward
};

#define TERRAIN_EFFECT_CLIMB 0x100u
#define TERRAIN_EFFECT_SLIDE 0x200u

// Tests a sphere at a 16.16 tile position against the tile map and fills
// *out. Mode 1 stops at the first contact. Returns non-zero when the sphere
// touches anything. Positions outside 1.0..64.0 are never passed.
using PhysTerrainQueryFn = i32 (*)(fix x, fix y, fix z, fix radius, i32 handle, i32 mode, TerrainResult* out);

// Hands over the query (null takes it away); gives back the one it replaced
// (what a test restores).
PhysTerrainQueryFn phys_set_terrain_query(PhysTerrainQueryFn query);

// Asks the query handed over. Without one the sphere touches nothing: *out
// is cleared, the answer is 0 and the missing query is named once in the log.
i32 phys_terrain_query(fix x, fix y, fix z, fix radius, i32 handle, i32 mode, TerrainResult* out);
