// The physics' one view of the level: a sphere measured against the tile
// map. The physics declares the query and its result here; the world
// objects, which own the tile map, install their query at start-up, and
// tests install doubles the same way. Called on the game thread only.
//
// Usage:
//   phys_terrain_hooks.check_terrain_collision = &check_terrain_collision;
//   TerrainResult t;
//   phys_terrain_hooks.check_terrain_collision(x, y, z, radius, -1, 0, &t);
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

struct PhysTerrainHooks
{
    // Tests a sphere at a 16.16 tile position against the tile map and fills
    // *out. Mode 1 stops at the first contact. Returns non-zero when the
    // sphere touches anything. Positions outside 1.0..64.0 are never passed.
    i32 (*check_terrain_collision)(fix x, fix y, fix z, fix radius, i32 handle, i32 mode, TerrainResult* out);
};

inline PhysTerrainHooks phys_terrain_hooks = {};
