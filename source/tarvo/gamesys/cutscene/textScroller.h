// The text scroller of the front end's credits and end text: a string
// resource read item by item, text lines laid out in 1-9 columns on a
// 320 x 200 canvas of its own, control lines ('^' codes) for columns,
// colours, underlines, a picture, pauses and waits for a key. Also the
// inventory's weapon slot query.
//
// Usage: start_text_scroller(2172);
//        every menu draw: if (!draw_text_scroller(0)) leave the page;
//        on an activation: draw_text_scroller(0x20); free_text_scroller() when leaving.
// Game thread.
#pragma once
#include "source/libraries/2d/gfx.h"
#include "zulEngine/source/common/ztypes.h"

struct GfxFont;

struct TextScroller
{
    u32 next_item; // 0xFFFFFFFF once ended
    i32 colour;
    i32 centre_x;
    i32 x, y;
    i32 column;
    u8 columns;
    u8 underline;
    u16 font_id;
    u16 text_id;
    GfxFont* font;
    i32 pause_until; // 0: none
    u8 waiting;
    GfxCanvas canvas; // bits null: none
};
extern TextScroller text_scroller;

void start_text_scroller(u16 text_id);
// True while the text goes on; false at its end or after Escape (27).
bool draw_text_scroller(i32 key);
void free_text_scroller();
// 2: a weapon of kind (subclass << 8 | type) is in the current slot, 1: in
// another slot, 0: not carried.
u8 weapon_slot_state(u16 kind);
