/*
 * Declares the host, game and menu call slots; it installs no calls itself.
 */
#include "source/tarvo/core/bind.h"

#include "source/tarvo/core/gameCalls.h"
#include "source/tarvo/core/hostCalls.h"
#include "source/tarvo/core/menuCalls.h"

void bind_tarvo_core()
{
    declare_host_calls_slots();
    declare_game_calls_slots();
    declare_menu_calls_slots();
}
