// The one player record of the world objects (player_state).
//
// Usage: classic_player()->game_time += step;
#pragma once

struct PlayerRecord;

PlayerRecord* classic_player();
