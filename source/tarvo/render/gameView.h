// The frame of the game views' 3D view: refreshes the view radius and the
// cyberspace state, ends the timed static of a passage between real space
// and cyberspace, opens the game renderer's main view draw, renders the
// default view and shows the 3D-view slice, then the extra and monitor
// views; in cyberspace it steps the cells every 64 units of game time.
//
// Usage (the game loop draw, once per frame): render_game_view();
#pragma once
#include "source/tarvo/objects/viewEffects.h"
#include "zulEngine/source/common/ztypes.h"

void render_game_view();
// The game time of the last cyberspace cell step.
extern u32 cyber_cells_last_step;
