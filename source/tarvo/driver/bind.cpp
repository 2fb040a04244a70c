#include "source/tarvo/driver/bind.h"

#include "source/tarvo/driver/physicsDriver.h"

void bind_tarvo_driver()
{
    physics_install_object_store_hooks();
}
