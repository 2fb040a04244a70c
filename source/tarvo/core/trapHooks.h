// The trap actions' call into the renderer, handed over from the renderer's
// bind: the screen effect's two pictures (resource 618: item 1 for the
// normal view, item 0 for the full screen) made ready for the view overlay.
// Called on the game thread only. The setter gives back the callback it
// replaced; without one the call does nothing.
//
// Usage: load_screen_effect_pictures_now();
#pragma once
#include "source/host/vdCallback.h"

using ScreenEffectPicturesFn = void (*)();
VD_SEAM(ScreenEffectPicturesFn, set_screen_effect_pictures_loader, load_screen_effect_pictures_now)
