// The game operations that the objects, critters and physics call across
// the game: player status, the target MFD, per-frame input, the game views'
// tick, the mode loop's menu row, the palette effect query and the zoom box
// (bodies in gameViewTick.cpp and gameOperations.cpp), with the traps',
// cutscenes' and sound effects' headers.
//
// Usage: update_target_mfd(1);
#pragma once
#include "source/tarvo/core/menuHooks.h"
#include "source/libraries/palette/palette.h"
#include "source/libraries/ui/event.h"
#include "source/libraries/snd/digivoice.h"
#include "source/tarvo/gamesys/viewMouse.h"
#include "source/tarvo/objects/objects.h"
#include "source/tarvo/sound/audiolog.h"
#include "source/tarvo/sound/mlimbs.h"
#include "zulEngine/source/common/ztypes.h"

// Traps and triggers live in traps.h.
#include "source/tarvo/gamesys/traps.h"
// Game systems.
void change_player_status(u8 index, i8 amount);
void update_target_mfd(u8 force);
// Per-frame input (skipped while 0x2000 is set in game_request_flags).
void per_frame_input();
// The tick of the game views (game time, schedules, AI, physics).
void game_loop_tick();
// Cutscenes live in cutscene/cutscene.h.
#include "source/tarvo/gamesys/cutscene/cutscene.h"
// Front-end menus: the mode loop's row for mode 9 (the menus' own entry
// points take no mode). Entering makes the menus' hot-key context current.
void menu_loop_enter(i16 mode);
void menu_loop_exit(i16 mode);
// The menus' drawing; during a game the music ticks on.
void menu_loop_draw_row();
// Sound effects live in sound/sfx.h.
#include "source/tarvo/sound/sfx.h"
// Whether the palette effect in the slot still runs (palette.h steps it).
bool palette_effect_running(u8 effect);
// The zoom box outline in this frame's composite (the slice set).
void slices_set_zoom_box(const i16 rect[4], bool draw);
