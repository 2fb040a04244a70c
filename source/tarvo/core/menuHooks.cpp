#include "source/tarvo/core/menuHooks.h"

#include "zulEngine/source/core/hookSlots.h"

MenuState menu_state;
u32 menu_saved_slots;
MenuHooks menu_hooks = {};

namespace
{
static_assert(sizeof(MenuHooks) == 10 * sizeof(void*), "every slot of MenuHooks is listed here");
} // namespace

void declare_menu_hooks_slots()
{
    static const bool once = zul::DeclareHookSlots(
        "menu_hooks",
        {ZUL_HOOK_SLOT(menu_hooks, build_pages), ZUL_HOOK_SLOT(menu_hooks, build_language_list),
         ZUL_HOOK_SLOT(menu_hooks, free_pages), ZUL_HOOK_SLOT(menu_hooks, loop_enter),
         ZUL_HOOK_SLOT(menu_hooks, loop_exit), ZUL_HOOK_SLOT(menu_hooks, loop_draw),
         ZUL_HOOK_SLOT(menu_hooks, loop_tick), ZUL_HOOK_SLOT(menu_hooks, note_entered_from),
         ZUL_HOOK_SLOT(menu_hooks, request_load_page), ZUL_HOOK_SLOT(menu_hooks, request_save_page)});
    (void)once;
}
