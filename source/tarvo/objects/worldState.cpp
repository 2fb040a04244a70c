// The world's static state: the player record, the level map and the table
// of calls into the parts around the object store.
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/objectStoreHooks.h"

PlayerRecord player_state;
MapTile level_tiles[MAP_TILES];
LevelMap level_map = {{}, level_tiles, 0, {}, {}};
LevelState level_state;
char level_notes[AMAP_STRING_SIZE];
i32 level_notes_used = 0;
u32 level_tile_edits;
u64 level_object_tiles[MAP_SIZE];

void rebuild_level_object_tiles()
{
    for (i32 y = 0; y < MAP_SIZE; y++)
    {
        u64 bits = 0;
        for (i32 x = 0; x < MAP_SIZE; x++)
            bits |= (u64)(level_tiles[y * MAP_SIZE + x].first_ref != 0) << x;
        level_object_tiles[y] = bits;
    }
}
