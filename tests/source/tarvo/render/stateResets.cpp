// Before each test, what the game loop's frame start and the start-up give:
// - a new frame: the atlas's temporary bitmaps count up through a frame, and
//   the view overlay, once begun, is not cleared again in that frame; a test
//   that filled the one or began the other would leave the next test no room
//   or an uncleared canvas;
// - the monitor views' frame rule at its start: a camera a test's monitor
//   showed last would wait out the rule in the next test;
// - no pickup view: the one a test's main view made would take the next
//   test's picks, which that test's own default view should answer;
// - the classic random stream from its start-up seed: where a draw takes a
//   random turn (the picture overlay's flashes) depends on it.
#include <cstring>

#include "source/present/vdAtlas.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/render/monitorViews.h"
#include "source/tarvo/render/viewOverlay.h"
#include "source/tarvo/render/viewSetup.h"
#include "tests/support/stateReset.h"

namespace
{
void StartNewFrame()
{
    if (vd::cAtlas)
        vd::cAtlas->ResetTemp();
    end_view_overlay_frame();
}
void ResetMonitorFrameRule()
{
    monitor_requests = 0;
    std::memset(monitor_slot_of, 0, sizeof monitor_slot_of);
    std::memset(monitor_last_shown, 0, sizeof monitor_last_shown);
    monitor_frame_counter = 0;
}
void ResetPickupView()
{
    if (pickup_view)
        view_free(pickup_view);
    pickup_view = nullptr;
}
void ResetRandomStream()
{
    crt_srand(1);
}
[[maybe_unused]] const bool s_frameReset = zultest::AddStateReset(&StartNewFrame);
[[maybe_unused]] const bool s_monitorReset = zultest::AddStateReset(&ResetMonitorFrameRule);
[[maybe_unused]] const bool s_pickupReset = zultest::AddStateReset(&ResetPickupView);
[[maybe_unused]] const bool s_randomReset = zultest::AddStateReset(&ResetRandomStream);
} // namespace
