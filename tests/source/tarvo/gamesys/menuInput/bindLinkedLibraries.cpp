// The libraries this test binary links, bound as the program binds them at
// start-up (app/bindLayers.cpp), and bound again before each test, so that
// no test meets a slot an earlier one emptied.
#include "source/enhanced/bind.h"
#include "source/enhanced/menu/bind.h"
#include "source/host/bind.h"
#include "source/present/bind.h"
#include "source/tarvo/aiphys/critters/bind.h"
#include "source/tarvo/aiphys/driver/bind.h"
#include "source/tarvo/core/bind.h"
#include "source/tarvo/gamesys/bind.h"
#include "source/tarvo/objects/bind.h"
#include "source/tarvo/sound/bind.h"
#include "tests/support/stateReset.h"

namespace
{
void BindLinkedLibraries()
{
    bind_lib_host();
    bind_lib_present();
    bind_tarvo_sound();
    bind_tarvo_core();
    bind_tarvo_objects();
    bind_tarvo_critters();
    bind_tarvo_driver();
    bind_tarvo_gamesys();
    bind_lib_enhanced();
    bind_lib_menu();
}

[[maybe_unused]] const bool s_bound = zultest::AddStateReset(&BindLinkedLibraries);
} // namespace
