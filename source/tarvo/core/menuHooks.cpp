#include "source/tarvo/core/menuHooks.h"

#include "source/tarvo/core/installed.h"

MenuState menu_state;
u32 menu_saved_slots;

namespace
{
tarvo::Provider<ClassicMenus, ClassicMenusNone> s_menus;
} // namespace

namespace tarvo
{
ClassicMenus& Menus()
{
    return s_menus.Get();
}

void Install(ClassicMenus* menus)
{
    s_menus.installed = menus;
}

template <> ClassicMenus* Installed<ClassicMenus>()
{
    return s_menus.installed;
}
} // namespace tarvo
