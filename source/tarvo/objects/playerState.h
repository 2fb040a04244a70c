// The one player record of the running game. The player state, the object
// store and the player interface read and write it directly on the game
// thread; saving and loading fill it field by field.
//
// Usage: if (player->quest_vars[QV_LEVEL_SECURITY + player->level] > 0) ...
#pragma once
#include "source/tarvo/objects/player.h"

extern PlayerRecord player_state;
inline PlayerRecord* const player = &player_state;
