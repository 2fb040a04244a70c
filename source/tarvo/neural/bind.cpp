#include "source/tarvo/neural/bind.h"

#include "source/tarvo/neural/automap.h"
#include "source/tarvo/neural/bioHelp.h"
#include "source/tarvo/neural/drugs.h"
#include "source/tarvo/neural/gameScreen.h"
#include "source/tarvo/neural/grenadeTimerPanel.h"
#include "source/tarvo/neural/grenades.h"
#include "source/tarvo/neural/lookAt.h"
#include "source/tarvo/neural/mapPanels.h"
#include "source/tarvo/neural/objectPanels.h"

void bind_tarvo_neural()
{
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
