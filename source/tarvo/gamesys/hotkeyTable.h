// The classic hot keys by key code: each key has a chain of functions, each
// for a set of mode contexts. The root region's keyboard handler,
// hotkey_dispatch, calls the functions of the pressed key's chain that
// belong to the current context until one takes the key.
//
// Usage:
//   hotkey_add(code, HOTKEY_CONTEXT_GAME, &hotkey_toggle_time, nullptr);
//   install_region_handler(root, UI_EVENT_KEY, &hotkey_dispatch_handler, nullptr, &id);
#pragma once
#include "source/libraries/dstruct/ssarray.h"
#include "source/libraries/ui/event.h"
#include "source/tarvo/gamesys/gameThreadQueue.h"

// One entry of hotkey_table: the key code first (the table's key), then
// the head of its chain in the entry's slot array.
struct HotkeyEntry
{
    u16 code;
    i32 head;
    SlotArray links;
};

struct HotkeyLink
{
    u32 context_mask;
    HotkeyFunc function;
    void* data;
    i32 next;
};

// Adds a function at the end of the key's chain: 0, 7 when memory or the
// table runs out.
int hotkey_add(u16 code, u32 context_mask, HotkeyFunc function, void* data);
// Keyboard events only: true when a function of the key took it. The
// functions get (key code, their data, the current context).
bool hotkey_dispatch(UiEvent* event);
bool hotkey_dispatch_handler(UiEvent* event, UiRegion* region, void* data);
// Frees every entry's chain and the table.
void hotkey_table_free();
