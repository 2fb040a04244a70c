/*
 * Runs the start-up steps of the game systems one after another, settings first and console
 * commands last, and keeps no state of its own here.
 */
#include "source/tarvo/gamesys/bind.h"

#include "source/tarvo/gamesys/classicCommands.h"
#include "source/tarvo/gamesys/classicGameHooks.h"
#include "source/tarvo/gamesys/gameSystemHooksInstall.h"
#include "source/tarvo/gamesys/trapActions.h"
#include "source/tarvo/gamesys/traps.h"
#include "source/tarvo/gamesys/objectStoreHooksInstall.h"

void bind_tarvo_gamesys()
{
    startup_register_settings();
    install_game_system_hooks();
    install_game_object_store_hooks();
    install_classic_game_hooks();
    register_classic_commands();
}
