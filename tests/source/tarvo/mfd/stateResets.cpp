// Before each test: a zeroed player record and no MFD strip canvases. A slot
// a test left marked new makes the draw's update pass ask for another pass;
// strip canvases made by a test's regions take the buttons another test
// draws into its own canvas.
#include <cstring>

#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/levelMapState.h"
#include "tests/support/stateReset.h"

namespace
{
void ResetPlayerAndMfdCanvases()
{
    // Tests put the player in cyberspace through the level map's flag.
    level_map.cyberspace = 0;
    std::memset(&player_state, 0, sizeof player_state);
    mfd_free_canvases();
    mfd_blink_phase = 0;
}
[[maybe_unused]] const bool s_reset = zultest::AddStateReset(&ResetPlayerAndMfdCanvases);
} // namespace
