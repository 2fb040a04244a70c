#include "source/tarvo/neural/bind.h"

#include "source/tarvo/neural/automap/automap.h"
#include "source/tarvo/neural/panels/bioHelp.h"
#include "source/tarvo/neural/inventory/drugs.h"
#include "source/tarvo/neural/hud/gameScreen.h"
#include "source/tarvo/neural/panels/grenadeTimerPanel.h"
#include "source/tarvo/neural/inventory/grenades.h"
#include "source/tarvo/neural/hud/lookAt.h"
#include "source/tarvo/neural/panels/mapPanels.h"
#include "source/tarvo/neural/panels/objectPanels.h"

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
