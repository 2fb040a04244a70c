#include "source/tarvo/core/menuHooks.h"

MenuState menu_state;
u32 menu_saved_slots;
MenuHooks menu_hooks = {};
