// The full-screen automap (mode 8 of the mode loop): the level's map in
// view 2 with a title bar, a column of layer buttons, a scroll pad and a note
// line; actions, keys and the mouse scroll, zoom and switch layers, and the
// player writes, edits and erases map notes. Everything is drawn into one
// canvas (bitmap 30) of the window's shape, at least 640 x 480, that slice 32
// stretches over the whole window.
//
// Usage: game_screen_create_regions();     // once at start-up
//        automap_loop_enter(0); ... automap_loop_tick(); automap_loop_draw();
#pragma once
#include "source/libraries/2d/gfx.h"
#include "source/libraries/ui/event.h"
#include "source/libraries/ui/region.h"
#include "source/tarvo/objects/objects.h"
#include "zulEngine/source/common/ztypes.h"

#define AMAP_BUTTONS 8
#define AMAP_BUTTON_ON 1
#define AMAP_BUTTON_PRESSED 2
#define AMAP_QUERY 0xDEAD

// Redraw bits: title bar, map, button panel, note line.
#define AMAP_REDRAW_TITLE 0x02
#define AMAP_REDRAW_MAP 0x04
#define AMAP_REDRAW_BUTTONS 0x08
#define AMAP_REDRAW_NOTE 0x10
#define AMAP_REDRAW_ALL 0x1E

// The 13 actions in the game's order (amap_scrollup first).
enum AmapAction
{
    AMAP_ACT_SCROLL_UP,
    AMAP_ACT_SCROLL_DOWN,
    AMAP_ACT_SCROLL_LEFT,
    AMAP_ACT_SCROLL_RIGHT,
    AMAP_ACT_CRITTER,
    AMAP_ACT_SECURE,
    AMAP_ACT_RECENTER,
    AMAP_ACT_FULLMSG,
    AMAP_ACT_SCAN,
    AMAP_ACT_ZOOMIN,
    AMAP_ACT_ZOOMOUT,
    AMAP_ACT_ERASE,
    AMAP_ACT_QUIT,
    AMAP_ACTIONS
};

struct AmapState
{
    i32 w, h, bh;
    u16 buttons;      // 2 bits per button
    u16 release_bits; // pressed bits to clear on release
    u16 redraw;
    u8 key_dir, mouse_dir;
    u32 last_scroll;
    i32 scroll_rem;
    i32 note_base; // offset of the text being edited, -1 none
    ObjID editing; // the note being edited
    u8 note_line;  // 1: the selected note, 0: help
    u8 quit_request;
    u8 held[AMAP_ACTIONS];
};
extern AmapState amap_state;
extern GfxCanvas amap_canvas;
extern UiRegion amap_root_region;
// Reads an automap action: 1 held, 0 up. Replaced by tests.
extern bool (*amap_read_action)(i32 action);

// The automap canvas's size for a window of window_w x window_h pixels
// (640 x 480 without a window).
void amap_canvas_size(i32 window_w, i32 window_h, i32* w, i32* h);

i32 game_screen_create_regions();
// Shutdown: the root region and focus context game_screen_create_regions
// made.
void automap_free_regions();
// Marks every tile of the map as seen.
void automap_reveal_all();
void automap_loop_enter(i16 previous);
void automap_loop_exit(i16 requested);
void automap_loop_tick();
void automap_loop_draw();

void amap_setup();
void amap_draw();
void amap_tick();
void amap_input();
bool amap_mouse(UiEvent* event, UiRegion* region, void* data);
bool amap_note_key(UiEvent* event, UiRegion* region, void* data);
void amap_click(i32 x, i32 y, u32 bits);
void amap_quit_request();

// op: 0 off, 1 on, -1 toggle, AMAP_QUERY; returns the state.
i32 amap_button_state(i32 button, i32 op);
// 0 in, 1 out; true when the zoom changed.
bool amap_zoom(i32 direction);
void amap_toggle_layer(i32 button, i32 op);
void amap_edit_note();
void amap_trim_note();
// Ends editing: the text kept, or the note removed when empty.
void amap_finish_note();
