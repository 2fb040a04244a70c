/*
 * Binds the menus at start-up by calling menu_install_hooks once.
 */
#include "source/enhanced/menu/bind.h"

#include "source/enhanced/menu/menuPages.h"

void bind_lib_menu()
{
    menu_install_hooks();
}
