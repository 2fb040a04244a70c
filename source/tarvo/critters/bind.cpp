#include "source/tarvo/critters/bind.h"

#include "source/tarvo/critters/critterAi.h"
#include "source/tarvo/critters/pathFind.h"

void bind_tarvo_critters()
{
    declare_critter_hooks_slots();
    install_critter_hooks();
    install_path_calls();
}
