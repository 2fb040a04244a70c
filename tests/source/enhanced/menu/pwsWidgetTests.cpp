// The toolkit's tree, focus, sliders, choices, clicks, capture and scrolling.
#include "pwsTestSupport.h"

#include "source/host/vdGameHooks.h"
#include "source/present/vdSliceSet.h"
#include "source/present/vdUICoords.h"
#include "source/libraries/2d/gfx.h"
#include "source/libraries/ui/event.h"
#include "source/tarvo/neural/hud/gameScreen.h"
#include "source/tarvo/utils/uiScale.h"
#include "tests/support/assertRecorder.h"
#include "zulEngine/source/framework/actions.h"
#include "zulEngine/source/framework/console.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/platform/input.h"

using pwstest::Activation;
using pwstest::g_activations;

namespace
{
// The widgets are given these cvars by name. The volume's range of 0 to 50 is narrower than the 0
// to 100 of the slider that shows it, so the two limits can be told apart.
zulCvar test_volume("pws_test_volume", "0", "", CVF_INT, 0.f, 50.f, true);
zulCvar test_level("pws_test_level", "1", "", CVF_INT);
zulCvar test_mode("pws_test_mode", "b", "", 0);

class PwsWidgets : public pwstest::PwsTest
{
};
} // namespace

TEST_F(PwsWidgets, ContainersTakeTheParentRectAndStopAtTheLastSlot)
{
    // The recorder keeps the text of failed asserts, which lets the test go on past the refused
    // container and look at what it left behind.
    zultest::AssertRecorder rec;
    pws_open_container(3, false, true, false, -1, 0, 0, 0);
    EXPECT_EQ(pws_containers[3].rect.x1, 640);
    EXPECT_EQ(pws_containers[3].rect.y1, 480);
    // With a place and size of its own the container does not take the parent's rect: y1 is 20 +
    // 40 = 60.
    pws_open_container(55, false, false, false, 10, 20, 30, 40);
    EXPECT_EQ(pws_containers[55].rect.y1, 60);
    EXPECT_TRUE(rec.asserts.empty());
    u32 children = pws_root->children.Length();
    // Slot 55 is the last one. Number 56 must fail before it is linked into the tree, so the
    // root's child count is compared as well as the assert's text.
    pws_open_container(56, false, false, false, 0, 0, 1, 1);
    EXPECT_EQ(rec.asserts, std::vector<std::string>{"index < PWS_MAX_CONTAINERS"});
    EXPECT_EQ(pws_root->children.Length(), children);
}

TEST_F(PwsWidgets, FocusStepsAlongTheTabRingOfVisibleWidgets)
{
    BeginPage(1);
    PwsWidget* a = pws_add_widget(PWS_BUTTON, 10, 0, 0, 50, 14, 1, 1);
    // The label stands between the two buttons, so the step from a to c shows that it is passed
    // over.
    pws_add_widget(PWS_LABEL, 11, 0, 20, 50, 14, 0, 0);
    PwsWidget* c = pws_add_widget(PWS_BUTTON, 12, 0, 40, 50, 14, 1, 1);
    EndPage();
    BeginPage(2);
    // This is the last widget created, and the search without a focus starts after it. It
    // therefore wraps round to a, the first widget of page 1.
    PwsWidget* hidden = pws_add_widget(PWS_BUTTON, 20, 0, 0, 50, 14, 1, 1);
    EndPage();
    pws_show_page(0, 1);
    Key(ZUL_KEY_DOWN);
    EXPECT_EQ(pws_focus, a) << "no focus: the first focusable visible widget after the last created";
    Key(ZUL_KEY_DOWN);
    EXPECT_EQ(pws_focus, c);
    Key(ZUL_KEY_DOWN);
    EXPECT_EQ(pws_focus, a) << "the hidden page's widget is skipped";
    EXPECT_NE(pws_focus, hidden);
    Key(ZUL_KEY_UP);
    EXPECT_EQ(pws_focus, c);

    // The focus is still on c, whose page is now hidden. The next step must leave it for the one
    // button of page 2.
    pws_show_page(0, 2);
    Key(ZUL_KEY_DOWN);
    EXPECT_EQ(pws_focus, hidden);
    Key(ZUL_KEY_UP);
    EXPECT_EQ(pws_focus, hidden) << "the only focusable widget keeps the focus";
    EXPECT_TRUE(pwstest::g_keys.empty()) << "Up and Down end in the toolkit";
}

TEST_F(PwsWidgets, SlidersStopAtTheirEndsAndKeepTheCvarRange)
{
    // Starts at the lower end, so the first Left has nowhere to go and the Right after it shows
    // one step of 5.
    test_volume.SetInt(0);
    BeginPage(1);
    PwsSlider* s = pws_add_slider(100, 101, "pws_test_volume", 0, 100, 5);
    EndPage();
    pws_show_page(0, 1);
    pws_set_focus(s);
    Key(ZUL_KEY_LEFT);
    EXPECT_EQ(s->value, 0);
    EXPECT_EQ(test_volume.GetInt(), 0);
    Key(ZUL_KEY_RIGHT);
    EXPECT_EQ(test_volume.GetInt(), 5);
    // A width of 101 leaves the knob 100 units of travel for a range of 100, so the value 5 puts
    // it at 5.
    EXPECT_EQ(s->knob, 5);

    // Dragging to the far right asks for 100; the cvar's own range is 0-50.
    Move(325, 105);
    // The press makes the slider the drag widget. It follows the pointer until the release, which
    // must clear pws_drag_slider_widget again.
    Button(ZUL_MOUSE_LEFT, true);
    EXPECT_EQ(pws_drag_slider_widget, s);
    Move(420, 105);
    Button(ZUL_MOUSE_LEFT, false);
    // The slider keeps the 100 it was dragged to, while the cvar cuts the same number to 50. After
    // such a drag the two differ.
    EXPECT_EQ(s->value, 100);
    EXPECT_EQ(test_volume.GetInt(), 50);
    EXPECT_EQ(pws_drag_slider_widget, nullptr);
}

TEST_F(PwsWidgets, DegenerateSlidersNeverDivideByZero)
{
    test_level.SetInt(3);
    BeginPage(1);
    // Two different zero divisors: flat has equal ends, so its range is 0, and thin is 1 unit
    // wide, so its knob has no travel. Both must put the knob at 0.
    PwsSlider* flat = pws_add_slider(100, 50, "pws_test_level", 3, 3, 1);
    PwsSlider* thin = pws_add_slider(130, 1, "pws_test_level", 0, 10, 1);
    EndPage();
    pws_show_page(0, 1);
    EXPECT_EQ(flat->knob, 0);
    EXPECT_EQ(thin->knob, 0);
    // Dragging turns a position back into a value, which divides by the travel instead of the
    // range. With no travel the result is the lower end, 0, although the cvar held 3.
    Move(320, 131);
    Button(ZUL_MOUSE_LEFT, true);
    Move(321, 131);
    Button(ZUL_MOUSE_LEFT, false);
    EXPECT_EQ(thin->value, 0);
    EXPECT_TRUE(pws_draw_frame());
}

TEST_F(PwsWidgets, ChoicesWrapAndWriteTheirCvar)
{
    static const char* const texts[] = {"Low", "Mid", "High", nullptr};
    static const char* const values[] = {"a", "b", "c", nullptr};
    // A table ends at its null entry, so this one has no entries at all.
    static const char* const none[] = {nullptr};
    test_mode.Set("b");
    test_level.SetInt(0);
    BeginPage(1);
    PwsChoice* c = pws_add_choice_tables(7, 0, 0, 100, "pws_test_mode", nullptr, texts, values);
    PwsChoice* empty = pws_add_choice_tables(8, 0, 20, 100, "pws_test_level", nullptr, none, nullptr);
    EndPage();
    pws_show_page(0, 1);
    // The index comes from the cvar's text: "b" is values[1]. The shown texts play no part in the
    // search.
    EXPECT_EQ(c->index, 1);
    pws_set_focus(c);
    Key(ZUL_KEY_RIGHT);
    // The two steps go from 1 to 2 and then round to 0.
    Key(ZUL_KEY_RIGHT);
    EXPECT_EQ(c->index, 0) << "forward from the last shows the first";
    EXPECT_STREQ(test_mode.GetString(), "a");
    Key(ZUL_KEY_LEFT);
    EXPECT_EQ(c->index, 2) << "back from the first shows the last";
    EXPECT_STREQ(test_mode.GetString(), "c");
    // The three arrow keys report one activation each, just as a click on the widget would.
    EXPECT_EQ(g_activations.size(), 3u);
    EXPECT_EQ(g_activations.back(), (Activation{0, 1, 7}));

    test_mode.Set("zz");
    // Giving the tables again makes the choice look its cvar up afresh. "zz" is in neither table,
    // and -1 says so instead of showing a wrong entry.
    pws_set_choice_tables(c, nullptr, texts, values);
    EXPECT_EQ(c->index, -1) << "a value the table lacks";

    g_activations.clear();
    // With a count of 0, wrapping the index has nothing to wrap around. The keys must neither
    // write the cvar nor report an activation.
    pws_set_focus(empty);
    Key(ZUL_KEY_RIGHT);
    Key(ZUL_KEY_LEFT);
    EXPECT_EQ(test_level.GetInt(), 0) << "a choice with no entries does nothing";
    EXPECT_TRUE(g_activations.empty());
}

TEST_F(PwsWidgets, DoubleClicksNeedTimeAndPlace)
{
    BeginPage(1);
    pws_add_widget(PWS_BUTTON, 4, 100, 100, 100, 20, 1, 1);
    EndPage();
    pws_show_page(0, 1);
    // Gaps and distances of the five clicks: the second comes 499 ms later and 2 units off, a
    // double click. The third follows after 10 ms, but the pair is used up, so it counts as a
    // first click. The fourth is 600 ms late. The fifth is in time at 100 ms but 3 units away.
    Click(110, 110);
    pwstest::g_now += 499;
    Click(112, 112);
    pwstest::g_now += 10;
    Click(112, 112);
    pwstest::g_now += 600;
    Click(112, 112);
    pwstest::g_now += 100;
    Click(115, 112);
    std::vector<Activation> want = {{0, 1, 4}, {1, 1, 4}, {0, 1, 4}, {0, 1, 4}, {0, 1, 4}};
    EXPECT_EQ(g_activations, want);
}

TEST_F(PwsWidgets, DoubleClicksAreJudgedByTheClicksOwnTimes)
{
    BeginPage(1);
    pws_add_widget(PWS_BUTTON, 4, 100, 100, 100, 20, 1, 1);
    EndPage();
    pws_show_page(0, 1);
    Move(110, 110);
    // Clicks read by one slow frame, long after they happened.
    auto click = [](u32 time)
    {
        // The event carries its own time, and the fake clock is not moved in this test. Judged by
        // the clock, the click at 3600 would pair with the one at 3000; by their own times they
        // are 600 ms apart and stay single. Those at 1000 and 1400 do pair.
        zulInputEvent ev;
        ev.type = ZUL_INPUT_MOUSE_DOWN;
        ev.data0 = ZUL_MOUSE_LEFT;
        ev.time = time;
        pws_mouse_button(ev);
        ev.type = ZUL_INPUT_MOUSE_UP;
        ev.time = time + 50;
        pws_mouse_button(ev);
    };
    for (u32 time : {1000u, 1400u, 3000u, 3600u})
        click(time);
    std::vector<Activation> want = {{0, 1, 4}, {1, 1, 4}, {0, 1, 4}, {0, 1, 4}};
    EXPECT_EQ(g_activations, want);
}

// On a window narrower than 4 : 3 (1280 x 1024) the page is drawn 2 pixels a
// unit and a layout unit spans 2.13 pixels: the pointer drawn on a slot's top
// border (page row 148, window rows 328 and 329) lies in layout row 153,
// whose start is window row 326, above the border. The menu takes the point
// from where the pointer is drawn, not from its whole layout unit.
TEST_F(PwsWidgets, ThePointerDrawnOnASlotsTopBorderHitsTheSlot)
{
    // The 480 page rows take 960 of the 1024 window rows, which leaves 32 above the page. Page row
    // 148 therefore starts at window row 32 + 2 * 148 = 328.
    vdUICoords::SetWindowSize(1280, 1024);
    vdUICoords::Refresh();
    BeginPage(1);
    PwsWidget* slot = pws_add_widget(PWS_BUTTON, 1, 160, 148, 336, 40, 1, 1);
    slot->framed = 1;
    EndPage();
    pws_show_page(0, 1);
    // The pointer is a global that outlives the test, so its place is kept here and put back at
    // the end.
    const float keep[2] = {ui_pointer[0], ui_pointer[1]};
    // At 1024 / 480 window rows a layout unit, 153.8 lies in window row 328 and 154.6 in row 329,
    // the two rows of the border.
    for (float y : {153.8f, 154.6f})
    {
        SCOPED_TRACE(y);
        ui_pointer[0] = 300.f;
        ui_pointer[1] = y;
        // Moving to the far corner first takes the pointer off the slot, so the second round
        // cannot pass on the hover left by the first.
        Move(639, 479);
        // The event carries whole units only, 153 for 153.8. The fraction that decides the hit has
        // to come from ui_pointer, which is why it is set before the move.
        Move(300, (int)y);
        EXPECT_EQ(pws_hover, slot);
    }
    // A row above the border is not the slot's.
    ui_pointer[1] = 153.5f;
    // 153.5 falls in window row 327, one above the border. The event's row is 153, the same as for
    // 153.8, which did hit.
    Move(300, 153);
    EXPECT_EQ(pws_hover, nullptr);
    ui_pointer[0] = keep[0];
    ui_pointer[1] = keep[1];
    vdUICoords::ResetTables();
}

TEST_F(PwsWidgets, EscapeReachesThePagesAsNoWidget)
{
    BeginPage(1);
    pws_add_widget(PWS_BUTTON, 4, 100, 100, 100, 20, 1, 1);
    EndPage();
    pws_show_page(0, 1);
    // Escape is reported as an activation with page and widget -1 and as a key. The 'x' after it
    // is recorded as a key only.
    Key(ZUL_KEY_ESCAPE);
    Key('x', 'x');
    UiEvent pad{};
    pad.type = 16;
    pad.key.code = 1; // B acts as Escape
    pad.key.down = 1;
    // The handler returns false although it acted on the button: the recorded activation and key
    // show that it did.
    EXPECT_FALSE(pws_pad_handler(&pad, pws_menu_region, nullptr));
    EXPECT_EQ(g_activations, (std::vector<Activation>{{0, -1, -1}, {0, -1, -1}}));
    EXPECT_EQ(pwstest::g_keys, (std::vector<int>{ZUL_KEY_ESCAPE, 'x', ZUL_KEY_ESCAPE}));
}

TEST_F(PwsWidgets, KeyCaptureBindsAndUnbindsWithModifierRanges)
{
    // Old bindings would make the IsBound checks below mean nothing, so the test starts and ends
    // with none.
    zulActions::UnbindAll();
    BeginPage(1);
    PwsWidget* bind = pws_add_widget(PWS_KEYBIND, 9, 100, 100, 100, 14, 1, 1);
    // The widget's name is the command that a captured key is bound to.
    pws_set_name(bind, "+pws_test_use");
    EndPage();
    pws_show_page(0, 1);
    pws_set_focus(bind);
    Key(ZUL_KEY_ENTER);
    ASSERT_TRUE(pws_capture);

    zulInputEvent ctrl;
    ctrl.type = ZUL_INPUT_KEY_DOWN;
    ctrl.data0 = ctrl.data1 = ZUL_KEY_LCTRL;
    // A modifier going down may be the start of a combination, so the capture stays armed and
    // waits for what follows.
    EXPECT_FALSE(pws_capture_binding(ctrl, ZUL_MOD_LCTRL)) << "the modifier press itself is not taken";
    zulInputEvent q;
    q.type = ZUL_INPUT_KEY_DOWN;
    q.data0 = q.data1 = 'q';
    // The second argument holds the modifiers in force. With Ctrl down, 'q' is stored as
    // ZUL_KEYCODE_CTRL + 'q', and the capture ends.
    EXPECT_TRUE(pws_capture_binding(q, ZUL_MOD_LCTRL));
    EXPECT_FALSE(pws_capture);
    EXPECT_TRUE(zulActions::IsBound(ZUL_KEYCODE_CTRL + 'q', "+pws_test_use", 0));

    // One capture takes one binding, so it has to be armed again before each further one.
    pws_activate(0, bind);
    // Left and right Ctrl lead to the same key code. The press with the right one therefore finds
    // the binding made with the left one and removes it.
    EXPECT_TRUE(pws_capture_binding(q, ZUL_MOD_RCTRL));
    EXPECT_FALSE(zulActions::IsBound(ZUL_KEYCODE_CTRL + 'q', "+pws_test_use", 0)) << "the same again unbinds";

    pws_activate(0, bind);
    zulInputEvent shift;
    shift.type = ZUL_INPUT_KEY_DOWN;
    shift.data0 = shift.data1 = ZUL_KEY_RSHIFT;
    EXPECT_FALSE(pws_capture_binding(shift, ZUL_MOD_RSHIFT));
    shift.type = ZUL_INPUT_KEY_UP;
    // A modifier released with no other key in between is bound as a plain key, without a
    // modifier's offset. The mask is 0 by now because the key is already up.
    EXPECT_TRUE(pws_capture_binding(shift, 0));
    EXPECT_TRUE(zulActions::IsBound(ZUL_KEY_RSHIFT, "+pws_test_use", 0));

    pws_activate(0, bind);
    zulInputEvent mouse;
    mouse.type = ZUL_INPUT_MOUSE_DOWN;
    mouse.data0 = ZUL_MOUSE_RIGHT;
    EXPECT_TRUE(pws_capture_binding(mouse, 0));
    // Mouse buttons share the key code space with the keys, offset by ZUL_KEYCODE_MOUSE.
    EXPECT_TRUE(zulActions::IsBound(ZUL_KEYCODE_MOUSE + ZUL_MOUSE_RIGHT, "+pws_test_use", 0));

    // The widget still has the focus and no capture is armed, so Delete acts on the widget itself.
    // It removes both bindings left on the command, not just the newest.
    Key(ZUL_KEY_DELETE);
    EXPECT_FALSE(zulActions::IsBound(ZUL_KEY_RSHIFT, "+pws_test_use", 0));
    EXPECT_FALSE(zulActions::IsBound(ZUL_KEYCODE_MOUSE + ZUL_MOUSE_RIGHT, "+pws_test_use", 0));
    zulActions::UnbindAll();
}

TEST_F(PwsWidgets, PanesScrollOnlyWhenTheirContentOverflows)
{
    BeginPage(1);
    pws_add_scroll_pane(5, 100, 60);
    // New widgets go into pws_current, so the pane is made current by hand and the page is kept on
    // the stack. Each push needs its pop before EndPage, which has to find the page current again.
    pws_container_stack.Push(pws_current);
    pws_current = &pws_containers[5];
    pws_add_widget(PWS_BUTTON, 50, 0, 0, 100, 14, 1, 1);
    pws_add_widget(PWS_BUTTON, 51, 0, 40, 100, 14, 1, 1);
    pws_current = pws_container_stack.Top();
    pws_container_stack.Pop();
    EndPage();
    pws_show_page(0, 1);
    Move(130, 110);
    // The lower button ends at 40 + 14 = 54, inside the pane's height of 60.
    Button(ZUL_MOUSE_WHEEL_DOWN, true);
    EXPECT_EQ(pws_containers[5].scroll, 0) << "content that fits does not scroll";

    pws_container_stack.Push(pws_current);
    pws_current = &pws_containers[5];
    PwsWidget* low = pws_add_widget(PWS_BUTTON, 52, 0, 100, 100, 14, 1, 1);
    pws_current = pws_container_stack.Top();
    pws_container_stack.Pop();
    // 100 + 14 = 114: the content grows as soon as the widget is added, without showing the page
    // again. The pane can now scroll by 114 - 60 = 54.
    EXPECT_EQ(pws_containers[5].content_height, 114);
    Button(ZUL_MOUSE_WHEEL_DOWN, true);
    EXPECT_EQ(pws_containers[5].scroll, 19);
    // A notch moves 19 units: 19, 38, then 57 cut to 54, where the last notch changes nothing.
    Button(ZUL_MOUSE_WHEEL_DOWN, true);
    Button(ZUL_MOUSE_WHEEL_DOWN, true);
    Button(ZUL_MOUSE_WHEEL_DOWN, true);
    EXPECT_EQ(pws_containers[5].scroll, 54) << "stops at the content's end";
    Click(130, 90); // the up button above the pane
    // The button goes back by the same 19 units: 54 - 19 = 35.
    EXPECT_EQ(pws_containers[5].scroll, 35);

    pws_containers[5].scroll = 0;
    pws_set_focus(nullptr);
    // Button 51 ends at 54 and is in view at scroll 0, so the scrolling seen below comes from the
    // step to the next widget.
    pws_set_focus(pws_find_widget(pws_root, 51));
    Key(ZUL_KEY_DOWN);
    EXPECT_EQ(pws_focus, low);
    // The widget's lower edge is at 114, and 54 is the smallest scroll that brings it up to the
    // pane's edge at 60.
    EXPECT_EQ(pws_containers[5].scroll, 54) << "focus scrolls the pane to the widget";
}

// A text field that takes the keyboard closes an open console once and keeps
// its toggle key dead until the last holder lets go.
TEST_F(PwsWidgets, TextFieldsHoldTheConsoleClosed)
{
    BeginPage(1);
    PwsTextField* a = (PwsTextField*)pws_add_widget(PWS_TEXTFIELD, 3, 0, 0, 200, 14, 1, 1);
    EndPage();
    pws_show_page(0, 1);
    m_console->m_state = zulConsole::STATE_OPEN;
    pws_set_focus(a);
    EXPECT_EQ(m_console->m_state, zulConsole::STATE_CLOSED);
    // The lock is a count of holders. The field adds one on taking the focus and gives it back on
    // losing it.
    EXPECT_EQ(pwstest::TextInputHolders(), 1);
    pws_set_focus(nullptr);
    EXPECT_EQ(pwstest::TextInputHolders(), 0);
    // Another holder already holds the lock: the field leaves the console's
    // state alone and lets go of its own hold only.
    m_console->m_textEntryLock = 1;
    m_console->m_state = zulConsole::STATE_OPEN;
    pws_set_focus(a);
    // The count went from 1 to 2. Only the first holder closes the console.
    EXPECT_EQ(m_console->m_state, zulConsole::STATE_OPEN);
    EXPECT_EQ(pwstest::TextInputHolders(), 2);
    pws_set_focus(nullptr);
    EXPECT_EQ(pwstest::TextInputHolders(), 1);
    // A release the lock does not hold never takes it below zero.
    pws_set_focus(a);
    // Empties the lock while the field still believes it holds it, so the field's own release
    // finds nothing to take back.
    m_console->m_textEntryLock = 0;
    pws_set_focus(nullptr);
    EXPECT_EQ(pwstest::TextInputHolders(), 0);
}

TEST_F(PwsWidgets, DestroyingTheTreeDropsFocusAndTextInput)
{
    BeginPage(1);
    PwsTextField* f = (PwsTextField*)pws_add_widget(PWS_TEXTFIELD, 3, 0, 0, 200, 14, 1, 1);
    EndPage();
    pws_show_page(0, 1);
    pws_set_focus(f);
    EXPECT_EQ(pwstest::TextInputHolders(), 1);
    EXPECT_TRUE(pws_text_input_active);
    pws_destroy_container(pws_root);
    // These globals point into the tree, so after it is destroyed they must be null; f must not be
    // used from here on either. Losing the widget this way has to release the console lock just as
    // an ordinary change of focus does.
    EXPECT_EQ(pws_focus, nullptr);
    EXPECT_EQ(pws_last_widget, nullptr);
    EXPECT_EQ(pwstest::TextInputHolders(), 0);
    EXPECT_FALSE(pws_text_input_active);
}

TEST_F(PwsWidgets, DrawsOnlyWhenDirtyAndShowsThePicture)
{
    BeginPage(1);
    // A widget takes the current style when it is added, so the colours are set before the first
    // one.
    pws_style_normal = 5;
    pws_style_focus = 7;
    PwsCheckBox* box = (PwsCheckBox*)pws_add_widget(PWS_CHECKBOX, 1, 2, 2, 12, 12, 1, 1);
    box->checked = 1;
    PwsLabel* label = (PwsLabel*)pws_add_widget(PWS_LABEL, 2, 20, 2, 30, 12, 0, 0);
    pws_set_text(label, 0, "AB");
    EndPage();
    pws_show_page(0, 1);
    EXPECT_TRUE(pws_draw_frame());
    // Drawing clears the dirty state, and the return value tells whether a frame was drawn at all.
    EXPECT_FALSE(pws_draw_frame()) << "nothing changed";
    // One character stands for one canvas unit. The box covers columns 2 to 13 from row 2, its
    // outline in colour 5, and "AB" fills columns 20 to 31 as two solid 6-unit glyphs.
    std::string want = "................................\n"
                       "................................\n"
                       "..555555555555......555555555555\n"
                       "..5##########5......555555555555\n"
                       "..5##########5......555555555555\n";
    EXPECT_EQ(Picture(0, 0, 32, 5), want);
    Move(5, 5); // hover gives the check box the focus: outline in colour 7
    EXPECT_TRUE(pws_draw_frame());
    EXPECT_EQ(Picture(0, 2, 16, 4), "..777777777777..\n..7##########7..\n");
}

// The scaled font follows the interface's scale setting: here a mode twice
// as wide as the classic units and as high.
TEST_F(PwsWidgets, TheScaledFontFollowsTheTextScale)
{
    // The scale settings are globals, so the test keeps the three it changes.
    const u8 kept_mode = ui_scale_target_mode;
    const fix kept_x = ui_scale_factors[UI_SCALE_X][0][3], kept_y = ui_scale_factors[UI_SCALE_Y][0][3];
    ui_scale_target_mode = 3;
    // The factors are 16.16 fixed point: 0x20000 is 2.0 and 0x10000 is 1.0.
    ui_scale_factors[UI_SCALE_X][0][3] = 0x20000;
    ui_scale_factors[UI_SCALE_Y][0][3] = 0x10000;
    BeginPage(1);
    pws_style_normal = 5;
    // Font 2 is the scaled one and font 1 the plain one. Each label keeps the font that was
    // current when it was added, so both can stand on one page.
    pws_style_font = 2;
    PwsLabel* scaled = (PwsLabel*)pws_add_widget(PWS_LABEL, 1, 0, 0, 100, 12, 0, 0);
    pws_set_text(scaled, 0, "A");
    pws_style_font = 1;
    PwsLabel* plain = (PwsLabel*)pws_add_widget(PWS_LABEL, 2, 0, 20, 100, 12, 0, 0);
    pws_set_text(plain, 0, "A");
    EndPage();
    pws_show_page(0, 1);
    pws_draw_frame();
    // The settings go back only after the frame is drawn; the checks below read what is already on
    // the canvas.
    ui_scale_target_mode = kept_mode;
    ui_scale_factors[UI_SCALE_X][0][3] = kept_x;
    ui_scale_factors[UI_SCALE_Y][0][3] = kept_y;
    EXPECT_EQ(Picture(0, 0, 14, 1), "555555555555..\n") << "6 units wide, twice";
    EXPECT_EQ(Picture(0, 20, 14, 21), "555555........\n");
}

// The canvas is the slice set's bitmap 1 (whose flips re-point it at the
// buffer of the frame being recorded), marked dirty for upload when drawn.
TEST_F(PwsWidgets, TheCanvasIsSliceBitmapOne)
{
    vdSoftTexture& slice = vd::cSlices->Bitmap(1);
    // Stops the test here, since two null pointers would pass the comparison below.
    ASSERT_NE(slice.buffers[0], nullptr);
    // The canvas draws straight into the slice's own buffer, with no copy between them.
    EXPECT_EQ(pws_canvas.bm.bits, slice.buffers[0]);
    EXPECT_EQ(slice.canvas, &pws_canvas);
    // Cleared first, so that a 1 afterwards can only come from drawing.
    slice.dirty = 0;
    BeginPage(1);
    pws_add_widget(PWS_LABEL, 1, 0, 0, 10, 10, 0, 0);
    EndPage();
    pws_show_page(0, 1);
    EXPECT_TRUE(pws_draw_frame());
    EXPECT_EQ(slice.dirty, 1);
}

namespace
{
// Stands in for the platform's input and counts the calls that start and stop text input.
class TextInputRecorder : public zulPlatformInput
{
public:
    bool HasTextEvents() override { return true; }
    i32 GetModifierMask() override { return 0; }
    bool IsCapsLockOn() override { return false; }
    void StartTextInput() override { ++started; }
    void StopTextInput() override { ++stopped; }
    int started = 0;
    int stopped = 0;
};
} // namespace

// Leaving a text field stops the platform's text input on the main thread,
// later than the game thread asks: a console opened in between keeps it.
TEST_F(PwsWidgets, ALateTextInputStopLeavesAnOpenConsoleItsInput)
{
    TextInputRecorder input;
    zulPlatformInput* old = zulPlatform::cInput;
    // The platform now points at a local object, so the old pointer has to be put back before the
    // test returns.
    zulPlatform::cInput = &input;
    BeginPage(1);
    PwsTextField* f = (PwsTextField*)pws_add_widget(PWS_TEXTFIELD, 3, 0, 0, 200, 14, 1, 1);
    EndPage();
    pws_show_page(0, 1);
    for (const bool console_open : {false, true})
    {
        pws_set_focus(f);
        // Set after the focus, because a field taking the keyboard closes an open console. Set
        // earlier, the second round would run with it closed.
        zul::cConsole->m_state = console_open ? zulConsole::STATE_OPEN : zulConsole::STATE_CLOSED;
        // The count starts afresh each round, so it covers only the stop asked for by dropping the
        // focus.
        input.stopped = 0;
        pws_set_focus(nullptr);
        EXPECT_EQ(input.stopped, console_open ? 0 : 1) << "console open " << console_open;
    }
    zul::cConsole->m_state = zulConsole::STATE_CLOSED;
    zulPlatform::cInput = old;
}
