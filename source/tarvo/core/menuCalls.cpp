/*
 * Holds the menus' shared state and the menu_calls table, empty at start, and registers the
 * table's slots by name.
 */
#include "source/tarvo/core/menuCalls.h"

#include "zulEngine/source/core/hookSlots.h"

MenuState menu_state;
u32 menu_saved_slots;
MenuCalls menu_calls = {};

namespace
{
// The check catches a changed slot count, not a reordered or renamed slot.
static_assert(sizeof(MenuCalls) == 10 * sizeof(void*), "every slot of MenuCalls is listed here");
} // namespace

void declare_menu_calls_slots()
{
    // The static's initialiser runs on the first call only, so later calls do not register again.
    static const bool once = zul::DeclareHookSlots(
        "menu_calls",
        {ZUL_HOOK_SLOT(menu_calls, build_pages), ZUL_HOOK_SLOT(menu_calls, build_language_list),
         ZUL_HOOK_SLOT(menu_calls, free_pages), ZUL_HOOK_SLOT(menu_calls, loop_enter),
         ZUL_HOOK_SLOT(menu_calls, loop_exit), ZUL_HOOK_SLOT(menu_calls, loop_draw),
         ZUL_HOOK_SLOT(menu_calls, loop_tick), ZUL_HOOK_SLOT(menu_calls, note_entered_from),
         ZUL_HOOK_SLOT(menu_calls, request_load_page), ZUL_HOOK_SLOT(menu_calls, request_save_page)});
    (void)once;
}
