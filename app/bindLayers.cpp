// The layer order here is the one scripts/layers.txt checks: a library's
// bind may rely on the libraries below it being bound already.
#include "app/bindLayers.h"

#include "app/testReport.h"
#include "source/enhanced/bind.h"
#include "source/enhanced/menu/bind.h"
#include "source/host/bind.h"
#include "source/present/bind.h"
#include "source/tarvo/aiphys/critters/bind.h"
#include "source/tarvo/aiphys/driver/bind.h"
#include "source/tarvo/core/bind.h"
#include "source/tarvo/gamesys/bind.h"
#include "source/tarvo/mfd/bind.h"
#include "source/tarvo/neural/bind.h"
#include "source/tarvo/objects/bind.h"
#include "source/tarvo/render/bind.h"
#include "source/tarvo/sound/bind.h"
#include "source/tarvo/utils/bind.h"

void BindLayers()
{
    // The engine, bottom first.

    // The classic libraries, the presentation, the game and the host.
    bind_lib_host();
    bind_lib_present();
    bind_tarvo_sound();
    bind_tarvo_core();
    bind_tarvo_objects();
    bind_tarvo_critters();
    bind_tarvo_driver();
    bind_tarvo_gamesys();
    bind_tarvo_utils();
    bind_tarvo_render();
    bind_tarvo_mfd();
    bind_tarvo_neural();
    bind_lib_enhanced();
    bind_lib_menu();
    // The program's own state report for the app runs.
    BindTestReport();
}
