/*
 * Declares the critter call slots, then installs the critter and path calls.
 */
#include "source/tarvo/aiphys/critters/bind.h"

#include "source/tarvo/aiphys/critters/critterAi.h"
#include "source/tarvo/aiphys/critters/pathFind.h"

void bind_tarvo_critters()
{
    declare_critter_calls_slots();
    install_critter_calls();
    install_path_calls();
}
