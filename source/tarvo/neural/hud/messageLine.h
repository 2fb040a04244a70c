// The message line: short feedback under the 3D view (in the full-screen
// view a centred status line). A message stays 1200 real-time units; one
// equal to the message on the line is redrawn 28 units later instead of at
// once, and the line clears itself when its time is up.
//
// Usage: show_message_line("Door locked.");
//        show_resource_message(RES_REF(0x871, 112));
//        per tick of the game views: message_line_tick();
#pragma once
#include "source/libraries/2d/gfx.h"
#include "zulEngine/source/common/ztypes.h"

#define MESSAGE_TEXT_SIZE 512
#define MESSAGE_WORK_SIZE 320
#define MESSAGE_SHOW_TIME 1200
#define MESSAGE_REPEAT_DELAY 28
#define MESSAGE_FULLSCREEN_TIME 1280

extern char last_message[MESSAGE_TEXT_SIZE];
extern i32 message_deadline;
extern u8 message_repeating;
// Set while a message given outside the game views waits to be drawn.
extern u8 message_undrawn;
// The message canvas over CPU bitmap 11 (made by the game screen).
extern GfxCanvas message_canvas;
// The timed progress line of the view holds the message area (filled by
// the view; empty: never).
extern bool (*message_area_taken)();

u32 show_message_line(const char* text);
u32 show_resource_message(u32 ref);
// Draws a text on the message canvas and marks its bitmap dirty.
void message_line_draw(const char* text);
// The game views' tick: draws a message given while they were left, redraws
// a repeated message, or clears the line.
void message_line_tick();
// Back to the start state (tests, a new game).
void message_line_reset();
// Empties the line, on screen too (a loaded game starts without the
// running game's message).
void message_line_clear();
