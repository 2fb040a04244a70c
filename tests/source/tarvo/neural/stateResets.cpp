// Before each test: no current canvas and an empty canvas stack. The panels
// draw through canvases that live on a test's stack or in its fixture; one
// left current would be drawn into (or pushed and reselected) by the next.
#include "source/libraries/2d/gfx.h"
#include "tests/support/stateReset.h"

namespace
{
void ResetCanvasState()
{
    gfx_cur_canvas = nullptr;
    gfx_canvas_depth = 0;
}
[[maybe_unused]] const bool s_canvasReset = zultest::AddStateReset(&ResetCanvasState);
} // namespace
