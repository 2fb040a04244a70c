/*
 * Installs the physics driver's world calls at start-up.
 */
#include "source/tarvo/aiphys/driver/bind.h"

#include "source/tarvo/aiphys/driver/physicsDriver.h"

void bind_tarvo_driver()
{
    physics_install_world_calls();
}
