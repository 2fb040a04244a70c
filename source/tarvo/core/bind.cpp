#include "source/tarvo/core/bind.h"

#include "source/tarvo/core/gameSystemHooks.h"
#include "source/tarvo/core/shellHooks.h"
#include "source/tarvo/core/menuHooks.h"

void bind_tarvo_core()
{
    declare_shell_hooks_slots();
    declare_game_system_hooks_slots();
    declare_menu_hooks_slots();
}
