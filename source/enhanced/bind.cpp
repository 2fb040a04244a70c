/*
 * Wires up the game shell in one fixed sequence: the four settings registrations run first, then
 * the installs of resource items, shell hooks, world-object calls and loop services.
 */
#include "source/enhanced/bind.h"

#include "source/enhanced/vdGameLoop.h"
#include "source/enhanced/vdGameLoopPackages.h"
#include "source/enhanced/vdMission.h"
#include "source/enhanced/vdResTable.h"
#include "source/enhanced/vdWorldObjects.h"

void bind_lib_enhanced()
{
    vd_res_table_register_settings();
    vd_mission_register_settings();
    vd_external_script_register_settings();
    vd_game_loop_register_settings();
    vd_install_resource_items();
    vd_install_shell_hooks();
    vd_install_world_object_calls();
    vd_install_game_loop_services();
}
