// HUD status lines: lasting conditions (hazards, shield, security, gravity,
// cyberspace time...) shown as short lines over the 3D view. Each of the 19
// rows is switched by bits of hud_flags (in the player record); a row may be
// timed (it switches itself off at a game time) and may carry a value put
// into its text each frame. Texts come from string resources 0x86F / 0x86C.
//
// Usage: hud_set_flag(HUD_FLAG_SHIELD, 280);   // row 7 for one second
//        each frame, on the overlay canvas: hud_draw_overlay_text();
#pragma once
#include "source/libraries/2d/gfx.h"
#include "zulEngine/source/common/ztypes.h"

#define HUD_STATUS_ROWS 19
#define HUD_TEXT_SLOTS 6
#define HUD_TEXT_SIZE 193
#define HUD_FLAG_HEADING 0x400u
#define HUD_FLAG_SHIELD 0x80u
#define HUD_FLAG_SECURITY 0x100u
#define HUD_FLAG_CYBER_TIME 0x8000u
#define HUD_FLAG_LAST_MESSAGE 0x800000u

struct HudStatusRow
{
    u32 text;
    u8 colour;
    u32 mask;
    u8 kind;
    i16 x; // 0 left margin, -1 centred
    i16 y; // 0 stacked
    u8 slot;
    u32 expiry;
};

// The line state of one overlay draw: the next stacked y, the left margin
// and the usable width (classic units, overlay pixels for the width).
struct HudLineState
{
    i32 y;
    i32 left;
    i32 width;
    i32 bottom;
};

extern HudStatusRow hud_status_rows[HUD_STATUS_ROWS];
extern char hud_text_slots[HUD_TEXT_SLOTS][HUD_TEXT_SIZE];
extern const u8 hud_colour_table[3][5];
extern u8 hud_colour_scheme;
// Values the simulation keeps for the status lines: the gravity of the
// current zone and the cyberspace deadline (game time).
extern i32 hud_gravity_value;
extern u32 hud_cyber_deadline;
// Look-at texts and object marks drawn after the status lines (filled by
// their part; empty: nothing more is drawn).
extern void (*hud_overlay_extras)(HudLineState* state);

// Back to the table as built, every slot free (start-up and tests).
void hud_status_reset();
u32 hud_set_flag(u32 mask, u32 duration);
u32 hud_clear_flag(u32 mask);
void hud_clear_timed_flags();
void hud_status_line_format(HudStatusRow* row, char* buffer);
void hud_status_lines_draw(HudLineState* state);
void hud_draw_heading_strip(HudLineState* state);
void hud_draw_overlay_text();
// Turns newlines and runs of white space into break codes (2), in place.
void hud_mark_breaks(char* text);
