// The game screen's pause handling of the view region, the full-screen
// overlays' "clear_fullscreen" and the handler removal they rely on.
#include <gtest/gtest.h>

#include <cstring>

#include "source/libraries/ui/event.h"
#include "source/libraries/ui/region.h"
#include "source/tarvo/gamesys/hotkeys.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/hud/gameScreen.h"
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/utils/hudState.h"
#include "tests/support/tarvoTables.h"

namespace
{
int g_view_events = 0;
// Returns true to report the event as handled, which is what makes dispatch_event_to_region return
// true in the handler removal test.
bool CountView(UiEvent*, UiRegion*, void*)
{
    ++g_view_events;
    return true;
}

// Builds a pointer event on a zeroed record, so fields not set here are zero rather than stack
// contents.
UiEvent At(i32 x, i32 y, i32 type, u16 action)
{
    UiEvent e;
    std::memset(&e, 0, sizeof e);
    e.x = (i16)x;
    e.y = (i16)y;
    e.type = type;
    e.mouse.action = action;
    return e;
}

// The normal view's 3D region made here alone (whatever an earlier test left
// in the record is put back afterwards), with a handler standing for the
// view's mouse handler, as the only focus of a context of the test's own.
class PauseRegion : public ::testing::Test
{
protected:
    // Saves each global before changing it, then builds the region, its handler and the focus
    // context in that order, since each needs the one before. The context becomes current before
    // push_focus, which takes no context argument.
    void SetUp() override
    {
        saved_focus = ui_current_focus;
        saved_coord = ui_coord_convert;
        // With no converter installed, nothing can shift the 100, 60 that Dispatch sends, which
        // lies inside the region's rectangle.
        ui_coord_convert = nullptr;
        saved_mode = loop_current;
        loop_current = 0;
        paused = 0;
        g_view_events = 0;
        saved_region = game_view_region;
        // The old region is kept as a plain copy in saved_region, so the record can be zeroed and
        // built afresh, then overwritten with that copy in TearDown.
        std::memset(&game_view_region, 0, sizeof game_view_region);
        const UiRect rect = {28, 24, 296, 132};
        ASSERT_EQ(create_region(nullptr, &game_view_region, &rect, 0, 15, nullptr), 0);
        ASSERT_EQ(install_region_handler(&game_view_region, UI_EVENT_MOUSE_BUTTON | UI_EVENT_MOUSE_MOTION,
                                         &CountView, nullptr, &counter),
                  UI_OK);
        ASSERT_EQ(init_focus_context(&focus, &game_view_region, nullptr), 0);
        ui_current_focus = &focus;
        // The mask -1 has all bits set, so the entry is not limited to certain event types.
        push_focus(&game_view_region, -1);
    }
    // Undoes SetUp. A test that ended paused is unpaused first, while the fixture's context and
    // region still exist. The context stops being current before it is freed, and the region is
    // destroyed before its saved copy is put back.
    void TearDown() override
    {
        if (paused)
            toggle_pause(0, nullptr, 0);
        ui_current_focus = saved_focus;
        free_focus_context(&focus);
        destroy_region(&game_view_region);
        game_view_region = saved_region;
        loop_current = saved_mode;
        ui_coord_convert = saved_coord;
        paused = 0;
    }
    // Clears the count first, so the result is the number of handler calls for this one event: 1
    // if it reached the view, 0 if it was swallowed.
    int Dispatch(i32 type, u16 action)
    {
        g_view_events = 0;
        UiEvent e = At(100, 60, type, action);
        dispatch_event(&e);
        return g_view_events;
    }
    UiFocusContext focus;
    UiRegion saved_region;
    // Receives the id of the installed handler.
    i32 counter = -1;
    UiFocusContext* saved_focus = nullptr;
    void (*saved_coord)(i16*, i16*, i32) = nullptr;
    i16 saved_mode = 0;
};

TEST_F(PauseRegion, PausingSwallowsThePointerAndUnpausingGivesItBack)
{
    PlayerInterfaceTablesSaver saved;
    static struct : PlayerInterfaceNone
    {
        // Links toggle_pause to the code under test. The parameter hides the global of the same
        // name, so the value passed on is the argument.
        void ViewRegionPause(bool paused) override { view_region_pause(paused); }
    } s_interface;
    tarvo::Install(&s_interface);
    EXPECT_EQ(Dispatch(UI_EVENT_MOUSE_MOTION, UI_MOUSE_MOTION), 1);
    // Pausing puts a new entry at the head of the focus list, and releasing it must bring back
    // this same value.
    const i32 head = focus.head;
    toggle_pause(0, nullptr, 0);
    ASSERT_EQ(paused, 1);
    EXPECT_NE(focus.head, head) << "the view region holds the focus while paused";
    EXPECT_EQ(Dispatch(UI_EVENT_MOUSE_MOTION, UI_MOUSE_MOTION), 0);
    EXPECT_EQ(Dispatch(UI_EVENT_MOUSE_BUTTON, UI_MOUSE_PRESS(0)), 0) << "no use or look while paused";
    toggle_pause(0, nullptr, 0);
    EXPECT_EQ(focus.head, head);
    EXPECT_EQ(Dispatch(UI_EVENT_MOUSE_MOTION, UI_MOUSE_MOTION), 1);
    EXPECT_EQ(Dispatch(UI_EVENT_MOUSE_BUTTON, UI_MOUSE_PRESS(0)), 1);
    // A second unpause or pause twice changes nothing more.
    view_region_pause(false);
    view_region_pause(true);
    // Two pauses are followed by a single unpause, so the head only returns to its old value if
    // this second call took no further focus entry.
    view_region_pause(true);
    view_region_pause(false);
    EXPECT_EQ(focus.head, head);
    EXPECT_EQ(Dispatch(UI_EVENT_MOUSE_MOTION, UI_MOUSE_MOTION), 1);
}

// Takes the focus in one context and releases it while another is current. The release must go to
// the context that was current when pausing, not to the one current now.
TEST_F(PauseRegion, UnpausingAfterAModeChangeReleasesTheFocusWhereItWasTaken)
{
    view_region_pause(true);
    UiFocusContext other;
    ASSERT_EQ(init_focus_context(&other, nullptr, nullptr), 0);
    ui_current_focus = &other;
    view_region_pause(false);
    // The other context started empty, and -1 shows that the release left it so.
    EXPECT_EQ(other.head, -1);
    ui_current_focus = &focus;
    EXPECT_EQ(Dispatch(UI_EVENT_MOUSE_MOTION, UI_MOUSE_MOTION), 1);
    // Freed only after the fixture's context is current again, so ui_current_focus does not point
    // at a freed context.
    free_focus_context(&other);
}

TEST(RegionHandlers, RemovingOneKeepsTheOthers)
{
    UiRegion region;
    std::memset(&region, 0, sizeof region);
    const UiRect rect = {0, 0, 10, 10};
    ASSERT_EQ(create_region(nullptr, &region, &rect, 0, 15, nullptr), 0);
    i32 a = -1, b = -1;
    install_region_handler(&region, UI_EVENT_MOUSE_MOTION, &CountView, nullptr, &a);
    // The second handler accepts events without counting them, so the count below can only come
    // from the first.
    install_region_handler(
        &region, UI_EVENT_MOUSE_MOTION, [](UiEvent*, UiRegion*, void*) { return true; }, nullptr, &b);
    EXPECT_EQ(remove_region_handler(&region, b), UI_OK);
    EXPECT_EQ(remove_region_handler(&region, b), UI_NULL_ARG) << "gone already";
    g_view_events = 0;
    UiEvent e = At(5, 5, UI_EVENT_MOUSE_MOTION, UI_MOUSE_MOTION);
    EXPECT_TRUE(dispatch_event_to_region(&e, &region));
    EXPECT_EQ(g_view_events, 1);
    EXPECT_EQ(remove_region_handler(&region, a), UI_OK);
    // With both handlers gone nothing accepts the event, so the dispatch reports false.
    EXPECT_FALSE(dispatch_event_to_region(&e, &region));
    destroy_region(&region);
}
} // namespace
