// Region trees, moving, hiding and the back-to-front expose.
#include "uiTestSupport.h"

namespace uitest
{
// The log and the region names shared by the UI tests are defined once, here. Tests that care only
// about later entries clear the log first.
std::string g_log;
std::map<const UiRegion*, std::string> g_names;
} // namespace uitest

using uitest::g_log;
using uitest::RegionTest;

TEST_F(RegionTest, SiblingsAreKeptInDescendingZ)
{
    UiRegion* root = Make("root", nullptr, 0, 0, 320, 200);
    Make("a5", root, 0, 0, 10, 10, 5);
    Make("b9", root, 0, 0, 10, 10, 9);
    Make("c5", root, 0, 0, 10, 10, 5);
    // Among equal z values the newest comes first, so c5 stands before a5.
    EXPECT_EQ(Children(root), "b9 c5 a5 ");
    EXPECT_EQ(root->layout.bottom, 480);
    // The numbers are edges, not a position and a size. Layout units are twice the classic ones
    // across and 2.4 times down, so left 3 becomes 6 and top 5 becomes 12.
    UiRegion* odd = Make("odd", root, 3, 5, 7, 11);
    EXPECT_EQ(odd->layout.left, 6);
    EXPECT_EQ(odd->layout.top, 12);
    EXPECT_EQ(odd->layout.bottom, 26); // 11 x 2.4 truncated
    destroy_region(root);
}

TEST_F(RegionTest, ExposeDrawsBackToFrontFromTheTarget)
{
    UiRegion* root = Make("root", nullptr, 0, 0, 320, 200);
    UiRegion* low = Make("low", root, 10, 10, 100, 100, 1);
    UiRegion* mid = Make("mid", root, 20, 20, 90, 90, 5);
    Make("top", root, 30, 30, 80, 80, 9);
    Make("child", mid, 5, 5, 20, 20);

    // Entirely inside mid: mid and what lies above it, not root or low.
    UiRect inside = {25, 25, 60, 60};
    // low covers this area too, but mid hides it there and drawing can start at mid. The child is
    // drawn right after its parent, before the higher sibling top.
    expose_region_rect(mid, &inside);
    EXPECT_EQ(g_log, "mid child top ");

    // Reaching outside mid: everything it touches, from the root down.
    g_log.clear();
    UiRect wide = {0, 0, 95, 95};
    // The rectangle passes mid's edges at 20 and 90, so mid alone can no longer cover it.
    expose_region_rect(mid, &wide);
    EXPECT_EQ(g_log, "root low mid child top ");

    // Outside every child: only the root.
    g_log.clear();
    UiRect corner = {200, 150, 210, 160};
    // The target need not touch the area: low ends at 100 and the rectangle starts at 200, which
    // leaves only the root to draw.
    expose_region_rect(low, &corner);
    EXPECT_EQ(g_log, "root ");
    destroy_region(root);
}

TEST_F(RegionTest, RegionsWithoutTheDrawFlagAreSkippedButNotTheirChildren)
{
    UiRegion* root = Make("root", nullptr, 0, 0, 320, 200, 0, 0);
    UiRegion* quiet = Make("quiet", root, 10, 10, 100, 100, 0, 0);
    Make("kid", quiet, 0, 0, 50, 50);
    UiRect all = {0, 0, 320, 200};
    expose_region_rect(root, &all);
    EXPECT_EQ(g_log, "kid ");
    // An inactive region takes its whole subtree out of the drawing, while a missing draw flag
    // silences just the region itself.
    quiet->status_flags |= UI_REGION_INACTIVE;
    g_log.clear();
    expose_region_rect(root, &all);
    EXPECT_EQ(g_log, "");
    destroy_region(root);
}

TEST_F(RegionTest, MovingMovesTheWholeSubtree)
{
    UiRegion* root = Make("root", nullptr, 0, 0, 320, 200);
    UiRegion* panel = Make("panel", root, 10, 10, 110, 110);
    UiRegion* kid = Make("kid", panel, 5, 5, 50, 50);
    UiRegion* grandkid = Make("grandkid", kid, 1, 1, 10, 10);
    // Taken before the move, as the checks below compare shifts: the left edge goes from 10 to 20,
    // so each descendant must shift by 10.
    i32 kid_x = kid->abs_x, grand_x = grandkid->abs_x;
    g_log.clear();
    EXPECT_EQ(move_region(panel, 20, 10, 0), 0);
    EXPECT_EQ(panel->rect.left, 20);
    // The size is kept: the right edge moves from 110 to 120 with the left one.
    EXPECT_EQ(panel->rect.right, 120);
    EXPECT_EQ(kid->abs_x, kid_x + 10);
    EXPECT_EQ(grandkid->abs_x, grand_x + 10) << "grandchildren follow too";
    EXPECT_NE(g_log.find("root"), std::string::npos); // the area it left is redrawn
    EXPECT_EQ(panel->layout.left, 20);                // the layout stays as created
    destroy_region(root);
}

namespace
{
int g_hide_calls;
bool hide_handled(UiRegion*, UiRect*)
{
    g_hide_calls++;
    return true;
}
// Returning false lets the notification go on to the children; hide_handled ends it by returning
// true.
bool hide_passed(UiRegion*, UiRect*)
{
    g_hide_calls++;
    return false;
}
} // namespace

TEST_F(RegionTest, HandledHideStopsTheNotificationWalk)
{
    UiRegion* root = Make("root", nullptr, 0, 0, 320, 200);
    UiRegion* panel = Make("panel", root, 10, 10, 110, 110, 0, UI_REGION_NOTIFY_HIDE);
    UiRegion* kid = Make("kid", panel, 5, 5, 50, 50, 0, UI_REGION_NOTIFY_HIDE);
    panel->hide_cb = &hide_handled;
    kid->hide_cb = &hide_passed;
    g_hide_calls = 0;
    hide_region(panel, false);
    // The panel handled the notification, so kid was not told.
    EXPECT_EQ(g_hide_calls, 1);
    panel->hide_cb = &hide_passed;
    g_hide_calls = 0;
    hide_region(panel, true);
    EXPECT_EQ(g_hide_calls, 2);
    EXPECT_EQ(panel->suspended, 0);
    EXPECT_EQ(kid->suspended, 0);
    destroy_region(root);
}

TEST_F(RegionTest, BatchedExposesAreQueuedAndDroppedUndrawn)
{
    UiRegion* root = Make("root", nullptr, 0, 0, 320, 200);
    std::vector<UiRegion*> regions;
    // One region more than the 40 places of the pending table, to show what happens when it is
    // full.
    for (int k = 0; k < 41; k++)
        regions.push_back(Make("r", root, k, 0, k + 5, 5));
    // Batches nest: the queue is emptied only by the end call that matches the first begin.
    begin_expose_batch();
    begin_expose_batch();
    for (UiRegion* r : regions)
        expose_region_rect(r, &r->rect);
    int used = 0;
    // A null region marks a free place.
    for (const UiPendingExpose& e : ui_expose_pending)
        used += e.region != nullptr;
    EXPECT_EQ(used, 40);
    // The head is the newest entry that found a place. The 41st expose, for regions[40], was not
    // queued and displaced nothing.
    EXPECT_EQ(ui_expose_pending_head->region, regions[39]);
    end_expose_batch();
    EXPECT_EQ(ui_expose_pending_head->region, regions[39]); // the inner batch keeps them
    end_expose_batch();
    EXPECT_EQ(g_log, "");
    EXPECT_EQ(ui_expose_pending_head, nullptr);
    for (const UiPendingExpose& e : ui_expose_pending)
        EXPECT_EQ(e.region, nullptr);
    destroy_region(root);
}

namespace
{
int g_expose_notes;
bool note_expose(UiRegion*, UiRect*)
{
    g_expose_notes++;
    return false;
}
} // namespace

TEST_F(RegionTest, RegionsCanExposeThemselvesWhenCreated)
{
    UiRegion* root = Make("root", nullptr, 0, 0, 320, 200);
    root->status_flags |= UI_REGION_NOTIFY_EXPOSE;
    // With the flag and the callback on the root, a notification that climbed to the parent would
    // be counted.
    root->expose_cb = &note_expose;
    g_log.clear();
    g_expose_notes = 0;
    UiRegion popup;
    // This region is not created through Make, so its name for the log has to be entered by hand.
    uitest::g_names[&popup] = "popup";
    UiRect r = {50, 50, 60, 60};
    create_region(root, &popup, &r, 1, UI_REGION_DRAW_ON_EXPOSE | UI_REGION_EXPOSE_ON_CREATE,
                  &uitest::draw_logged);
    // Creating the popup draws just the popup, not the root beneath it.
    EXPECT_EQ(g_log, "popup ");
    EXPECT_EQ(g_expose_notes, 0); // the notification starts at the new region
    EXPECT_EQ(popup.slice, -1);
    // popup is a local variable linked into the root's tree, so the tree has to be taken down
    // before the variable goes out of scope.
    destroy_region(root);
}
