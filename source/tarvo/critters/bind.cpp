/*
 * Passes the start-up call on to install_critter_hooks, nothing more.
 */
#include "source/tarvo/critters/bind.h"

#include "source/tarvo/critters/critterAi.h"

void bind_tarvo_critters()
{
    install_critter_hooks();
}
