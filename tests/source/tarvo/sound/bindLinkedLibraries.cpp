// The libraries this test binary links, bound as the program binds them at
// start-up (app/bindLayers.cpp), and bound again before each test, so that
// no test meets a slot an earlier one emptied.
#include "source/host/bind.h"
#include "source/tarvo/sound/bind.h"
#include "tests/support/stateReset.h"

namespace
{
void BindLinkedLibraries()
{
    bind_lib_host();
    bind_tarvo_sound();
}

[[maybe_unused]] const bool s_bound = zultest::AddStateReset(&BindLinkedLibraries);
} // namespace
