#include "source/tarvo/objects/bind.h"

#include "source/tarvo/objects/combatRays.h"
#include "source/tarvo/objects/damage.h"
#include "source/tarvo/objects/doors.h"
#include "source/tarvo/objects/objectAnimation.h"
#include "source/tarvo/objects/objectUse.h"
#include "source/tarvo/objects/playerDamage.h"
#include "source/tarvo/objects/playerOps.h"
#include "source/tarvo/objects/weapons.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/objects/terrainQuery.h"
#include "source/tarvo/objects/worldPasses.h"

void bind_tarvo_objects()
{
    save_records_register_settings();
    install_object_animation_calls();
    install_object_use_calls();
    player_damage_register_commands();
    install_world_pass_calls();
    player_ops_register_commands();
    // The physics sees the level through the tile map's query.
    phys_set_terrain_query(&check_terrain_collision);
}
