// The bio help (MFD function 25): lists the biometric display's tracks with
// their icons and names, four to a page, and switches each track on or off
// with a click. A click on the biometric display opens it in slot 4.
//
// Usage: bio_help_create_region(&game_screen_root);   // game screen start-up
//        bio_help_install();                          // fills MFD row 25
// Game thread only.
#pragma once
#include "source/libraries/ui/event.h"
#include "source/libraries/ui/region.h"
#include "zulEngine/source/common/ztypes.h"

struct MfdRecord;
struct MfdFunc;

// The biometric display's click area (it also carries the bio-help cursor).
extern UiRegion bio_help_region;

void bio_help_install();
void bio_help_create_region(UiRegion* parent);
// The click handler of the biometric display's region.
bool bio_help_open(UiEvent* event, UiRegion* region, void* data);
i32 bio_help_init(MfdFunc* row);
void bio_help_expose(MfdRecord* mfd, u8 flags);
bool bio_help_handler(MfdRecord* mfd, UiEvent* event);
bool bio_help_toggle_track(MfdRecord* mfd, u32 cell, UiEvent* event, void* user);
// The n-th listed track (0..7), -1 when there are fewer; the number listed.
i32 bio_help_listed_track(i32 n);
i32 bio_help_listed_count();
u8& bio_help_page();
