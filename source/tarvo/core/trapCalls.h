// The trap actions' calls into the parts that carry them out (level change,
// damage, animations, the screen effect's pictures). The world objects and
// the level change fill the slots; the table lives below them so that they
// can. Every slot is called on the game thread only.
//
// Usage: trap_calls.damage_object = &damage_object_for_traps;
#pragma once
#include "source/tarvo/core/objectId.h"
#include "zulEngine/source/common/ztypes.h"

// An empty slot that is called is named once in the log.
struct TrapCalls
{
    // Changes to a level of the working archive; true when it changed.
    bool (*change_level)(u8 level);
    // Whether the working archive holds the level.
    bool (*level_available)(u8 level);
    // Damage through the object's vulnerability (for the player its damage
    // intake); true when it was destroyed.
    bool (*damage_object)(ObjID id, i32 amount, i32 damage_word, i32 flags);
    // The animation list: add (speed 0: default; callback index and data
    // for the end), and remove.
    i32 (*add_object_animation)(ObjID id, bool loop, bool reverse, bool flag, u16 speed, u16 callback,
                                u32 data);
    i32 (*remove_object_animation)(ObjID id);
    // The screen effect's two pictures (resource 618: item 1 for the normal
    // view, item 0 for the full screen) made ready for the view overlay.
    void (*load_screen_effect_pictures)();
};
extern TrapCalls trap_calls;
