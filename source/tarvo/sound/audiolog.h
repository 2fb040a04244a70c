// Audio logs: spoken messages stored as resource movies with sound only.
// One plays at a time; the music is ducked to 65 % while it does.
//
// Usage:
//   audiolog_play(3);          // 0 started, 6 not played, 7 no stream, 10 no resource
//   sound_frame_update();      // once per frame: ambience and the log's stream
//   audiolog_stop();
// Game thread.
#pragma once
#include "zulEngine/source/common/ztypes.h"

constexpr int AUDIOLOG_FIRST_RESOURCE = 0xAB5;
constexpr i32 AUDIOLOG_MIN_SIZE = 20000;
constexpr i32 AUDIOLOG_BUFFER_SIZE = 64 * 1024;

extern i32 audiolog_index;
// The music's duck percentage: 100, or 65 while a log plays.
extern i32 audiolog_duck;
// Set by a trigger while a log holds the screen.
extern bool audiolog_screen_hold;

int audiolog_play(int index);
void audiolog_stop();
bool audiolog_stop_posted();
bool audiolog_running();
void sound_frame_update();
