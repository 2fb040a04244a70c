// Event scripts through a region tree: focus and handler chains, double
// clicks, button owners, keys, pointer motion and the cursor choice.
#include <vector>

#include <cstdio>
#include <cstdlib>

#include "source/host/vdGameHooks.h"
#include "source/libraries/2d/gfx.h"
#include "source/libraries/tw/twalloc.h"
#include "uiTestSupport.h"
#include "zulEngine/source/platform/input.h"

using uitest::g_log;
using uitest::g_names;

namespace
{
i64 g_now;
i64 fake_clock()
{
    return g_now;
}

bool log_handler(UiEvent* e, UiRegion* r, void* data)
{
    char buf[96];
    std::snprintf(buf, sizeof(buf), "%s:%d:%d@%d,%d ", g_names[r].c_str(), e->type,
                  e->type == UI_EVENT_KEY ? e->key.ch : e->mouse.action, e->x, e->y);
    g_log += buf;
    return data != nullptr; // non-null user data: handled
}

int g_uploads;
const GfxBitmap* g_uploaded;
void record_upload(int slice, const GfxBitmap* bm)
{
    EXPECT_EQ(slice, 25);
    g_uploads++;
    g_uploaded = bm;
}

bool element_rect(int element, int* x, int* y, int* w, int* h);
bool in_element(int element, int x, int y);

// The game renderer as the UI library sees it: the cursor slice's uploads
// recorded, and UI elements 7 and 8 placed (element_rect) while elements is
// set.
struct TestPresentation : vdPresentationNone
{
    bool elements = false;
    void UiUploadSliceBitmap(int slice, const GfxBitmap* bm) override { record_upload(slice, bm); }
    bool UiPointInElement(int element, int x, int y) override
    {
        return elements && in_element(element, x, y);
    }
    bool UiElementScreenRect(int element, int* x, int* y, int* w, int* h) override
    {
        return elements && element_rect(element, x, y, w, h);
    }
};
TestPresentation g_presentation;

class EventTest : public uitest::RegionTest
{
protected:
    void SetUp() override
    {
        uitest::RegionTest::SetUp();
        g_now = 0;
        ui_clock_ms = &fake_clock;
        ui_init_shift_table();
        root = Make("root", nullptr, 0, 0, 320, 200);
        panel = Make("panel", root, 100, 50, 200, 150, 5);
        button = Make("button", panel, 10, 10, 30, 30, 1);
        side = Make("side", root, 0, 0, 50, 200, 3);
        ASSERT_EQ(init_focus_context(&ctx, root, &arrow), UI_OK);
        ui_current_focus = &ctx;
        ui_dclick_enabled[0] = true;
        g_presentation.elements = false;
        vd::Install(&g_presentation);
    }
    void TearDown() override
    {
        destroy_region(root);
        free_focus_context(&ctx);
        ui_dclick_enabled[0] = false;
        vd::Install(static_cast<vdPresentation*>(nullptr));
    }

    // The pointer in 640 x 480 layout units.
    void PointAt(float x, float y)
    {
        ui_pointer[0] = x;
        ui_pointer[1] = y;
    }
    void Click(int button_index, bool down, i64 at)
    {
        g_now = at;
        post_mouse_button(button_index, down);
    }

    UiRegion *root, *panel, *button, *side;
    UiFocusContext ctx;
    GfxBitmap arrow_bm{}, hand_bm{};
    UiCursor arrow{nullptr, &arrow_bm}, hand{nullptr, &hand_bm};
    int handled_tag = 1;
};
} // namespace

TEST_F(EventTest, DeepestRegionUnderThePointerHandlesFirst)
{
    install_region_handler(root, UI_EVENT_MOUSE_BUTTON, &log_handler, nullptr, nullptr);
    install_region_handler(panel, UI_EVENT_MOUSE_BUTTON, &log_handler, nullptr, nullptr);
    install_region_handler(button, UI_EVENT_MOUSE_BUTTON, &log_handler, &handled_tag, nullptr);
    push_focus(root, -1);
    // Layout (240, 156) is classic (120, 65): inside panel and button.
    PointAt(240, 156);
    Click(0, true, 1000);
    EXPECT_EQ(g_log, "button:4:2@120,65 ");
    EXPECT_EQ(ui_button_owner[0], button);
    g_log.clear();
    Click(0, false, 1100);
    EXPECT_EQ(ui_button_owner[0], nullptr);

    // Beside the button the event falls back to the panel, then the root.
    g_log.clear();
    PointAt(380, 280);
    Click(1, true, 5000);
    EXPECT_EQ(g_log, "panel:4:8@190,116 root:4:8@190,116 ");
}

TEST_F(EventTest, DoubleClicksNeedTimeAndPlace)
{
    install_region_handler(root, UI_EVENT_MOUSE_BUTTON, &log_handler, &handled_tag, nullptr);
    push_focus(root, -1);
    struct Step
    {
        int x;
        bool down;
        i64 at;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        const char* log;
    } cases[] = {
        {"within the interval",
         {{20, true, 1000}, {20, false, 1100}, {20, true, 1400}},
         "root:4:2@10,0 root:4:4@10,0 root:4:128@10,0 "},
        {"past the interval",
         {{20, true, 10000}, {20, false, 10100}, {20, true, 10600}},
         "root:4:2@10,0 root:4:4@10,0 root:4:2@10,0 "},
        {"six units away",
         {{20, true, 20000}, {20, false, 20100}, {26, true, 20200}},
         "root:4:2@10,0 root:4:4@10,0 root:4:2@13,0 "},
    };
    for (const Case& c : cases)
    {
        g_log.clear();
        for (const Step& s : c.steps)
        {
            PointAt((float)s.x, 0);
            Click(0, s.down, s.at);
        }
        EXPECT_EQ(g_log, c.log) << c.name;
    }
    // The same clicks posted by one slow frame, long after they happened:
    // their own times decide, not the clock when they are posted.
    for (const Case& c : cases)
    {
        g_log.clear();
        g_now = 90000;
        for (const Step& s : c.steps)
        {
            PointAt((float)s.x, 0);
            post_mouse_button_at(0, s.down, s.at + 50000);
        }
        EXPECT_EQ(g_log, c.log) << c.name << ", posted in one frame";
    }
    // A press stamped before the recorded one (a wrapped clock) is a press.
    g_log.clear();
    post_mouse_button_at(0, true, 70000);
    post_mouse_button_at(0, false, 70100);
    post_mouse_button_at(0, true, 100);
    EXPECT_EQ(g_log, "root:4:2@13,0 root:4:4@13,0 root:4:2@13,0 ");
    // The right button has no double clicks enabled.
    g_log.clear();
    Click(1, true, 40000);
    Click(1, false, 40010);
    Click(1, true, 40020);
    EXPECT_EQ(g_log, "root:4:8@13,0 root:4:16@13,0 root:4:8@13,0 ");
}

TEST_F(EventTest, FocusEntriesOutsideThePointerUseTheirOwnChain)
{
    install_region_handler(side, UI_EVENT_KEY, &log_handler, &handled_tag, nullptr);
    push_focus(side, UI_EVENT_KEY);
    PointAt(500, 400); // far from the side panel
    zulInputEvent key;
    key.type = ZUL_INPUT_KEY_DOWN;
    key.data0 = 'x';
    EXPECT_TRUE(dispatch_key_event(key));
    EXPECT_EQ(g_log, "side:2:120@250,166 ");

    // Mouse events are not in the entry's mask.
    g_log.clear();
    Click(0, true, 0);
    EXPECT_EQ(g_log, "");
}

TEST_F(EventTest, ReleasingFocusBitByBit)
{
    push_focus(panel, UI_EVENT_KEY | UI_EVENT_MOUSE_BUTTON);
    EXPECT_EQ(release_focus(panel, UI_EVENT_KEY), UI_OK);
    ASSERT_GE(ctx.head, 0);
    EXPECT_EQ(((UiFocusEntry*)ssarray_element(&ctx.chain, ctx.head))->mask, UI_EVENT_MOUSE_BUTTON);
    EXPECT_EQ(release_focus(panel, UI_EVENT_MOUSE_BUTTON), UI_OK);
    EXPECT_EQ(ctx.head, -1);
    EXPECT_EQ(release_focus(panel, -1), UI_NOT_FOUND);
    EXPECT_EQ(release_focus(nullptr, -1), UI_NULL_ARG);

    // A focus change moves the keys from one region to the other.
    install_region_handler(panel, UI_EVENT_KEY, &log_handler, &handled_tag, nullptr);
    install_region_handler(side, UI_EVENT_KEY, &log_handler, &handled_tag, nullptr);
    push_focus(panel, UI_EVENT_KEY);
    push_focus(side, UI_EVENT_KEY);
    zulInputEvent key;
    key.data0 = 'a';
    dispatch_key_event(key);
    release_focus(side, UI_EVENT_KEY);
    dispatch_key_event(key);
    EXPECT_EQ(g_log.substr(0, 5), "side:");
    EXPECT_NE(g_log.find(" panel:"), std::string::npos);
}

TEST_F(EventTest, KeysTranslateThroughShiftAndCapsLock)
{
    struct Case
    {
        i32 code;
        u8 mods;
        i16 ch;
    } cases[] = {
        {'2', UI_MOD_SHIFT, '@'},
        {'a', UI_MOD_SHIFT, 'A'},
        {'a', UI_MOD_CAPS, 'A'},
        {'a', UI_MOD_SHIFT | UI_MOD_CAPS, 'a'},
        {'/', UI_MOD_SHIFT, '?'},
        {'2', 0, '2'},
        {10, 0, 13},
        {288, 0, '1'},
        {297, 0, '0'},
        {300, UI_MOD_SHIFT, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui_translate_key(c.code, c.mods), c.ch) << c.code << " " << (int)c.mods;
}

TEST_F(EventTest, KeysUseTheModifiersTheirEventCarries)
{
    // A shifted key taken by a later tick, the shift long released: the
    // event's own modifiers translate it.
    zulInputEvent key;
    key.type = ZUL_INPUT_KEY_DOWN;
    key.data0 = 'a';
    key.modifiers = ZUL_MOD_LSHIFT | ZUL_MOD_RCTRL;
    dispatch_key_event(key);
    EXPECT_EQ(ui_modifiers & ~UI_MOD_CAPS, UI_MOD_SHIFT | UI_MOD_CTRL);
    key.modifiers = 0;
    dispatch_key_event(key);
    EXPECT_EQ(ui_modifiers & ~UI_MOD_CAPS, 0);
}

TEST_F(EventTest, PointerMotionClampsAndMouseLookCentres)
{
    install_region_handler(root, UI_EVENT_MOUSE_MOTION, &log_handler, &handled_tag, nullptr);
    push_focus(root, UI_EVENT_MOUSE_MOTION);
    PointAt(10, 10);
    move_mouse_pointer(-50, 20);
    EXPECT_EQ(ui_pointer[0], 0.f);
    EXPECT_EQ(ui_pointer[1], 30.f);
    EXPECT_EQ(g_log, "root:8:1@0,12 ");
    g_log.clear();
    set_mouse_look(true);
    EXPECT_EQ(ui_pointer[0], 320.f);
    EXPECT_EQ(ui_pointer[1], 240.f);
    EXPECT_EQ(g_log, "root:8:1@160,100 ");
    g_log.clear();
    move_mouse_pointer(2, 3);
    EXPECT_EQ(g_log, "");
    EXPECT_EQ(ui_look_delta[0], 8.f);
    set_mouse_look(false);
    ui_look_delta[0] = ui_look_delta[1] = 0;
}

TEST_F(EventTest, CursorStacksAndTheCursorChoice)
{
    UiCursorStack s;
    ASSERT_EQ(init_cursor_stack(&s), UI_OK);
    s.items[0] = &arrow;
    for (UiCursor* c : {&hand, &arrow, &hand, &arrow, &hand, &hand})
        EXPECT_EQ(push_cursor(&s, c), UI_OK); // grows past 5
    EXPECT_EQ(remove_cursor(&s, &hand), UI_OK);
    EXPECT_EQ(s.count, 3);
    EXPECT_EQ(s.items[0], &arrow);
    TW_FREE(s.items);

    // The pointer over the button (layout units) picks the button's cursor.
    EXPECT_EQ(set_region_base_cursor(button, &hand, false), UI_OK);
    g_uploads = 0;
    PointAt(240, 156);
    EXPECT_EQ(refresh_cursor(), UI_OK);
    EXPECT_EQ(ui_cursor_choice, &hand);
    EXPECT_EQ(ui_cursor_region, button);
    EXPECT_EQ(g_uploaded, &hand_bm);
    // Elsewhere in the panel: the global default.
    PointAt(380, 280);
    EXPECT_EQ(refresh_cursor(), UI_OK);
    EXPECT_EQ(ui_cursor_choice, &arrow);
    EXPECT_EQ(ui_cursor_region, panel);
    // A pushed global cursor wins everywhere until it is popped.
    push_cursor(&ctx.cursors, &hand);
    EXPECT_EQ(refresh_cursor(), UI_OK);
    EXPECT_EQ(ui_cursor_choice, &hand);
    EXPECT_EQ(pop_global_cursor(), UI_OK);
    EXPECT_EQ(pop_global_cursor(), UI_NOTHING_TO_POP);
    EXPECT_EQ(pop_region_cursor(button), UI_NOTHING_TO_POP);
    EXPECT_EQ(push_region_cursor(button, &arrow), UI_OK);
    EXPECT_EQ(pop_region_cursor(button), UI_OK);
    EXPECT_GE(g_uploads, 3);
}

TEST_F(EventTest, DestroyedRegionsLeaveNoDanglingReferences)
{
    install_region_handler(button, UI_EVENT_MOUSE_BUTTON, &log_handler, &handled_tag, nullptr);
    push_focus(button, -1);
    push_focus(root, -1);
    PointAt(240, 156);
    Click(0, true, 0);
    EXPECT_EQ(ui_button_owner[0], button);
    set_region_base_cursor(button, &hand, true);
    destroy_region(panel);
    EXPECT_EQ(ui_button_owner[0], nullptr);
    EXPECT_EQ(ui_cursor_region, nullptr);
    g_log.clear();
    Click(0, false, 10);
    EXPECT_EQ(g_log, "");
}

namespace
{
// UI element 7 sits at window (400, 300), 100 x 50; element 8 at (50, 20),
// 200 x 100.
bool element_rect(int element, int* x, int* y, int* w, int* h)
{
    if (element == 7)
        *x = 400, *y = 300, *w = 100, *h = 50;
    else if (element == 8)
        *x = 50, *y = 20, *w = 200, *h = 100;
    else
        return false;
    return true;
}
bool in_element(int element, int x, int y)
{
    int l, t, w, h;
    return element_rect(element, &l, &t, &w, &h) && x >= l && x < l + w && y >= t && y < t + h;
}
} // namespace

TEST_F(EventTest, RegionsPlacedByUiElementsUseTheRenderersCoordinates)
{
    g_presentation.elements = true;
    UiRegion* hud = Make("hud", root, 0, 0, 20, 10, 7);
    hud->element = 7;
    install_region_handler(hud, UI_EVENT_MOUSE_BUTTON, &log_handler, &handled_tag, nullptr);
    set_region_base_cursor(hud, &hand, false);
    push_focus(hud, UI_EVENT_MOUSE_BUTTON);

    // Inside, its handlers get the position in its units from the
    // element's place (the middle of the element is the middle of 20 x 10).
    PointAt(450, 325);
    EXPECT_EQ(refresh_cursor(), UI_OK);
    EXPECT_EQ(ui_cursor_region, hud);
    Click(2, true, 0);
    EXPECT_EQ(g_log, "hud:4:32@10,5 ");

    // Outside the element the focus entry still reaches the region's own
    // chain, with the position in the region's units.
    g_log.clear();
    PointAt(410, 360);
    Click(2, false, 10);
    EXPECT_EQ(g_log, "hud:4:64@2,12 ");
    g_presentation.elements = false;
}

// A view placed by a UI element away from where the scale mode puts its
// rectangle (a window of another shape than the classic screen): a click
// on the element's middle reaches the view's handler at its rectangle's
// middle, and the parent's own handler keeps its own units.
TEST_F(EventTest, AChildPlacedByAUiElementGetsPositionsFromTheElementsPlace)
{
    g_presentation.elements = true;
    UiRegion* view = Make("view", root, 28, 24, 296, 132, 9);
    view->element = 8;
    install_region_handler(view, UI_EVENT_MOUSE_BUTTON, &log_handler, nullptr, nullptr);
    install_region_handler(root, UI_EVENT_MOUSE_BUTTON, &log_handler, nullptr, nullptr);
    push_focus(root, UI_EVENT_MOUSE_BUTTON);

    PointAt(150, 70);
    Click(2, true, 0);
    // 28 + 268 / 2, 24 + 108 / 2; then the root, unhandled, in the units the
    // scale mode gives it.
    EXPECT_EQ(g_log, "view:4:32@162,78 root:4:32@75,29 ");
    // The pointer's bounds for the view are the element's, not its rectangle's.
    EXPECT_TRUE(ui_region_contains_point(view, 249, 119));
    EXPECT_FALSE(ui_region_contains_point(view, 250, 60));
    const UiRect r = ui_region_layout_rect(view);
    EXPECT_EQ(r.left + 1000 * r.top, 50 + 1000 * 20);
    EXPECT_EQ(r.right + 1000 * r.bottom, 250 + 1000 * 120);
    g_presentation.elements = false;
}

// A region of its own rectangle inside one placed by a UI element lies where
// the element is drawn, not where the scale mode puts its layout rectangle:
// clicks on its drawn place reach it, clicks on its layout rectangle do not.
TEST_F(EventTest, AChildInsideAnElementRegionIsHitWhereTheElementDrawsIt)
{
    g_presentation.elements = true;
    UiRegion* view = Make("view", root, 28, 24, 296, 132, 9);
    view->element = 8;
    // Classic (60, 30)-(160, 80); its layout rectangle (120, 72)-(320, 192)
    // lies mostly outside the element (50, 20)-(250, 120).
    UiRegion* pane = Make("pane", view, 32, 6, 132, 56, 1);
    install_region_handler(view, UI_EVENT_MOUSE_BUTTON, &log_handler, nullptr, nullptr);
    install_region_handler(pane, UI_EVENT_MOUSE_BUTTON, &log_handler, &handled_tag, nullptr);
    push_focus(root, UI_EVENT_MOUSE_BUTTON);

    // Classic (70, 40), drawn at (82, 35): inside the pane.
    PointAt(82, 35);
    Click(2, true, 0);
    EXPECT_EQ(g_log, "pane:4:32@70,40 ");
    // On the pane's layout rectangle, but the view draws its classic
    // (135, 105) there, below the pane: the view takes it.
    g_log.clear();
    PointAt(130, 95);
    Click(2, false, 10);
    EXPECT_EQ(g_log, "view:4:64@135,105 ");
    g_presentation.elements = false;
}
