// The trap actions' call into the renderer, which fills the slot from its
// bind. Called on the game thread only.
//
// Usage: HOOK_CALL(trap_hooks, load_screen_effect_pictures);
#pragma once
#include "source/tarvo/core/objectId.h"
#include "zulEngine/source/common/ztypes.h"

// An empty slot that is called is named once in the log.
struct TrapHooks
{
    // The screen effect's two pictures (resource 618: item 1 for the normal
    // view, item 0 for the full screen) made ready for the view overlay.
    void (*load_screen_effect_pictures)();
};
extern TrapHooks trap_hooks;
