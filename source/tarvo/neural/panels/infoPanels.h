// Three simple MFD panels: the container panel (function 23) showing up to
// four items of the opened container to take out, the statistics panel
// (function 16) with three pages of mission figures, and the options panel
// (function 29) with three HUD settings and the HUD colour scheme.
//
// Usage: info_panels_install();   // fills the three MFD rows
#pragma once
#include <cstddef>

#include "source/tarvo/objects/objects.h"
#include "zulEngine/source/common/ztypes.h"

struct MfdRecord;
struct UiEvent;

extern ObjID container_items[4];
extern i32 container_count;
extern u8 container_take_pending;
// The three option flags (the full-screen vitals and side icons, and the
// third HUD setting).
extern u8* const hud_option_flags[3];
extern u8 hud_option_marks;

bool container_take_item(i32 n);
// The open container used again with nothing held: its first item that is
// not disposable, else its first one, goes onto the cursor.
bool container_take_first();
bool container_handler(MfdRecord* mfd, UiEvent* event);
void container_expose(MfdRecord* mfd, u8 flags);
// "H:MM:SS"; 0 seconds give "-:--:--".
void stats_format_time(i32 seconds, char* text, size_t size);
// False for a line that is not shown.
bool stats_line_value(i32 type, char* text, size_t size);
void stats_expose(MfdRecord* mfd, u8 flags);
bool stats_turn_page(i32 button);
// The switch-on routine of the statistics ware: opens the panel once.
void stats_ware_activate(u8 apply, u8 update_ui);
// Turns the statistics panel to page 0 to 2 (others: nothing) and opens it
// as the ware's switch-on does.
void stats_ware_open(u8 page);
bool options_toggle(i32 option);
bool options_select(i32 scheme);
void options_expose(MfdRecord* mfd, u8 flags);
void info_panels_install();
