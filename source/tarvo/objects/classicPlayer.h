// The one player record, as the world objects provide it. Until they do, a
// spare record stands in (named once in the log), so the classic code never
// follows a null pointer.
//
// Usage: classic_player()->game_time += step;
#pragma once

struct PlayerRecord;

PlayerRecord* classic_player();
