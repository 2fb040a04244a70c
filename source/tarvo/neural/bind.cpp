#include "source/tarvo/neural/bind.h"

#include "source/tarvo/neural/automap/automap.h"
#include "source/tarvo/neural/panels/bioHelp.h"
#include "source/tarvo/neural/inventory/drugs.h"
#include "source/tarvo/neural/hud/gameScreen.h"
#include "source/tarvo/neural/panels/grenadeTimerPanel.h"
#include "source/tarvo/neural/inventory/grenades.h"
#include "source/tarvo/neural/hud/gauges.h"
#include "source/tarvo/neural/hud/hudFlags.h"
#include "source/tarvo/neural/hud/lookAt.h"
#include "source/tarvo/neural/hud/viewUse.h"
#include "source/tarvo/neural/panels/mapPanels.h"
#include "source/tarvo/neural/panels/objectPanels.h"
#include "source/tarvo/neural/panels/puzzles.h"
#include "source/tarvo/neural/panels/targetMfd.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/objects/worldObjectHooks.h"

void fill_world_interface_hooks()
{
    world_interface_hooks.object_type_flags = &object_property_flags;
    world_interface_hooks.grenade_explode = &grenade_explode_at;
    world_interface_hooks.object_expire_stamp = &grenade_expire_stamp;
    world_interface_hooks.player_ride_floor = &player_ride_floor;
    world_interface_hooks.automap_reveal_all = &automap_reveal_all;
    world_interface_hooks.grenade_check_impact = &grenade_check_impact;
    world_interface_hooks.look_at_view_point = &look_at_view_point;
    world_interface_hooks.use_at_view_point = &use_at_view_point;
}

void fill_object_interface_hooks()
{
    object_interface_hooks.hud_show_flag = [](u32 flag, u32 duration) { hud_set_flag(flag, duration); };
    object_interface_hooks.update_target_mfd = &target_mfd_object_gone;
    object_interface_hooks.select_next_target = &mfd_target_next;
    object_interface_hooks.grenade_explode_object = &grenade_explode_object;
    object_interface_hooks.grenade_detonate = &grenade_detonate;
    object_interface_hooks.use_puzzle_panel = &use_puzzle_panel;
}

void bind_tarvo_neural()
{
    fill_world_interface_hooks();
    fill_object_interface_hooks();
    automap_install_hooks();
    bio_help_install();
    drugs_install_hooks();
    game_screen_install_hooks();
    grenade_timer_install();
    grenades_install();
    look_at_install_hooks();
    map_panels_install();
    object_panels_install_hooks();
}
