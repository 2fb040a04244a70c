// Small fixture maps for the walker, the terrain query and visibility.
#pragma once
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/tileWalker.h"
#include <cstring>

#define FX(v) ((fix)((v)*65536.0))

// Everything solid, then an open room of kind 1 over [x0, x1] x [y0, y1]
// with the given floor index and ceiling depth.
inline void MakeRoom(i32 x0, i32 y0, i32 x1, i32 y1, i32 floor = 0, i32 ceilingDepth = 0, i32 shift = 3)
{
    std::memset(level_tiles, 0, sizeof level_tiles);
    level_map.header[0] = level_map.header[1] = MAP_SIZE;
    level_map.header[4] = shift;
    level_map.cyberspace = 0;
    init_slope_tables(shift);
    for (i32 y = y0; y <= y1; y++)
        for (i32 x = x0; x <= x1; x++)
        {
            MapTile* t = level_tile(x, y);
            t->kind = 1;
            t->floor = (u8)floor;
            t->ceiling = (u8)ceilingDepth;
        }
    note_level_tile_edit();
}
