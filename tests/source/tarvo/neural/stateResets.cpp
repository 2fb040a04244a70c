// Before each test: no current canvas and an empty canvas stack, no
// inventory or MFD canvases, no interface regions, and the biometric tracks
// as at start-up. The panels draw through canvases that live on a test's
// stack or in its fixture; one left behind would be drawn into (or pushed
// and reselected) by the next test. With MFD canvases made, a panel draws at
// once (art the next test has not loaded). The full-screen regions are made
// once and kept: made by a test without the side icons' places, they would
// hold empty icon boxes for the next. A track keeps the source it was last
// set up with, which a test of the set-up would read.
#include "source/libraries/2d/gfx.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/hud/biometric.h"
#include "source/tarvo/neural/gameScreenModes.h"
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/objects/levelMapState.h"
#include "tests/support/stateReset.h"

namespace
{
void ResetCanvasState()
{
    // Tests put the player in cyberspace through the level map's flag.
    level_map.cyberspace = 0;
    gfx_cur_canvas = nullptr;
    gfx_canvas_depth = 0;
    // Entering the full-screen view makes them once per game.
    inventory_free_canvas();
    mfd_free_canvases();
}
void ResetRegions()
{
    game_screen_free_regions();
}
void ResetBiometricTracks()
{
    for (BioTrack& t : bio_tracks)
        t = BioTrack{};
}
[[maybe_unused]] const bool s_canvasReset = zultest::AddStateReset(&ResetCanvasState);
[[maybe_unused]] const bool s_regionReset = zultest::AddStateReset(&ResetRegions);
[[maybe_unused]] const bool s_biometricReset = zultest::AddStateReset(&ResetBiometricTracks);
} // namespace
