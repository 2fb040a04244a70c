// Before each test: no current canvas and an empty canvas stack, and no
// inventory canvases. The panels draw through canvases that live on a
// test's stack or in its fixture; one left behind would be drawn into (or
// pushed and reselected) by the next test.
#include "source/libraries/2d/gfx.h"
#include "source/tarvo/neural/inventory.h"
#include "tests/support/stateReset.h"

namespace
{
void ResetCanvasState()
{
    gfx_cur_canvas = nullptr;
    gfx_canvas_depth = 0;
    // Entering the full-screen view makes them once per game.
    inventory_free_canvas();
}
[[maybe_unused]] const bool s_canvasReset = zultest::AddStateReset(&ResetCanvasState);
} // namespace
