#include "source/tarvo/gamesys/bind.h"

#include "source/tarvo/gamesys/classicCommands.h"
#include "source/tarvo/gamesys/classicGameHooks.h"
#include "source/tarvo/gamesys/classicHookSlots.h"
#include "source/tarvo/gamesys/classicRenderHooks.h"
#include "source/tarvo/gamesys/gameCallsInstall.h"
#include "source/tarvo/gamesys/trapActions.h"
#include "source/tarvo/gamesys/traps.h"
#include "source/tarvo/gamesys/worldCallsInstall.h"

void bind_tarvo_gamesys()
{
    declare_classic_hook_slots();
    declare_trap_calls_slots();
    install_game_calls();
    install_game_world_calls();
    install_trap_world_calls();
    install_classic_render_hooks();
    install_classic_game_hooks();
    register_classic_commands();
}
