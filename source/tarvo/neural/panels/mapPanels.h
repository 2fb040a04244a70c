// Two standing MFD panels: the map (function 2), a live map with a level
// page, and the target display (function 3), which names the targeted
// critter, its range, state and health by the target ware's version, with
// buttons for the previous, nearest and next target. Also the target
// choice the rest of the game uses.
//
// Usage: map_panels_install();                  // fills MFD rows 2 and 3
//        mfd_target_nearest();
#pragma once
#include "source/libraries/ui/event.h"
#include "source/tarvo/neural/automap/automapView.h"
#include "source/tarvo/objects/objects.h"
#include "zulEngine/source/common/ztypes.h"

struct MfdRecord;
struct MfdFunc;

void map_panels_install();

// Map panel.
i32 map_panel_init(MfdFunc* row);
void map_panel_expose(MfdRecord* mfd, u8 flags);
bool map_panel_handler(MfdRecord* mfd, UiEvent* event);
// The map view an MFD uses: how many MFDs before it show the map.
i32 map_view_index(u8 mfd);
// Current mode of map view v (0 map, 1 level page).
u8& map_panel_mode(i32 v);

// Target panel.
void target_panel_expose(MfdRecord* mfd, u8 flags);
bool target_panel_handler(MfdRecord* mfd, UiEvent* event);
// The range between two objects in metres, 16.16.
i32 target_range(ObjID from, ObjID to);
// "LLSNN" (or the type number for subclass 4) of a critter.
void target_code(ObjID id, char* out, i32 size);

void mfd_target_select(ObjID obj, bool show);
void mfd_target_next();
void mfd_target_previous();
void mfd_target_nearest();
// Cursor: a critter class row, 0 before the first. False at the list's end.
bool mfd_target_candidate_next(i32* cursor);
