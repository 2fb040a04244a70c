// The 3D view's cursors and its per-frame pointer pass: the motion cursors
// (resource 1362 in real space, 1364 in cyberspace) loaded into their
// sixteen slots when a level is read, the slot the view's mouse handler
// asks for shown as the view region's base cursor, and the pointer-move
// event sent to the current view every frame so the handler runs even
// when the pointer stands still.
//
// Usage: load_motion_cursors(level_map.cyberspace != 0);   // level read
//        set_view_cursor(13);                              // the handler
//        view_mouse_tick();                                // per frame
#pragma once
#include "source/libraries/ui/event.h"
#include "zulEngine/source/common/ztypes.h"

void load_motion_cursors(bool cyberspace);
// The cursor of a motion cursor slot (null when the slot holds none or the
// art is missing).
UiCursor* motion_cursor(i32 slot);
void set_view_cursor(i32 slot);
void view_mouse_tick();
