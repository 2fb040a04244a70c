// The world's static state: the player record, the level map and the table
// of calls into the parts around the object store.
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/worldCalls.h"

PlayerRecord player_state;
MapTile level_tiles[MAP_TILES];
LevelMap level_map = {{}, level_tiles, 0, {}, {}};
LevelState level_state;
WorldCalls world_calls;
