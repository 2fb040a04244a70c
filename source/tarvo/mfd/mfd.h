// The multi-function displays (MFDs): two small screens, each with five slot
// buttons, showing one of 32 panels (MFD functions). Slots 0-4 are shared
// by both MFDs, slots 5 and 6 keep a function saved for MFD 0 and MFD 1.
// The slot state lives in the player record and is saved with the game.
// Panels are rows of mfd_func: an expose (flags 0 closes; bit 1 draw, bit 2
// full redraw, bits 4-7 the time steps), an input handler, an init and a
// gadget free; a panel fills its row with mfd_install_function. Rows whose
// panel has not been installed show the empty function.
//
// Usage: u8 m = mfd_pick_for_function(MFD_FUNC_KEYPAD, 4);
//        mfd_save_current_function(m);
//        mfd_set_slot_function(MFD_FUNC_KEYPAD, 4, true, MFD_SLOT_IN_USE, true);
//        mfd_select_slot(m, 4, true);   ... later: mfd_restore_saved_function(m);
#pragma once
#include "source/libraries/2d/gfx.h"
#include "source/libraries/ui/event.h"
#include "source/libraries/ui/region.h"
#include "zulEngine/source/common/ztypes.h"

#define NUM_MFDS 2
#define MFD_NUM_VIRTUAL_SLOTS 5
#define MFD_NUM_SLOTS 7
#define MFD_NUM_FUNCS 32
#define MFD_GEAR_FUNC 30
#define MFD_MAX_GADGETS 4
#define MFD_NOTHING_SAVED 0xFF

constexpr u8 MFD_SLOT_EMPTY = 0;
constexpr u8 MFD_SLOT_NEW = 1;
constexpr u8 MFD_SLOT_IN_USE = 2;
constexpr u8 MFD_SLOT_ALERT = 3;

// The five shared slots: four keep their own panel from the start, the last
// takes the panel of whatever object or ware was opened.
constexpr u8 MFD_WEAPON_SLOT = 0;
constexpr u8 MFD_ITEM_SLOT = 1;
constexpr u8 MFD_MAP_SLOT = 2;
constexpr u8 MFD_TARGET_SLOT = 3;
constexpr u8 MFD_PANEL_SLOT = 4;

constexpr u8 MFD_FUNC_EMPTY = 0;
constexpr u8 MFD_FUNC_ITEM = 1;
constexpr u8 MFD_FUNC_MAP = 2;
constexpr u8 MFD_FUNC_TARGET = 3;
constexpr u8 MFD_FUNC_EMPTY_4 = 4;
constexpr u8 MFD_FUNC_WEAPON = 5;
constexpr u8 MFD_FUNC_HEALTH = 6;
constexpr u8 MFD_FUNC_LANTERN = 7;
constexpr u8 MFD_FUNC_VIEW = 8;
constexpr u8 MFD_FUNC_ELEVATOR = 9;
constexpr u8 MFD_FUNC_GRENADE = 10;
constexpr u8 MFD_FUNC_EMPTY_11 = 11;
constexpr u8 MFD_FUNC_SWITCHES = 12;
constexpr u8 MFD_FUNC_KEYPAD = 13;
constexpr u8 MFD_FUNC_EMAIL_READ = 14;
constexpr u8 MFD_FUNC_EMAIL_LIST = 15;
constexpr u8 MFD_FUNC_STATS = 16;
constexpr u8 MFD_FUNC_INFO = 17;
constexpr u8 MFD_FUNC_WIRE_PUZZLE = 18;
constexpr u8 MFD_FUNC_SHIELD = 19;
constexpr u8 MFD_FUNC_WARE_SETTINGS = 20;
constexpr u8 MFD_FUNC_SPECIAL_ITEM = 21;
constexpr u8 MFD_FUNC_WARE = 22;
constexpr u8 MFD_FUNC_CONTAINER = 23;
constexpr u8 MFD_FUNC_ACCESS_CARD = 24;
constexpr u8 MFD_FUNC_BIO_HELP = 25;
constexpr u8 MFD_FUNC_BLOCK_PUZZLE = 26;
constexpr u8 MFD_FUNC_GAMES = 27;
constexpr u8 MFD_FUNC_CYBERSPACE = 28;
constexpr u8 MFD_FUNC_OPTIONS = 29;
constexpr u8 MFD_FUNC_GEAR = 30;

// Function-table flags.
#define MFD_FLAG_ANIMATED 0x02
#define MFD_FLAG_NOT_SAVED 0x08
// Function-state bits.
#define MFD_STATE_CHANGED 0x01
#define MFD_STATE_NOTIFIED 0x04
// Expose flags.
#define MFD_EXPOSE_CLOSE 0
#define MFD_EXPOSE_DRAW 0x01
#define MFD_EXPOSE_FULL 0x02
// game_request_flags: the MFD update pass is due at the next draw.
#define MFD_UPDATE_REQUEST 0x2u
// The game views' draws so far (PlayerMfds::GameLoopDraw); the
// palette effects advance on every second one and on every paused one.
extern u32 game_loop_draw_count;
// UI event button bits the MFD code tests.
#define MFD_BUTTON_PRESS 0x0A
#define MFD_BUTTON_RELEASE 0x14

struct MfdRecord;
struct MfdGadget;
struct MfdFunc;
typedef void (*MfdExposeFn)(MfdRecord* mfd, u8 flags);
typedef bool (*MfdHandlerFn)(MfdRecord* mfd, UiEvent* event);
typedef i32 (*MfdInitFn)(MfdFunc* row);
typedef void (*MfdFreeFn)(MfdFunc* row);
typedef bool (*MfdGadgetFn)(MfdRecord* mfd, UiEvent* event, MfdGadget* gadget);

struct MfdGadget
{
    i16 x0, y0, x1, y1; // relative to the MFD screen; x1 and y1 exclusive
    MfdGadgetFn handler;
    void* state;
};

struct MfdFunc
{
    MfdExposeFn expose;
    MfdHandlerFn handler;
    MfdInitFn init;
    MfdFreeFn gadget_free;
    u8 priority;
    u8 flags;
    i32 last_draw;
    i32 gadget_count;
    MfdGadget gadgets[MFD_MAX_GADGETS];
};

struct MfdRecord
{
    u8 id;
    i16 strip[4];
    UiRegion strip_region;
    UiRegion fullscreen_strip_region;
    i16 screen[4];
    UiRegion screen_region;
    UiRegion fullscreen_screen_region;
};

extern MfdFunc mfd_func[MFD_NUM_FUNCS];
extern MfdRecord mfd_records[NUM_MFDS];

// A panel fills its row (expose required; the others may be null).
void mfd_install_function(u8 func, MfdExposeFn expose, MfdHandlerFn handler, MfdInitFn init,
                          MfdFreeFn gadget_free);
// Back to the table as built, every panel uninstalled (tests).
void mfd_reset_function_table();
// Runs every row's init; the first non-zero result, or 0.
i32 mfd_init_functions();
// Every row's gadget free.
void mfd_free_all_gadgets();
// The empty function's expose (rows 0, 4 and 11, and rows whose panel is
// not installed).
void mfd_empty_expose(MfdRecord* mfd, u8 flags);

// The default list: {function, slot, availability test}.
struct MfdDefault
{
    u8 func;
    u8 slot;
    bool (*available)();
};
extern MfdDefault mfd_default_list[3];
bool mfd_default_map_ok();
bool mfd_default_weapon_ok();
bool mfd_default_target_ok();

void mfd_init_state();
// Slots 0-3 weapon, item, map, target and slot 4 empty, all in use.
void mfd_fill_start_slots();
void mfd_set_slot_function(u8 func, u8 slot, bool grab, u8 status, bool notify);
u8 mfd_get_slot_func(u8 mfd, u8 button);
void mfd_select_slot(u8 mfd, u8 button, bool open);
void mfd_change_slot(u8 mfd, u8 button);
void mfd_button_press(u8 mfd, u8 button);
// "mfd_button <n>": 0-4 the left MFD's buttons, 5-9 the right's; others refused (false).
bool mfd_button_command(i32 n);
u8 mfd_pick_for_function(u8 func, u8 preferred_button);
u8 mfd_pick_and_release(u8 func, u8 preferred_button);
bool mfd_find_next_showing(u8 func, u8* mfd);
void mfd_save_current_function(u8 mfd);
void mfd_restore_saved_function(u8 mfd);
void mfd_refresh(u8 mfd);
void mfd_refresh_both();
void mfd_request_update();
void mfd_update_frame();
void mfd_expose_current(u8 mfd, u8 steps);
bool mfd_screen_handler(UiEvent* event, UiRegion* region, void* mfd);
bool mfd_drop_cursor_object(UiEvent* event, u8 mfd);
// Filled by the item panel: the MFD function the selected item's type
// names (0 for none); the update pass puts it into slot 1.
extern u8 (*mfd_item_panel_function)();
// Filled by the inventory: an object held on the cursor is dropped on an
// MFD (offered to the inventory, the MFD switched to its panel); handled.
extern bool (*mfd_offer_cursor_object)(u8 mfd);
// The blink phase of the last update pass (bit 8 of the game time).
extern u8 mfd_blink_phase;

// Displays (mfdDisplay.cpp).
extern GfxCanvas mfd_canvas[NUM_MFDS];
extern GfxCanvas mfd_button_canvas[NUM_MFDS];
extern GfxCanvas* mfd_current_canvas;
extern u8 mfd_canvases_made;
extern i32 mfd_last_hovered[NUM_MFDS];
// Filled by the popups: builds MFD m's popup cursor for a slot-button label
// (freeing the one built before); a null label only frees it.
extern UiCursor* (*mfd_build_popup)(u8 mfd, const char* label);
// Slot-button labels (strings 65-69 of 0x86C).
extern char* mfd_button_labels[MFD_NUM_VIRTUAL_SLOTS];
extern u8 mfd_string_wrap;
extern u8 mfd_string_outline;
// The UI value ids the rectangles come from (x, y, w, h per MFD).
void mfd_compute_rects();
// The drawing bracket of every expose and of the slot buttons.
void mfd_bracket_begin();
void mfd_bracket_end();
void mfd_create_regions(bool full_screen, UiRegion* root);
void mfd_create_canvases();
void mfd_free_canvases();
void mfd_free_buffers();
void mfd_load_button_labels();
void mfd_open_overlay(u8 mfd);
void mfd_open_both_overlays();
void mfd_show_normal(u8 mfd);
void mfd_show_fullscreen(u8 mfd);
void mfd_draw_slot_button(u8 mfd, u8 button);
bool mfd_buttons_handler(UiEvent* event, UiRegion* region, void* mfd);
bool mfd_fullscreen_handler(UiEvent* event, UiRegion* region, void* mfd);
void mfd_zoom_from_rect(const i16 rect[4], u8 mfd);
// The screens' black: colour 1 in the normal view, where colour 0 would let
// the light frame art under the screen show through and swallow light text;
// see-through (0) over the full-screen 3D view, whose MFD text is outlined.
i32 mfd_black();
// Clears the current canvas to mfd_black().
void mfd_clear();
// A text's size and word-wrap as mfd_draw_string draws it in a font on the
// current canvas: scaled, in the high-resolution font that draws it, in
// classic units (rounded up), so centring and clips hold the whole text.
void mfd_string_size(const char* text, u16 font, i32* w, i32* h);
i32 mfd_string_width(const char* text, u16 font);
void mfd_wrap_string(char* text, i32 width, u16 font);
// Returns width | height << 16 of what was drawn.
u32 mfd_draw_string(const char* text, i32 x, i32 y, i32 colour, u16 font);
// Marks the slice bitmap of an MFD screen (5, 6) dirty when the renderer runs.
void mfd_mark_dirty(u8 mfd);

// Gadgets (mfdGadgets.cpp). Packed arguments: columns | rows << 16 and
// width | height << 16. Results 0, 4 (bad size), 7 (no memory).
typedef bool (*MfdGridFn)(MfdRecord* mfd, u32 cell, UiEvent* event, void* user);
typedef bool (*MfdDragFn)(MfdRecord* mfd, i16 x, UiEvent* event, void* user);
struct MfdGridState
{
    i16 columns, rows;
    i16 gap_x, gap_y;
    i16 cell_w, cell_h;
    MfdGridFn callback;
    void* user;
};
struct MfdDragState
{
    MfdDragFn callback;
    void* user;
    u8 held;
};
i32 mfd_grid_gadget_create(MfdGadget* gadget, const i16 rect[4], u32 grid, u32 cell, MfdGridFn callback);
i32 mfd_grid_gadget_resize(MfdGadget* gadget, const i16 rect[4], u32 grid, u32 cell);
bool mfd_grid_gadget_handler(MfdRecord* mfd, UiEvent* event, MfdGadget* gadget);
bool mfd_drag_gadget_handler(MfdRecord* mfd, UiEvent* event, MfdGadget* gadget);
void mfd_gadget_free(MfdFunc* row);

// Installs the MFD operations in the classic game's player-interface table.
void mfd_install_hooks();
