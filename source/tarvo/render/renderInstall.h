// The 3D view's side of the slots through which the game renderer, the
// classic game and the world objects reach it.
//
// Usage: install_render_hooks();   // from bind_tarvo_render
#pragma once

void install_render_hooks();
