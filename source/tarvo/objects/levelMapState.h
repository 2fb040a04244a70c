// The current level's map: the header and the 64 x 64 tiles the level
// loader fills and everything in the world reads. Tile (x, y) is
// level_tiles[y * MAP_SIZE + x]; level_tile() answers null off the map.
//
// Usage: if (MapTile* t = level_tile(x, y)) t->first_ref = ...;
#pragma once
#include "source/tarvo/objects/levelmap.h"

extern MapTile level_tiles[MAP_TILES];
extern LevelMap level_map;
// The current level's state record the level archive keeps beside the map
// (the automap views, the time the level was last left).
extern LevelState level_state;

inline MapTile* level_tile(i32 x, i32 y)
{
    if (x < 0 || y < 0 || x >= MAP_SIZE || y >= MAP_SIZE)
        return nullptr;
    return &level_tiles[y * MAP_SIZE + x];
}
