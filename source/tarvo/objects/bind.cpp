#include "source/tarvo/objects/bind.h"

#include "source/tarvo/objects/combatRays.h"
#include "source/tarvo/objects/damage.h"
#include "source/tarvo/objects/doors.h"
#include "source/tarvo/objects/objectAnimation.h"
#include "source/tarvo/objects/objectUse.h"
#include "source/tarvo/objects/playerDamage.h"
#include "source/tarvo/objects/playerOps.h"
#include "source/tarvo/objects/weapons.h"
#include "source/tarvo/objects/worldCalls.h"
#include "source/tarvo/objects/worldPasses.h"

void bind_tarvo_objects()
{
    declare_world_calls_slots();
    install_object_animation_calls();
    install_damage_calls();
    install_door_calls();
    install_object_use_calls();
    install_combat_ray_calls();
    install_player_damage_calls();
    install_weapon_calls();
    install_world_pass_calls();
    player_ops_register_commands();
}
