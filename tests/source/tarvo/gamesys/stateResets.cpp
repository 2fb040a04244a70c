// Before each test: the sound timer service's clock as at start-up, no
// colour tables, and every action of the player up. A clock left by a
// test's service of its own time counts the next test's time from there;
// building the blend table again frees it (the second build of a pair turns
// blending off); an action a test left held fires in the next test's tick.
#include "source/libraries/2d/gfxcolour.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/objects/levelMapState.h"
#include "tests/support/stateReset.h"
#include "zulEngine/source/framework/actions.h"

namespace
{
void ResetSoundTimerColourTablesAndActions()
{
    // Tests put the player in cyberspace through the level map's flag.
    level_map.cyberspace = 0;
    restart_sound_timer();
    gfx_free_colour_tables();
    for (actionState& s : zulActions::GetStates(0))
        s = actionState();
}
[[maybe_unused]] const bool s_reset = zultest::AddStateReset(&ResetSoundTimerColourTablesAndActions);
} // namespace
