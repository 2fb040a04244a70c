// A tile map for the physics tests: floor and ceiling heights per tile,
// walls as planes at chosen x or y, and an effect word and lift height per
// tile. install() puts it into the world-object hooks.
#pragma once
#include "source/tarvo/objects/worldObjectHooks.h"

struct TerrainDouble
{
    fix floor[64][64];
    fix ceiling[64][64];
    u32 effect[64][64];
    fix ref_height[64][64];
    // Walls: the room is open between lo and hi on each axis (0 = none).
    fix wall_lo_x, wall_hi_x, wall_lo_y, wall_hi_y;
    int queries;
    int outside_queries; // queries with a point outside 1.0..64.0

    void reset(fix floor_height = 0, fix ceiling_height = 100 << 16);
    void install();
};

extern TerrainDouble terrain_double;
