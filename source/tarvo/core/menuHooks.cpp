/*
 * Defines the menus' shared state and the provider behind Menus() and Install().
 */
#include "source/tarvo/core/menuHooks.h"

#include "zulEngine/source/common/provider.h"

MenuState menu_state;
u32 menu_saved_slots;

namespace
{
} // namespace

namespace tarvo
{
ZUL_PROVIDER(ClassicMenus, ClassicMenusNone, Menus, Install, Installed)
} // namespace tarvo
