// The trap actions' calls into the level change and the renderer: the game
// systems and the renderer fill the slots from their binds (the trap tests
// stand in for the level change). Called on the game thread only.
//
// Usage: HOOK_CALL(trap_hooks, load_screen_effect_pictures);
#pragma once
#include "source/tarvo/core/objectId.h"
#include "zulEngine/source/common/ztypes.h"

// An empty slot that is called is named once in the log.
struct TrapHooks
{
    // Changes to a level of the working archive; true when it changed.
    bool (*change_level)(u8 level);
    // Whether the working archive holds the level.
    bool (*level_available)(u8 level);
    // The screen effect's two pictures (resource 618: item 1 for the normal
    // view, item 0 for the full screen) made ready for the view overlay.
    void (*load_screen_effect_pictures)();
};
extern TrapHooks trap_hooks;
