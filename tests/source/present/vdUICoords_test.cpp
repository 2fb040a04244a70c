// UI coordinates: anchors and scales for window sizes and scale cvars,
// region rectangles, hit tests and the conversions.
#include <gtest/gtest.h>

#include "source/host/vdGameHooks.h"
#include "source/present/vdPresentSteps.h"
#include "source/present/vdRenderer.h"
#include "source/present/vdUICoords.h"
#include "source/libraries/ui/region.h"
#include "tests/support/assertRecorder.h"
#include "zulEngine/source/core/cvar.h"
#include "tests/support/hostTables.h"
#include "tests/support/tableSaver.h"

namespace
{
class UICoordsTest : public ::testing::Test
{
protected:
    void SetUp() override { vdUICoords::ResetTables(); }
    void TearDown() override
    {
        Cvar_Find("ui_xscale")->SetInt(0);
        Cvar_Find("ui_yscale")->SetInt(0);
        vdUICoords::ResetTables();
    }
    static void Resize(int w, int h)
    {
        vdUICoords::SetWindowSize(w, h);
        vdUICoords::Refresh();
    }
};

TEST_F(UICoordsTest, FullHdAnchors)
{
    Resize(1920, 1080);
    const vdUIAnchor& a12 = vdUICoords::Anchor(12);
    EXPECT_EQ(a12.scaleX, 2.f);
    EXPECT_EQ(a12.x, 320);
    EXPECT_EQ(a12.y, 60);
    const vdUIAnchor& a13 = vdUICoords::Anchor(13);
    EXPECT_EQ(a13.scaleX, 9.f);
    EXPECT_EQ(a13.x, 60);
    EXPECT_EQ(a13.y, 90);
    EXPECT_EQ(vdUICoords::Anchor(1).scaleX, 2.f);
    EXPECT_EQ(vdUICoords::Anchor(1).scaleY, 2.f);
    EXPECT_EQ(vdUICoords::Anchor(16).x, 960);
    EXPECT_EQ(vdUICoords::Anchor(16).y, 540);
    EXPECT_EQ(vdUICoords::Anchor(1).x, 960 - 304);
    EXPECT_EQ(vdUICoords::Anchor(4).y, 94);
    const vdUIRegion& view = vdUICoords::Region(19);
    EXPECT_EQ(view.x, 112);
    EXPECT_EQ(view.y, 110);
    EXPECT_EQ(view.width, 1920 - 96 - 112);
    EXPECT_EQ(view.height, 1080 - 328 - 110);
    const vdUIRegion& whole = vdUICoords::Region(20);
    EXPECT_EQ(whole.width, 1920);
    EXPECT_EQ(whole.height, 1080);
}

// The menu page (anchor 14, 640 x 480 units) and its wide art (anchor 15,
// 1138 x 512) share one scale: the window's height, unless that would push
// the page's sides off a window narrower than 4 : 3.
TEST_F(UICoordsTest, MenuPageStaysInsideTheWindow)
{
    struct Case
    {
        int w, h;
        float scale;
        int x, y;
    };
    const Case cases[] = {{640, 480, 1.f, 0, 0},
                          {1280, 800, 800 / 480.f, 107, 0},
                          {1280, 1024, 2.f, 0, 32},
                          {1920, 1080, 2.25f, 240, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        Resize(c.w, c.h);
        const vdUIAnchor& page = vdUICoords::Anchor(14);
        EXPECT_FLOAT_EQ(page.scaleX, c.scale);
        EXPECT_FLOAT_EQ(page.scaleY, c.scale);
        EXPECT_EQ(page.x, c.x);
        EXPECT_EQ(page.y, c.y);
        EXPECT_GE(page.x, 0);
        EXPECT_LE(page.x + 640 * page.scaleX, c.w + 0.5f);
        EXPECT_LE(page.y + 480 * page.scaleY, c.h + 0.5f);
        const vdUIAnchor& art = vdUICoords::Anchor(15);
        EXPECT_FLOAT_EQ(art.scaleX, c.scale);
        // The page lies on the art's middle.
        EXPECT_NEAR(page.x - art.x, 249 * c.scale, 1.f);
        EXPECT_NEAR(page.y - art.y, 16 * c.scale, 1.f);
    }
}

// The pointer is in layout units stretched over the window; the menu reads
// it on the page, which is drawn at one scale and centred: the point under
// the drawn pointer is the page point the menu acts on.
TEST_F(UICoordsTest, PointerOnTheMenuPage)
{
    struct Case
    {
        int w, h;
        vdUIPoint layout, page;
    };
    const Case cases[] = {{640, 480, {100, 400}, {100, 400}},   {1280, 1024, {320, 240}, {320, 240}},
                          {1280, 1024, {326, 445}, {326, 458}}, {1280, 800, {100, 100}, {55, 100}},
                          {1280, 800, {0, 0}, {-65, 0}},        {1920, 1080, {639, 479}, {745, 479}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " at " << c.layout.x << ", " << c.layout.y);
        Resize(c.w, c.h);
        const vdUIPoint page = vdUICoords::LayoutToMenuPage(c.layout);
        EXPECT_EQ(page.x, c.page.x);
        EXPECT_EQ(page.y, c.page.y);
        // Back to the layout within the one unit a layout point spans.
        const vdUIPoint back = vdUICoords::MenuPageToLayout(page);
        EXPECT_NEAR(back.x, c.layout.x, 1);
        EXPECT_NEAR(back.y, c.layout.y, 1);
    }
}

TEST_F(UICoordsTest, ScalesByCvarAndWindow)
{
    struct Case
    {
        int w, h, xs, ys;
        float sx, sy;
    } cases[] = {
        {1920, 1080, 0, 0, 2.f, 2.f}, {600, 400, 0, 0, 600 / 640.f, 400 / 480.f},
        {1280, 1080, 3, 0, 2.f, 2.f}, {2560, 1000, 3, 0, 2.f, 2.f},
        {1920, 1440, 3, 0, 2.f, 3.f}, {1920, 1080, 10, 10, 3.f, 2.25f},
        {640, 480, 1, 1, 1.f, 1.f},
    };
    for (const Case& c : cases)
    {
        Cvar_Find("ui_xscale")->SetInt(c.xs);
        Cvar_Find("ui_yscale")->SetInt(c.ys);
        Resize(c.w, c.h);
        EXPECT_FLOAT_EQ(vdUICoords::Anchor(2).scaleX, c.sx) << c.w << "x" << c.h << " " << c.xs;
        EXPECT_FLOAT_EQ(vdUICoords::Anchor(2).scaleY, c.sy) << c.w << "x" << c.h << " " << c.ys;
        EXPECT_FALSE(vdUICoords::ScaleChanged());
    }
    Cvar_Find("ui_xscale")->SetInt(2);
    EXPECT_TRUE(vdUICoords::ScaleChanged());
    vdUICoords::Refresh();
    EXPECT_FLOAT_EQ(vdUICoords::UIScaleX(), 1.5f);
}

TEST_F(UICoordsTest, SmallWindowGivesAnchorScaleZero)
{
    Resize(600, 400);
    EXPECT_EQ(vdUICoords::Anchor(12).scaleX, 0.f);
    EXPECT_EQ(vdUICoords::Anchor(12).x, 300);
    EXPECT_EQ(vdUICoords::Anchor(13).scaleX, 3.f);
}

TEST_F(UICoordsTest, ResizeIsAppliedByTheNextRefresh)
{
    Resize(640, 480);
    vdUICoords::SetWindowSize(1920, 1080);
    EXPECT_EQ(vdUICoords::WindowWidth(), 640);
    EXPECT_TRUE(vdUICoords::ScaleChanged());
    vdUICoords::Refresh();
    EXPECT_EQ(vdUICoords::WindowWidth(), 1920);
    EXPECT_EQ(vdUICoords::Anchor(12).x, 320);
}

TEST_F(UICoordsTest, RectanglesAndHitTests)
{
    Resize(1920, 1080);
    vdUIRect r;
    vdUICoords::GetElementRect(21, r); // the 640 x 480 screen on anchor 12
    EXPECT_EQ(r.x0, 320);
    EXPECT_EQ(r.y0, 60);
    EXPECT_EQ(r.x1, 320 + 1280);
    EXPECT_EQ(r.y1, 60 + 960);
    vdUICoords::GetElementRect(3, r); // anchor 2: left, from bottom
    EXPECT_EQ(r.x0, 32);
    EXPECT_EQ(r.y1, 1080 - 16);
    EXPECT_EQ(r.y0, 1080 - 16 - 278);
    vdUICoords::GetElementRect(7, r); // anchor 3: from right and bottom
    EXPECT_EQ(r.x1, 1920 - 32);
    EXPECT_EQ(r.x0, 1920 - 32 - 296);
    EXPECT_TRUE(vdUICoords::PointInElement(21, {320, 60}));
    EXPECT_FALSE(vdUICoords::PointInElement(21, {1600, 60}));
    EXPECT_FALSE(vdUICoords::PointInElement(21, {320, 1020}));
    EXPECT_TRUE(vdUICoords::PointInElement(21, {1599, 1019}));
}

TEST_F(UICoordsTest, ConversionsRoundTripAndSurviveZeroExtents)
{
    Resize(1920, 1080);
    UiRegion region{};
    region.abs_x = 10;
    region.abs_y = 20;
    region.rect = {0, 0, 640, 480};
    region.element = 21;
    vdUIPoint out;
    vdUICoords::ElementToScreen(&region, {320 + 200, 60 + 100}, out);
    EXPECT_EQ(out.x, 110);
    EXPECT_EQ(out.y, 70);
    vdUIPoint back;
    vdUICoords::ScreenToElement(&region, out, back);
    EXPECT_EQ(back.x, 520);
    EXPECT_EQ(back.y, 160);
    // Anchor 12 has scale 0 in a small window: the base point, no division.
    Resize(600, 400);
    vdUICoords::ElementToScreen(&region, {100, 100}, out);
    EXPECT_EQ(out.x, 10);
    EXPECT_EQ(out.y, 20);
    region.rect = {5, 5, 5, 5};
    vdUICoords::ScreenToElement(&region, {100, 100}, out);
}

TEST_F(UICoordsTest, ValuesAndBadIds)
{
    EXPECT_EQ(vdUICoords::GetValue(7), 237);
    EXPECT_EQ(vdUICoords::GetScale(7), 1.f);
    vdUICoords::InitValues();
    EXPECT_EQ(vdUICoords::GetValue(24), 87);
    zultest::AssertRecorder rec;
    vdUIRect r{1, 1, 1, 1};
    vdUICoords::GetElementRect(99, r);
    EXPECT_EQ(r.x0, 0);
    EXPECT_EQ(r.x1, 0);
    EXPECT_EQ(vdUICoords::GetValue(-3), 0);
    EXPECT_FALSE(vdUICoords::PointInElement(-1, {0, 0}));
    EXPECT_EQ(rec.asserts.size(), 3u);
}

TEST_F(UICoordsTest, SlotsAreFilled)
{
    HostTablesSaver saved;
    vd::InstallPresentation();
    vdPresent::UICoordsSetWindowSize(1920, 1080);
    vdPresent::UICoordsRefresh();
    // The UI library's positions are 640 x 480 layout units stretched over
    // the window: the element rectangle (window pixels 320..1600) comes in
    // those units.
    int x, y, w, hh;
    EXPECT_TRUE(vd::Presentation().UiElementScreenRect(21, &x, &y, &w, &hh));
    EXPECT_EQ(x, 106);
    EXPECT_EQ(w, 427);
    EXPECT_FALSE(vd::Presentation().UiElementScreenRect(40, &x, &y, &w, &hh));
    EXPECT_TRUE(vd::Presentation().UiPointInElement(21, 400, 400));
    EXPECT_FALSE(vd::Presentation().UiPointInElement(21, 100, 400));

    // The left MFD's screen at the bottom left of a 1280 x 1024 window
    // (window pixels 32..328 by 730..1008): a layout point over it hits it,
    // whatever its window-pixel numbers would say.
    vdPresent::UICoordsSetWindowSize(1280, 1024);
    vdPresent::UICoordsRefresh();
    EXPECT_TRUE(vd::Presentation().UiPointInElement(3, 90, 400));
    EXPECT_FALSE(vd::Presentation().UiPointInElement(3, 90, 300));
    EXPECT_FALSE(vd::Presentation().UiPointInElement(3, 200, 400));
}
} // namespace
