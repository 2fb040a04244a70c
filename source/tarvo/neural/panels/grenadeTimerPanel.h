// The grenade timer MFD panel (function 10): shows the selected grenade
// kind's timer and sets it with a slider that is pressed or dragged.
//
// Usage: grenade_timer_install();   // fills MFD row 10 (done at start-up)
// Game thread only.
#pragma once
#include "source/libraries/ui/event.h"
#include "zulEngine/source/common/ztypes.h"

struct MfdRecord;
struct MfdFunc;

void grenade_timer_install();
// The selected grenade kind (0..6), -1 none.
i32 grenade_timer_kind();
// A timed kind's shortest and longest times in seconds; false for kinds
// without a timer.
bool grenade_timer_limits(i32 kind, i32* shortest, i32* longest);
// Where the slider's thumb is drawn for a timer in tenths of a second.
i32 grenade_timer_thumb(i32 timer, i32 shortest, i32 longest);
// The slider's callback: x units right of its left edge.
bool grenade_timer_slide(MfdRecord* mfd, i16 x, UiEvent* event, void* user);
i32 grenade_timer_init(MfdFunc* row);
void grenade_timer_expose(MfdRecord* mfd, u8 flags);
