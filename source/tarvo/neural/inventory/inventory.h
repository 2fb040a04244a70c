// The inventory: what the player carries (counts, slots and lists in the
// player record) and the model of the panel below the 3D view that shows it
// as pages of short lists. One fixed table of 32 list descriptors says which
// player-record list each panel list shows, where, with which texts and
// which operations; objects offered to the inventory go to the first list
// that takes them. The list operations live in inventoryLists.cpp.
//
// Usage:
//   u8 r = inventory_add_object(id, true);  // INV_TAKEN, INV_EXCHANGED (id
//                                           // then names the object given back) ...
//   inventory_cycle_page(1); inventory_cycle_weapon(-1);
// Game thread only.
#pragma once
#include "source/libraries/2d/gfx.h"
#include "source/libraries/res/res.h"
#include "source/tarvo/objects/objects.h"
#include "zulEngine/source/common/ztypes.h"
#include <cstddef>

#define INV_NUM_ROWS 32
#define INV_NUM_PAGE_BUTTONS 6
#define INV_NUM_GENERAL 14
#define INV_NO_SELECTION 0xFF
// The game's flag-word bit that asks the mode loop's draw for a panel redraw.
#define INV_REDRAW_REQUEST 0x10u
// The page a view ware parks the panel on while the rear view shows there.
#define INV_VIEW_PAGE -5
// The merged item: never dropped, never exchanged; its class-8 record keeps
// a bit set of what was merged into it.
#define INV_MERGED_TRIPLE 0x080400
// Type flag bits of the general items: kept by a purge; used where it is.
#define INV_FLAG_KEEP 0x0001
#define INV_FLAG_IN_PLACE 0x0010

// Results of an offer.
enum InventoryResult : u8
{
    INV_REFUSED = 0,
    INV_TAKEN = 1,
    INV_EXCHANGED = 2,
    INV_NOT_THIS_LIST = 3,
    INV_FULL = 4,
    INV_HANDLED = 5
};

// One cached visible line: the list position drawn and its count (twice).
struct InvLineCache
{
    u16 position;
    u8 count;
    u8 count_again;
};

struct InventoryDisplay;
typedef void (*InvNameFn)(InventoryDisplay* row, i32 position, char* buffer, size_t size);
typedef void (*InvQuantityFn)(InventoryDisplay* row, i32 position, i32 count, char* buffer, size_t size);
typedef void (*InvDrawFn)(InventoryDisplay* row);
typedef bool (*InvLineFn)(InventoryDisplay* row, i32 line);
typedef u8 (*InvAddFn)(InventoryDisplay* row, i32 line, ObjID* obj, bool select);
typedef void (*InvDropFn)(InventoryDisplay* row, i32 line);
typedef void* (*InvExtraFn)(void* argument);

// One panel list.
struct InventoryDisplay
{
    i16 page;
    i16 column;
    i16 left, right, top;
    u8 title_colour;
    u8 item_colour; // 240 and up: a colour operation (240 the message colour)
    u16 first;      // 0: computed from the column
    u16 lines;
    u16 count;
    u32 title; // RES_REF(0x86C, 0): no title
    i32 selection_slot;
    i32 list_offset; // offset of the list's u8 counts in the player record
    u8 item_category;
    InvNameFn name_fn;
    InvQuantityFn quantity_fn;
    InvDrawFn draw_fn;
    InvLineFn select_fn;
    InvLineFn use_fn;
    u32 class_mask;
    InvAddFn add_fn;
    InvDropFn drop_fn;
    u32 base_triple;
    InvExtraFn extra_fn;
    InvLineCache* line_cache;
};

extern InventoryDisplay inventory_display[INV_NUM_ROWS];
// Selection slot -> item category, and back; ware kind base triples.
extern const u8 inv_slot_category[9];
extern const u8 inv_category_slot[10];
extern const u32 inv_ware_base[4];

extern i16 inventory_page;
extern i16 inventory_return_page;
// 0 normal, 1 disabled, 2 current page, 3..16 flashing.
extern i32 page_button_state[INV_NUM_PAGE_BUTTONS];
extern u8 inventory_already_owned;
// The item category each MFD's item panel shows (0: none); kept with the
// item function's data in the player record.
u8& mfd_item_shown(i32 mfd);
// Puts a selection into the MFDs' item function (weapons: the weapon
// function in slot 0); index 0xFF removes it.
void mfd_show_inventory_item(i32 category, i32 index, bool grab);
// The MFD function the selected item's type names (1 for the item function).
u8 mfd_item_function_of_selection();
// The health monitor's hit-point percentage of 255 (at least 1 while any).
i32 health_monitor_percent(i32 hit_points);
// The selections last drawn per selection slot (-1: draw again).
extern i16 inventory_drawn_selection[10];

// The selection byte of a selection slot (0: the current weapon).
u8* inventory_selection_byte(i32 slot);

// The cursor picture of an object held on the cursor (the art of its type
// with the label under it); reused by the next call.
struct UiCursor* inventory_make_object_cursor(ObjID id);
// The MFD panel area of the current canvas cleared to the screens' black
// (not in the full-screen view), and cleared with the panel background drawn.
void mfd_clear_panel_mark();
void mfd_clear_panel_background();
// The inventory's own start-up: its MFD rows (the game screen installs the
// panels of its items after it).
void inventory_install_hooks();
// The map ware's pickup sets the map views' zoom for the level; the map
// panels hand that down when they are installed (map_panels_install).
void inventory_set_map_preset(void (*apply)());
// The hot keys' item categories (3 grenades, 1 drugs, 9 miscellaneous
// software): the selected item, its selection, how many of an item the
// player carries, and the use of the selected one.
i32 inventory_selected(i32 category);
void inventory_select(i32 category, i32 item);
i32 inventory_count(i32 category, i32 item);
void inventory_use_selected(i32 category);
// Back to the start state (page 0, buttons, rows 29..31, caches).
void inventory_reset();
u8 inventory_add_object(ObjID obj, bool select);
void inventory_set_page(i16 page);
void inventory_set_log_rows(i16 page);
bool inventory_cycle_page(i32 direction);
bool inventory_cycle_weapon(i32 step);
// Sets the game's redraw bit in the game views.
void inventory_request_redraw();
// A counted list's selected entry is found empty.
void inventory_empty_selection(InventoryDisplay* row);
// The item function of the MFDs shows an entry (through its slot).
void inventory_show_item(i32 category, i32 position);
// Pickup sound (81) and selection sound (80).
void inventory_pickup_sound();
void inventory_select_sound();
// Saved selections outside their lists read as none.
void inventory_sanitise_selections();

// List operations.
bool inventory_select_weapon(InventoryDisplay* row, i32 line);
bool inventory_use_weapon(InventoryDisplay* row, i32 line);
u8 inventory_add_weapon(InventoryDisplay* row, i32 line, ObjID* obj, bool select);
void inventory_drop_weapon(InventoryDisplay* row, i32 line);
void inventory_kind_name(InventoryDisplay* row, i32 p, char* buffer, size_t size);
void inventory_count_text(InventoryDisplay* row, i32 p, i32 count, char* buffer, size_t size);
void inventory_no_text(InventoryDisplay* row, i32 p, i32 count, char* buffer, size_t size);
void inventory_version_text(InventoryDisplay* row, i32 p, i32 count, char* buffer, size_t size);
void inventory_ammo_name(InventoryDisplay* row, i32 p, char* buffer, size_t size);
void inventory_ware_name(InventoryDisplay* row, i32 p, char* buffer, size_t size);
void inventory_group_name(InventoryDisplay* row, i32 p, char* buffer, size_t size);
u8 inventory_add_counted(InventoryDisplay* row, i32 line, ObjID* obj, bool select);
u8 inventory_add_grenade(InventoryDisplay* row, i32 line, ObjID* obj, bool select);
void inventory_drop_counted(InventoryDisplay* row, i32 line);
bool inventory_use_grenade(InventoryDisplay* row, i32 line);
bool inventory_use_drug(InventoryDisplay* row, i32 line);
bool inventory_use_ware(InventoryDisplay* row, i32 line);
u8 inventory_add_ware(InventoryDisplay* row, i32 line, ObjID* obj, bool select);
bool inventory_select_general(InventoryDisplay* row, i32 line);
bool inventory_use_general(InventoryDisplay* row, i32 line);
u8 inventory_add_general(InventoryDisplay* row, i32 line, ObjID* obj, bool select);
void inventory_drop_general(InventoryDisplay* row, i32 line);
u8 inventory_merge_item(InventoryDisplay* row, ObjID* obj, bool select);
i32 inventory_purge_general();
void inventory_remove_general_item(ObjID obj);
bool inventory_open_group(InventoryDisplay* row, i32 line);
bool inventory_open_message(InventoryDisplay* row, i32 line);
u8 inventory_add_message(InventoryDisplay* row, i32 line, ObjID* obj, bool select);
void inventory_no_drop(InventoryDisplay* row, i32 line);
// The drawing operations of the panel (filled by the display).
void inventory_draw_weapons(InventoryDisplay* row);
void inventory_draw_list(InventoryDisplay* row);
void inventory_draw_general(InventoryDisplay* row);
void inventory_draw_email_arrows(InventoryDisplay* row);
bool inventory_email_arrow_click(InventoryDisplay* row, i32 line);
void email_list_name(InventoryDisplay* row, i32 p, char* buffer, size_t size);

// The panel on screen (inventoryDisplay.cpp): the list canvas over CPU
// bitmap 9 (292 x 120) and the page-button canvas over bitmap 10 (292 x 10),
// the list and button regions of the normal [0] and full-screen [1] screens.
struct UiRegion;
struct UiEvent;
extern GfxCanvas inventory_canvas;
extern GfxCanvas page_button_canvas;
extern UiRegion inventory_list_region[2];
extern UiRegion inventory_button_region[2];
extern i16 inventory_drawn_page;
extern i32 page_button_drawn[INV_NUM_PAGE_BUTTONS];
UiRegion* inventory_create_regions(UiRegion* parent, bool full_screen);
void inventory_free_canvas();
void inventory_redraw();
void inventory_force_full_redraw();
bool inventory_weapons_stale();
i32 inventory_clear_canvas();
void inventory_draw_page_buttons(bool full);
void inventory_draw_text(const char* text, i32 x, i32 y, bool clear);
void inventory_draw_pair(const char* name, const char* status, i32 colour, bool selected, i32 left, i32 right,
                         i32 y);
void weapon_status_text(i32 slot, char* buffer, size_t size);
bool inventory_list_mouse_handler(UiEvent* event, UiRegion* region, void* data);
bool inventory_page_button_handler(UiEvent* event, UiRegion* region, void* data);
void inventory_drop_cursor_object(InventoryDisplay* row, i32 line);
bool inventory_drag_handler(UiEvent* event, UiRegion* region, InventoryDisplay* row, i32 line);
void inventory_pop_region_cursors();
// The page button under the pointer is forgotten: the next hover shows its
// label again (a screen set-up, or new texts).
void inventory_forget_hovered_button();
// Frees the page-button label's pixels and forgets the hovered button.
void inventory_free_popup();
