// The view that pointer picks render into: made with the main view, at the
// "pickup_width" setting's width and the main view's proportions, its first
// rectangle the main view's.
#include <gtest/gtest.h>

#include "source/tarvo/render/viewSetup.h"
#include "zulEngine/source/core/cvar.h"

namespace
{
TEST(PickupView, FollowsTheMainViewAtItsOwnWidth)
{
    zulCvar* width = Cvar_Find("pickup_width");
    ASSERT_NE(width, nullptr);
    const std::string kept = width->GetString();
    struct Case
    {
        const char* width;
        i32 canvas_w, canvas_h;
    } cases[] = {{"320", 320, 174}, {"0", 1072, 586}, {"-5", 1072, 586}};
    for (const Case& c : cases)
    {
        width->Set(c.width);
        view_setup_main(0, 0, 1072, 586, 56, 57, 536, 259);
        ASSERT_NE(pickup_view, nullptr) << c.width;
        EXPECT_NE(pickup_view, main_view);
        EXPECT_EQ(pickup_view->canvas.bm.w, c.canvas_w) << c.width;
        EXPECT_EQ(pickup_view->canvas.bm.h, c.canvas_h) << c.width;
        EXPECT_NE(pickup_view->canvas.bm.bits, nullptr);
        EXPECT_EQ(pickup_view->x, 56);
        EXPECT_EQ(pickup_view->y, 57);
        EXPECT_EQ(pickup_view->w, 536);
        EXPECT_EQ(pickup_view->h, 259);
    }
    width->Set(kept.c_str());
}
} // namespace
