// Interface services shared by all HUD code: the nested busy cursor, the
// zoom-rectangle animation (blocking or handed to the game tick) and the
// palette brightness.
//
// Usage: push_cursor_nested(); ...long work...; pop_cursor_nested();
//        const i16 from[4] = {..}, to[4] = {..}; animate_zoom_rect(from, to);
#pragma once
#include "source/tarvo/utils/korres.h"
#include "zulEngine/source/common/ztypes.h"

// The busy cursor (the start-up loads its art) and its nesting count.
extern UiCursorRecord busy_cursor;
extern u8 busy_cursor_depth;
// Takes a copy of a cursor record (the menu builds it) as the busy cursor.
void set_busy_cursor(const UiCursor* cursor);
// Fills the busy-cursor slot the audio logs and the level archive call.
void ui_install_busy_cursor_hooks();
// UI library codes: 0 ok, 2 stack empty, 5 no focus context.
i32 push_cursor_nested();
i32 pop_cursor_nested();

// The real-time counter (280 per second) and the wait of the blocking
// zoom; tests replace both.
extern u32 (*ui_realtime_now)();
extern void (*ui_realtime_wait)();
void animate_zoom_rect(const i16 from[4], const i16 to[4]);
// The same 280-per-second count read straight from the platform's clock
// (the timer service's millisecond clock, which tests replace). The timer's
// counter only moves when the game thread services it, so a computation
// that runs to its own deadline on the game thread (the puzzle solver, the
// console games' move search) keeps it by this clock.
u32 ui_realtime_clock();

// Brightness level 0..99 (more reads as 99) to the palette's gamma.
void set_palette_brightness(i32 level);
// The gamma of a level, 16.16 (1.5 at 0, about 0.5 at 99).
fix palette_brightness_gamma(i32 level);
