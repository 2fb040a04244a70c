// The start-up wiring these tests run under, done again before each test so
// that no test meets a slot an earlier one emptied: the player interface,
// the MFDs and the game sound bound as the program binds them
// (app/bindLayers.cpp), and of the libraries below only the parts the
// interface calls into. The object store's own slots stay empty: the tests
// build just enough of a level for the panels, not the schedules a door or
// a switch would run; and the classic console commands stay out, whose
// "mfd_button" would stand before the interface's one these tests run.
#include "source/enhanced/vdGameLoopPackages.h"
#include "source/enhanced/vdMission.h"
#include "source/enhanced/vdResTable.h"
#include "source/host/bind.h"
#include "source/present/vdSliceSet.h"
#include "source/present/vdUICoords.h"
#include "source/tarvo/aiphys/critters/critterAi.h"
#include "source/tarvo/aiphys/critters/pathFind.h"
#include "source/tarvo/core/bind.h"
#include "source/tarvo/gamesys/classicGameHooks.h"
#include "source/tarvo/gamesys/classicHookSlots.h"
#include "source/tarvo/gamesys/gameCallsInstall.h"
#include "source/tarvo/gamesys/trapActions.h"
#include "source/tarvo/gamesys/traps.h"
#include "source/tarvo/mfd/bind.h"
#include "source/tarvo/neural/bind.h"
#include "source/tarvo/objects/playerOps.h"
#include "source/tarvo/objects/worldCalls.h"
#include "source/tarvo/render/viewOverlay.h"
#include "source/tarvo/sound/bind.h"
#include "source/tarvo/utils/bind.h"
#include "tests/support/stateReset.h"

namespace
{
void BindLinkedLibraries()
{
    bind_lib_host();
    vd::InstallSliceHooks();
    vd::InstallUICoordsHooks();
    vd::RegisterUICoords();
    bind_tarvo_sound();
    bind_tarvo_core();
    declare_world_calls_slots();
    player_ops_register_commands();
    declare_critter_calls_slots();
    install_critter_calls();
    install_path_calls();
    declare_classic_hook_slots();
    declare_trap_calls_slots();
    install_game_calls();
    install_trap_world_calls();
    install_classic_game_hooks();
    bind_tarvo_utils();
    install_screen_effect_calls();
    bind_tarvo_mfd();
    bind_tarvo_neural();
    vd_install_resource_items();
    vd_install_host_calls();
    vd_install_mission_hooks();
}

[[maybe_unused]] const bool s_bound = zultest::AddStateReset(&BindLinkedLibraries);
} // namespace
