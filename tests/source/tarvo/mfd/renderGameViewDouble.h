// The MFD tests' stand-in for the game renderer's 3D view draw, linked in
// place of the renderer's own: the tests check where the game views' draw
// puts it among the MFD passes, so it runs what a test sets here.
//
// Usage: render_game_view_double = [] { s_log += "V"; };
#pragma once

extern void (*render_game_view_double)();
