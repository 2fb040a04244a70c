// The options pages: slider ends against the cvar's range, the display-mode
// list, the renderer choice, tabs, binding groups and an empty MIDI list.
#include "pwsTestSupport.h"

#include "source/enhanced/menu/menuPages.h"
#include "source/host/vdGameHooks.h"
#include "source/libraries/res/res.h"
#include "tests/support/recordingApp.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/framework/actions.h"
#include "zulEngine/source/platform/input.h"
#include "zulEngine/source/platform/video.h"
#include "source/tarvo/core/gameState.h"

namespace
{
// Drives the options pages as a player would, by menu_on_activate with a container and a widget id
// or by keys sent to the focused widget, then reads back page numbers, widget state and cvars. The
// fixture builds the pages afresh and opens the options page before each test, with an application
// object that supplies the display modes and records config files. Tests that change the mode list
// collect it again and rebuild the pages, because the mode buttons are made during the build.
zulCvar test_family("r_rhirenderfamily", "vulkan", "", CVF_STRING);

class ModesApp : public zultest::RecordingApp
{
public:
    void GetDisplayModes(zulDisplayModeList& list) override
    {
        zulDisplayMode a, b;
        a.width = 800, a.height = 600, a.refreshRate = 60;
        b.width = 1024, b.height = 768, b.refreshRate = 60;
        list.Add(a);
        // The unknown rate is listed before the known one, so the list reads 800x600 at 60,
        // 1024x768 at 0, 1024x768 at 60. Code that merges the last two has to take the rate from
        // the later entry.
        if (untold_rate)
        {
            zulDisplayMode untold = b;
            untold.refreshRate = 0;
            list.Add(untold);
        }
        list.Add(b);
    }
    bool untold_rate = false;
    // Only notes the name and reports success; no command of the file runs, so a test sees just
    // what the menu itself changed.
    bool ExecConfigFile(const char* name, int, const zulCmdAllowList*) override
    {
        executed.push_back(name);
        return true;
    }
    std::vector<std::string> executed;
};

class MenuOptions : public pwstest::PwsTest
{
protected:
    void SetUp() override
    {
        PwsTest::SetUp();
        pws_shutdown();
        menu_reset();
        menu_build_pages();
        // Step 0 makes menu_loop_enter go to the title page instead of the intro movies or the
        // splash, so it has to be set before that call.
        menu_state.startup_step = 0;
        menu_loop_enter();
        menu_show_page(MENU_OPTIONS);
    }
    void TearDown() override
    {
        menu_loop_exit();
        menu_reset();
        PwsTest::TearDown();
    }
    // Gives null when the container has no widget of that id, which one test uses to prove that a
    // button is absent.
    PwsWidget* In(int container, int id) { return pws_find_widget(&pws_containers[container], id); }
    zultest::ScopedAppOf<ModesApp> m_app;
};

// Walks the container's circular list, whose head is the container's own node: the loop ends on
// returning to it and never reads its owner. The name is tested for null before a std::string is
// made from it. The first match wins, and null means no such slider.
PwsWidget* slider_for(PwsContainer* c, const char* name)
{
    for (PwsNode* n = c->widgets.next; n != &c->widgets; n = n->next)
        if (n->owner->kind == PWS_SLIDER && n->owner->name && std::string(n->owner->name) == name)
            return n->owner;
    return nullptr;
}
} // namespace

TEST_F(MenuOptions, TabsShowTheirSubPages)
{
    EXPECT_EQ(pws_current_page(MENU_OPTIONS), 19);
    EXPECT_EQ(In(MENU_OPTIONS, 1)->selected, 1);
    menu_on_activate(0, MENU_OPTIONS, 3);
    EXPECT_EQ(pws_current_page(MENU_OPTIONS), 21);
    EXPECT_EQ(In(MENU_OPTIONS, 1)->selected, 0);
    EXPECT_EQ(In(MENU_OPTIONS, 3)->selected, 1);
    Key(ZUL_KEY_ESCAPE);
    EXPECT_EQ(menu_current_page(), MENU_TITLE);
}

TEST_F(MenuOptions, GammaStopsAtTheTopOfItsRange)
{
    // A single step from 95 must land on 99, the end of the range, and a second step must leave it
    // there.
    Cvar_Set("gamma", "95");
    menu_on_activate(0, MENU_OPTIONS, 2);
    PwsWidget* gamma = slider_for(&pws_containers[23], "gamma");
    ASSERT_NE(gamma, nullptr);
    pws_set_focus(gamma);
    Key(ZUL_KEY_RIGHT);
    EXPECT_EQ(Cvar_Find("gamma")->GetInt(), 99);
    Key(ZUL_KEY_RIGHT);
    EXPECT_EQ(Cvar_Find("gamma")->GetInt(), 99);
}

TEST_F(MenuOptions, DisplayModesAndTheRendererChoice)
{
    // The window's mode cvars belong to the platform's video code.
    ASSERT_NE(Cvar_Find("v_width"), nullptr);
    // These three match the second mode of the list, so the collected selection should be index 1.
    Cvar_Set("v_width", "1024");
    Cvar_Set("v_height", "768");
    Cvar_Set("v_refresh", "60");
    menu_collect_display_modes();
    pws_shutdown();
    menu_reset();
    menu_build_pages();
    menu_loop_enter();
    menu_show_page(MENU_OPTIONS);
    menu_on_activate(0, MENU_OPTIONS, 2);
    menu_on_activate(0, MENU_OPTIONS, 10); // page 23's button opens page 24
    ASSERT_EQ(pws_current_page(20), 24);
    EXPECT_EQ(menu_selected_mode, 1) << "the mode of the window is marked";
    // Mode i has button 20 + i in container 39, so index 1 is button 21.
    EXPECT_EQ(In(39, 21)->selected, 1);
    EXPECT_STREQ(((PwsLabel*)In(39, 20))->text, "800x600 (60)");
    menu_on_activate(0, 39, 20);
    EXPECT_EQ(Cvar_Find("v_width")->GetInt(), 800);
    EXPECT_EQ(Cvar_Find("v_height")->GetInt(), 600);
    EXPECT_EQ(Cvar_Find("v_refresh")->GetInt(), 60);
    EXPECT_EQ(In(39, 20)->selected, 1);
    EXPECT_EQ(In(39, 21)->selected, 0);
    EXPECT_EQ(((PwsLabel*)In(24, 12))->text_ref, RES_REF(2150, 135)) << "the hint";

    ((PwsLabel*)In(24, 12))->text_ref = 0;
    // The hint was cleared just above, so finding it again below proves that the renderer choice
    // sets it too and that it is not left over from the mode click. Starting at vulkan, one step
    // right must give opengl.
    test_family.Set("vulkan");
    PwsChoice* family = (PwsChoice*)In(24, 10);
    pws_set_focus(family);
    Key(ZUL_KEY_RIGHT);
    EXPECT_STREQ(test_family.GetString(), "opengl");
    EXPECT_EQ(((PwsLabel*)In(24, 12))->text_ref, RES_REF(2150, 135));
    menu_on_activate(0, 24, 11);
    EXPECT_EQ(pws_current_page(20), 23);
}

TEST_F(MenuOptions, AModeOfAnUntoldRateIsListedOnceUnderItsKnownRate)
{
    m_app.app.untold_rate = true;
    Cvar_Set("v_width", "1024");
    Cvar_Set("v_height", "768");
    // A window rate of 0 must still match the merged entry, which carries 60.
    Cvar_Set("v_refresh", "0");
    menu_collect_display_modes();
    pws_shutdown();
    menu_reset();
    menu_build_pages();
    EXPECT_STREQ(((PwsLabel*)In(39, 21))->text, "1024x768 (60)");
    // Three modes were supplied but only buttons 20 and 21 may exist.
    EXPECT_EQ(In(39, 22), nullptr) << "no second button for the same screen mode";
    EXPECT_EQ(menu_selected_mode, 1) << "the window's mode is marked";
    Cvar_Set("v_refresh", "60");
}

TEST_F(MenuOptions, BindingGroupsAndTheEmptyMidiList)
{
    menu_on_activate(0, MENU_OPTIONS, 10); // page 25's button opens the bindings
    EXPECT_EQ(pws_current_page(19), 26);
    // Pages nest here: container 19 shows page 26, which in turn shows a binding group of its own,
    // at first 29.
    EXPECT_EQ(pws_current_page(26), 29);
    menu_on_activate(0, 26, 23);
    EXPECT_EQ(pws_current_page(26), 32);
    EXPECT_EQ(In(26, 20)->selected, 0);
    EXPECT_EQ(In(26, 23)->selected, 1);
    // Page 32 is the one showing, so this also checks that the widgets of a group exist while it
    // is hidden.
    PwsWidget* fire = pws_find_widget(&pws_containers[31], 0);
    ASSERT_NE(fire, nullptr);
    menu_on_activate(0, 26, 12);
    EXPECT_EQ(pws_current_page(19), 25);

    // No MIDI output device: the choice holds one entry that names none, and
    // stepping it changes nothing.
    menu_on_activate(0, MENU_OPTIONS, 3);
    PwsChoice* midi = nullptr;
    for (PwsNode* n = pws_containers[21].widgets.next; n != &pws_containers[21].widgets; n = n->next)
        if (n->owner->kind == PWS_CHOICE)
        {
            midi = (PwsChoice*)n->owner;
            break;
        }
    ASSERT_NE(midi, nullptr);
    EXPECT_EQ(midi->count, 1);
    pws_set_focus(midi);
    Key(ZUL_KEY_RIGHT);
    EXPECT_EQ(midi->count, 1);
    EXPECT_TRUE(pws_draw_frame());
}

TEST_F(MenuOptions, TheClassicLayoutEndsTheWishForMouseLookTheEnhancedOneKeepsIt)
{
    freelook_toggle = true;
    menu_on_activate(0, MENU_OPTIONS, 10);
    // The enhanced layout goes first: after the classic one the flag would already be false, and
    // keeping it could not be told from clearing it.
    menu_on_activate(0, 26, 11);
    EXPECT_TRUE(freelook_toggle);
    menu_on_activate(0, 26, 10);
    EXPECT_FALSE(freelook_toggle);
    const std::vector<std::string> files = {"enhanced.cfg", "classic.cfg"};
    EXPECT_EQ(m_app.app.executed, files);
}

TEST_F(MenuOptions, BindingAKeyThatDrivesAnotherCommandNamesThatCommand)
{
    // Start with no bindings, so that Enter drives only "fire" and Space drives nothing.
    zulActions::UnbindAll();
    zulActions::Bind(ZUL_KEY_ENTER, "fire", 0);
    menu_on_activate(0, MENU_OPTIONS, 10); // the bindings, group 0
    PwsLabel* hint = nullptr;
    // The hint is found by its top edge, y 382, so moving that label in the layout means changing
    // this number as well.
    for (PwsNode* n = pws_containers[26].widgets.next; n != &pws_containers[26].widgets; n = n->next)
        if (n->owner->kind == PWS_LABEL && n->owner->rect.y0 == 382)
            hint = (PwsLabel*)n->owner;
    ASSERT_NE(hint, nullptr);
    PwsWidget* jump = nullptr;
    for (PwsNode* n = pws_containers[40].widgets.next; n != &pws_containers[40].widgets; n = n->next)
        if (n->owner->kind == PWS_KEYBIND && std::string(n->owner->name) == "jump")
            jump = n->owner;
    ASSERT_NE(jump, nullptr);

    // Presses one key on the "jump" row and returns the hint that results. The row has to be
    // activated before the key is offered to pws_capture_binding, which must report it as taken,
    // and the hint is read only after another draw.
    auto bind = [&](int code)
    {
        pws_set_focus(jump);
        pws_activate(0, jump); // a click on the row listens
        menu_loop_draw();
        zulInputEvent key;
        key.type = ZUL_INPUT_KEY_DOWN;
        key.data0 = key.data1 = code;
        EXPECT_TRUE(pws_capture_binding(key, 0));
        menu_loop_draw();
        return std::string(pws_ref_text(hint->text_ref, hint->text));
    };
    EXPECT_EQ(bind(ZUL_KEY_ENTER), "enter is also bound to S155");
    EXPECT_TRUE(zulActions::IsBound(ZUL_KEY_ENTER, "jump", 0)) << "bound all the same";
    // Enter still drives "fire" at this point, yet no warning may remain, since "jump" has given
    // the key up.
    EXPECT_EQ(bind(ZUL_KEY_ENTER), "S134") << "the same key again removes it; the hint returns";
    EXPECT_FALSE(zulActions::IsBound(ZUL_KEY_ENTER, "jump", 0));
    EXPECT_EQ(bind(' '), "S134") << "a key of no other command";
    // The last call left Space on "jump"; bindings are global, so they are cleared for the tests
    // that follow.
    zulActions::UnbindAll();
}
