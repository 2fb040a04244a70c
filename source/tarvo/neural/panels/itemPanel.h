// The item function of the MFDs (function 1) with its pages (drugs, wares,
// grenades, the ammunition overview, general items, software), the health
// monitor (function 6, which keeps its ware on while shown) and the special
// item's picture (function 21). Sizes are MFD units (74 by 58).
//
// Usage: item_panels_install();   // with the inventory's hooks
//        mfd_show_inventory_item(1, 3, true);   // inventory.h
#pragma once
#include "zulEngine/source/common/ztypes.h"

struct MfdRecord;
struct MfdFunc;
struct UiEvent;

// The global type index of the item at index in a category; -1 for none.
i32 item_panel_type(i32 category, i32 index);
i32 item_panel_init(MfdFunc* row);
void item_panel_expose(MfdRecord* mfd, u8 flags);
// The item pages' presses in MFD-screen units; true when used.
bool item_panel_input(u8 mfd, i32 x, i32 y, u16 action);
bool item_panel_handler(MfdRecord* mfd, UiEvent* event);
void health_monitor_expose(MfdRecord* mfd, u8 flags);
void special_item_expose(MfdRecord* mfd, u8 flags);
// The ammunition overview's text for gun g (0..15): counts joined by "/",
// each followed by its ammunition letter; "1" written "I". Returns the
// gun's state: -1 not listed, 0 ammunition only, 1 carried, 2 current.
i32 item_panel_ammo_line(i32 g, char* text, size_t size);
// The gun listed on overview line n (0 first), -1 none.
i32 item_panel_ammo_gun_on_line(i32 n);
void item_panels_install();
// The item pages' header, which other panels draw too: the name of a triple
// at (1, 2) and its picture centred below it (a ware's picture placed in
// canvas pixels). The MFD canvas is current.
void item_page_draw_object(bool full, i32 triple);
void item_page_draw_ware(bool full, i32 triple);
// A description (string ref + version - 1) centred on the panel.
void item_page_draw_text(u32 ref, i32 version);
