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
// The level's texts: UTF-8 strings one after the other, each terminated,
// named by their offset (the automap's notes, the text traps' texts).
extern char level_notes[AMAP_STRING_SIZE];
extern i32 level_notes_used;
// Counts edits of the tiles that what is kept from them must follow: a
// tile's kind written (a trap, an edit), or the tiles replaced (a level or a
// save read, a new map). Whoever does either calls note_level_tile_edit(),
// so that the view's tile-kind masks and its record of the marks it left
// in byte 12 are taken from the tiles again.
extern u32 level_tile_edits;
inline void note_level_tile_edit()
{
    level_tile_edits++;
}
// Bit x of row y: tile (x, y) may hold objects. Set as an object is linked
// into the tile and cleared as the tile's list empties; read from the tiles
// again (rebuild_level_object_tiles) by the view after a tile edit, as a
// level read replaces the tiles and their object lists together.
extern u64 level_object_tiles[MAP_SIZE];
void rebuild_level_object_tiles();

// The player is in cyberspace: the current level is a cyberspace level.
inline bool player_in_cyberspace()
{
    return level_map.cyberspace != 0;
}

inline MapTile* level_tile(i32 x, i32 y)
{
    if (x < 0 || y < 0 || x >= MAP_SIZE || y >= MAP_SIZE)
        return nullptr;
    return &level_tiles[y * MAP_SIZE + x];
}
