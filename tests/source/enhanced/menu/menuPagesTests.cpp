// The page framework: the start-up sequence with and without intro movies,
// splash clicks, Escape per page, the GPU-ready gate and the quit request.
#include "pwsTestSupport.h"

#include "source/enhanced/menu/menuPages.h"
#include "source/enhanced/menu/pws.h"
#include "source/libraries/ui/event.h"
#include "source/host/vdGameHooks.h"
#include "tests/source/enhanced/presentSteps_double.h"
#include "source/libraries/res/res.h"
#include "source/enhanced/vdMission.h"
#include "source/enhanced/vdResTable.h"
#include "source/tarvo/core/gameState.h"
#include "tests/support/childProcess.h"
#include "tests/support/recordingApp.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/platform/input.h"
#include "source/tarvo/gamesys/cursorSlice.h"
#include "source/tarvo/gamesys/cutscene/cutscene.h"
#include "source/tarvo/gamesys/hotkeys.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/gamesys/gameThreadQueue.h"
#include "source/tarvo/sound/mlimbs.h"
#include "source/tarvo/utils/uiMisc.h"

namespace
{
std::vector<int> g_cutscenes;
u32 g_background;

void show_background(i32, u32 ref, bool)
{
    g_background = ref;
}
i32 current_loop()
{
    return 1;
}

class MenuPages : public pwstest::PwsTest
{
protected:
    void SetUp() override
    {
        PwsTest::SetUp();
        pws_shutdown();
        game_tick_counter = 1000;
        g_cutscenes.clear();
        loop_requested = 0;
        game_request_flags = 0;
        g_background = 0;
        presenttest::PresentSteps().showResourceBitmap = &show_background;
        m_keptGame = vd::Installed<vdClassicGame>();
        vd::Install(&m_game);
        menu_reset();
        menu_build_pages();
    }
    void TearDown() override
    {
        game_tick_counter = 0;
        presenttest::PresentSteps().showResourceBitmap = nullptr;
        vd::Install(m_keptGame);
        cutscene = m_kept_cutscene;
        loop_return_mode = m_kept_return_mode;
        menu_reset();
        PwsTest::TearDown();
    }
    struct Game : vdClassicGameNone
    {
        i32 ClassicCurrentLoop() override { return current_loop(); }
    } m_game;
    vdClassicGame* m_keptGame = nullptr;
    const CutsceneState m_kept_cutscene = cutscene;
    const i16 m_kept_return_mode = loop_return_mode;
    // One pass of the mode loop: enter (when asked), then tick and draw.
    void Frame()
    {
        menu_loop_tick();
        menu_loop_draw();
        // The mode loop takes a cutscene the menu asked for at its next pass.
        if ((game_request_flags & LOOP_CHANGE_PENDING) && loop_requested == LOOP_CUTSCENE)
        {
            g_cutscenes.push_back(cutscene.number);
            game_request_flags &= ~LOOP_CHANGE_PENDING;
            loop_requested = 0;
        }
    }
    // A cutscene started by the menu leaves the loop and comes back.
    void CutsceneReturns()
    {
        menu_loop_exit();
        menu_loop_enter();
    }
    // Runs the splash until it leaves page 11; the backgrounds it showed.
    std::vector<u32> RunSplash()
    {
        std::vector<u32> shown;
        for (int i = 0; i < 5000 && menu_current_page() == MENU_SPLASH; ++i)
        {
            Frame();
            if ((g_background >> 16) == 1850 && (shown.empty() || shown.back() != g_background))
                shown.push_back(g_background);
            game_tick_counter += 10;
        }
        return shown;
    }
};
} // namespace

// Entering the menu hands the player interface the busy cursor it built.
TEST_F(MenuPages, EnteringHandsTheBusyCursorToTheInterface)
{
    const UiCursorRecord kept_busy = busy_cursor;
    busy_cursor = {};
    GfxBitmap art = {};
    art.w = 12;
    art.h = 7;
    UiCursor busy = {nullptr, &art, 0x00050003};
    UiCursor* const kept = pws_cursors[2];
    pws_cursors[2] = &busy;
    menu_loop_enter();
    pws_cursors[2] = kept;
    const UiCursorRecord given = busy_cursor;
    busy_cursor = kept_busy;
    EXPECT_EQ(given.base.bitmap, &art);
    EXPECT_EQ(given.base.hotspot, 0x00050003u);
    EXPECT_EQ(given.width, 12);
    EXPECT_EQ(given.height, 7);
}

TEST_F(MenuPages, FirstRunWithIntroMoviesAndNoSaves)
{
    Cvar_Set("g_showintromovie", "1");
    menu_loop_enter();
    EXPECT_EQ(menu_current_page(), MENU_TITLE) << "a kind without a page keeps the page shown";
    Frame();
    CutsceneReturns();
    Frame();
    CutsceneReturns();
    Frame();
    EXPECT_EQ(g_cutscenes, (std::vector<int>{64, 65, 66}));
    CutsceneReturns();
    ASSERT_EQ(menu_current_page(), MENU_SPLASH);
    std::vector<u32> shown = RunSplash();
    EXPECT_EQ(shown, (std::vector<u32>{RES_REF(1850, 3), RES_REF(1850, 4)}));
    Frame();
    EXPECT_EQ(g_cutscenes, (std::vector<int>{64, 65, 66, 1})) << "the intro follows the splash";
    CutsceneReturns();
    EXPECT_EQ(menu_current_page(), MENU_TITLE);
}

TEST_F(MenuPages, WithoutIntroMoviesOnlyTheSplashFromItsFirstPicture)
{
    Cvar_Set("g_showintromovie", "0");
    m_dir.Write("save/savgam00.dat", "a save"); // a save game exists
    menu_loop_enter();
    ASSERT_EQ(menu_current_page(), MENU_SPLASH);
    std::vector<u32> shown = RunSplash();
    EXPECT_EQ(shown, (std::vector<u32>{RES_REF(1850, 0), RES_REF(1850, 3), RES_REF(1850, 4)}));
    EXPECT_EQ(menu_current_page(), MENU_TITLE);
    Frame();
    EXPECT_TRUE(g_cutscenes.empty());
    Cvar_Set("g_showintromovie", "1");
}

TEST_F(MenuPages, SplashClicksJumpToTheNextPictureOrTheEnd)
{
    Cvar_Set("g_showintromovie", "0");
    m_dir.Write("save/savgam00.dat", "a save"); // a save game exists
    menu_loop_enter();
    game_tick_counter += 150; // into the first picture's hold
    Frame();
    EXPECT_EQ(menu_state.splash_step, 2);
    Click(300, 200);
    EXPECT_EQ(menu_state.splash_step, 4) << "to the next picture's fade-in";
    EXPECT_EQ(menu_state.step_start, (i32)game_tick_counter);
    pwstest::g_now += 1000;
    Click(300, 200);
    EXPECT_EQ(menu_state.splash_step, 7);
    pwstest::g_now += 1000; // not a double click
    game_tick_counter += 150;
    Frame();
    EXPECT_EQ(menu_state.splash_step, 8);
    Click(300, 200); // on the last picture: the end
    EXPECT_EQ(menu_current_page(), MENU_TITLE);
    Cvar_Set("g_showintromovie", "1");
}

TEST_F(MenuPages, EscapePerPageAndTheGpuGate)
{
    menu_state.startup_step = 0;
    menu_loop_enter();
    ASSERT_EQ(menu_current_page(), MENU_TITLE);
    Key(ZUL_KEY_ESCAPE);
    EXPECT_EQ(menu_current_page(), MENU_TITLE) << "Escape on the title menu does nothing";

    // No mission uploaded its GPU resources: New Game and Credits refuse.
    menu_on_activate(0, MENU_TITLE, 2);
    EXPECT_EQ(menu_current_page(), MENU_TITLE);
    menu_on_activate(0, MENU_TITLE, 5);
    EXPECT_EQ(menu_current_page(), MENU_TITLE);
    menu_on_activate(0, MENU_TITLE, 4);
    EXPECT_EQ(menu_current_page(), MENU_OPTIONS);
    Key(ZUL_KEY_ESCAPE);
    EXPECT_EQ(menu_current_page(), MENU_TITLE);

    menu_show_page(MENU_INGAME);
    EXPECT_EQ(menu_state.base_page, MENU_INGAME);
    menu_on_activate(0, MENU_INGAME, 2);
    EXPECT_EQ(menu_current_page(), MENU_OPTIONS);
    Key(ZUL_KEY_ESCAPE);
    EXPECT_EQ(menu_current_page(), MENU_INGAME) << "back to the base page";
    Key(ZUL_KEY_ESCAPE);
    EXPECT_EQ(loop_requested, 1) << "Escape in game returns to the loop it came from";
    EXPECT_TRUE(game_request_flags & LOOP_CHANGE_PENDING);
    menu_loop_exit();
    EXPECT_FALSE(menu_state.menu_active);
}

TEST_F(MenuPages, RequestsOpenTheLoadAndSavePagesOnce)
{
    menu_state.startup_step = 0;
    menu_request_load_page();
    EXPECT_EQ(loop_requested, 9);
    EXPECT_TRUE(game_request_flags & LOOP_CHANGE_PENDING);
    menu_loop_enter();
    EXPECT_EQ(menu_current_page(), MENU_LOAD);
    EXPECT_EQ(menu_state.startup_step, 0);
    menu_loop_exit();
    EXPECT_TRUE(menu_request_save_page());
    menu_loop_enter();
    EXPECT_EQ(menu_current_page(), MENU_SAVE);
    menu_loop_exit();
    menu_loop_enter();
    EXPECT_EQ(menu_current_page(), MENU_TITLE);
}

TEST_F(MenuPages, MissionsAndModsTabsAndGoingBack)
{
    menu_state.startup_step = 0;
    menu_loop_enter();
    menu_on_activate(0, MENU_TITLE, 1);
    ASSERT_EQ(menu_current_page(), MENU_MISSIONS);
    EXPECT_EQ(pws_current_page(MENU_MISSIONS), 27);
    menu_on_activate(0, MENU_MISSIONS, 2);
    EXPECT_EQ(pws_current_page(MENU_MISSIONS), 28);
    EXPECT_EQ(pws_find_widget(&pws_containers[MENU_MISSIONS], 2)->selected, 1);
    EXPECT_EQ(pws_find_widget(&pws_containers[MENU_MISSIONS], 1)->selected, 0);
    menu_on_activate(0, MENU_MISSIONS, 10); // no mod selected: nothing moves
    menu_on_activate(0, MENU_MISSIONS, -1);
    EXPECT_EQ(menu_current_page(), MENU_TITLE);
    menu_loop_exit();
}

namespace
{
// The mods page over three mods in the user folder, "alpha" and "gamma"
// enabled: each row follows the load order.
class MenuMods : public MenuPages
{
protected:
    void SetUp() override
    {
        m_keptApp = zulPlatform::cApp;
        m_app.userPath = m_user.Path() + "/";
        zulPlatform::cApp = &m_app;
        m_keptBase = zf_basepath.GetString();
        zf_basepath.Set(m_user.Path().c_str());
        for (const char* name : {"alpha", "beta", "gamma"})
            m_user.Write(std::string("mods/") + name + "/mod.as", "void LoadMod(void) {}\n");
        // Refused: its text nests too deep to build.
        m_user.Write("mods/deep/mod.as", "void LoadMod(void) { int a = " + std::string(1000, '(') + "1" +
                                             std::string(1000, ')') + "; }\n");
        m_user.Write("mods.cfg", kList);
        vd::Mod().Rescan();
        ASSERT_EQ(vd::Mod().GetPackageCount(), 3);
        MenuPages::SetUp();
        menu_state.startup_step = 0;
        menu_loop_enter();
        menu_on_activate(0, MENU_TITLE, 1);
        menu_on_activate(0, MENU_MISSIONS, 2);
    }
    void TearDown() override
    {
        menu_loop_exit();
        MenuPages::TearDown();
        vd::Mod().Scripts().BeginScan();
        zf_basepath.Set(m_keptBase.c_str());
        zulPlatform::cApp = m_keptApp;
    }
    // The rows as "name" or "name*" (enabled), the selected one in brackets.
    std::string Rows()
    {
        std::string rows;
        for (int i = 0; i < 3; ++i)
        {
            const PwsCheckBox* c = (const PwsCheckBox*)pws_find_widget(&pws_containers[38], 20 + i);
            if (!c)
                return "no row " + std::to_string(i);
            std::string row = std::string(c->text ? c->text : "") + (c->checked ? "*" : "");
            rows += (rows.empty() ? "" : " ") + (c->selected ? "[" + row + "]" : row);
        }
        return rows;
    }

    static constexpr const char* kList = "1 alpha\n0 beta\n1 gamma\n";
    zultest::TempDir m_user;
    zultest::RecordingApp m_app;
    zulPlatformApp* m_keptApp = nullptr;
    std::string m_keptBase;
};
} // namespace

TEST_F(MenuMods, MovingTogglingAndGoingBackToTheSnapshot)
{
    EXPECT_EQ(Rows(), "alpha* beta gamma*");
    menu_on_activate(0, MENU_MISSIONS, 20);
    EXPECT_EQ(Rows(), "[alpha*] beta gamma*");
    menu_on_activate(0, MENU_MISSIONS, 10);
    EXPECT_EQ(Rows(), "[alpha*] beta gamma*") << "the first mod goes no higher";
    EXPECT_EQ(menu_selected_mod, 0);
    menu_on_activate(0, MENU_MISSIONS, 11);
    EXPECT_EQ(Rows(), "beta [alpha*] gamma*") << "the selection follows the move";
    menu_on_activate(0, MENU_MISSIONS, 12);
    EXPECT_EQ(Rows(), "beta [alpha] gamma*");
    menu_on_activate(1, MENU_MISSIONS, 20);
    EXPECT_EQ(Rows(), "[beta*] alpha gamma*") << "a double click toggles";
    menu_on_activate(0, MENU_MISSIONS, 22);
    EXPECT_EQ(Rows(), "beta* alpha [gamma*]") << "a single click only selects";

    menu_on_activate(0, MENU_MISSIONS, -1);
    EXPECT_EQ(menu_current_page(), MENU_TITLE);
    vdModLocal& mods = vd::Mod();
    std::string order;
    for (int i = 0; i < 3; ++i)
        order += std::string(mods.GetPackageTitle(mods.GetOrderEntry(i))) +
                 (mods.IsEnabled(mods.GetOrderEntry(i)) ? "* " : " ");
    EXPECT_EQ(order, "alpha* beta gamma* ") << "going back restores the order and flags of the entry";
    EXPECT_EQ(m_user.Read("mods.cfg"), kList) << "nothing written";
    menu_on_activate(0, MENU_TITLE, 1);
    EXPECT_EQ(Rows(), "alpha* beta [gamma*]");
}

// A refused mod is shown after the others with its reason, as a row that
// neither selects nor switches.
TEST_F(MenuMods, RefusedModsAreShownWithTheirReason)
{
    const PwsWidget* row = pws_find_widget(&pws_containers[38], 23);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->kind, PWS_LABEL);
    EXPECT_FALSE(row->pointable);
    EXPECT_FALSE(row->focusable);
    EXPECT_STREQ(((const PwsLabel*)row)->text, "deep: does not build: nested too deep (line 1)");
    menu_on_activate(1, MENU_MISSIONS, 23);
    EXPECT_EQ(Rows(), "alpha* beta gamma*");
    EXPECT_EQ(menu_selected_mod, -1);
}

TEST_F(MenuPages, TitleMenuCanvas)
{
    // Art item k of 620 is a 4 x 4 block of colour 20 + k; the font draws
    // solid 6-unit glyphs. Button 1 at (154, 115): its art (item 6, colour
    // 26) at the corner, its text "S129" from (186, 129) in colour 55 ('#').
    menu_state.startup_step = 0;
    menu_loop_enter();
    Move(639, 479);
    pws_draw_frame();
    EXPECT_EQ(Picture(152, 113, 160, 119), "........\n"
                                           "........\n"
                                           "..####..\n"
                                           "..####..\n"
                                           "..####..\n"
                                           "..####..\n");
    EXPECT_EQ(Picture(184, 128, 212, 131), "............................\n"
                                           "..########################..\n"
                                           "..########################..\n");
    EXPECT_EQ(g_background, RES_REF(0x26C, 0)) << "the page background goes to slice 2";
    menu_loop_exit();
}

TEST_F(MenuPages, MisloadDuringAGameChangesNothing)
{
    zultest::ScopedRecordingApp capture;
    Cmd_ExecuteString("misload");
    EXPECT_NE(capture.app.printed.find("usage: misload <id>"), std::string::npos);
    menu_show_page(MENU_INGAME);
    ASSERT_EQ(menu_state.base_page, MENU_INGAME);
    i32 before = vd::Mission().GetCurrent();
    Cmd_ExecuteString("misload 3");
    // The load runs on the game thread, from its queue.
    run_posted_calls();
    EXPECT_EQ(vd::Mission().GetCurrent(), before);
}

// A language chosen on the options page is applied by the menu's tick, and
// only once a mission's resources are up: the change runs the language
// scripts and reloads the game's texts, which this test has none of, so the
// reload ends the child with the missing strings' critical error.
TEST_F(MenuPages, TheTickAppliesTheChosenLanguageOnceTheMissionIsUp)
{
    const std::string kept = language.GetString();
    language.Set("deutsch");
    menu_loop_tick();
    EXPECT_NE(vd::ResTable().CurrentLanguageName(), "deutsch") << "no mission is up yet";
    // In a child: the mission's upload stays behind with it.
    std::string out;
    const int code = zultest::RunInChild(
        []
        {
            vd::Mission().UploadGpuResources();
            menu_loop_tick();
        },
        &out);
    EXPECT_EQ(code, 3);
    EXPECT_NE(out.find("Could not open string resource"), std::string::npos) << out;
    language.Set(kept.c_str());
}

TEST_F(MenuPages, KeysStepTheTitleButtonsBothWays)
{
    // A title page shown from the in-game menu with the pointer over no
    // button: Down takes the first button, Up from there wraps to Quit, the
    // last; and back again.
    menu_state.startup_step = 0;
    menu_loop_enter();
    Move(5, 5);
    for (int from : {0, 1})
    {
        if (from == 1)
        {
            menu_show_page(MENU_INGAME);
            for (int i = 0; i < 5; ++i)
                Key(ZUL_KEY_DOWN);
            ASSERT_NE(pws_focus, nullptr);
            EXPECT_EQ(pws_focus->id, 5);
            Key(ZUL_KEY_ENTER);
        }
        ASSERT_EQ(menu_current_page(), MENU_TITLE) << from;
        Key(ZUL_KEY_DOWN);
        ASSERT_NE(pws_focus, nullptr);
        EXPECT_EQ(pws_focus->id, 1) << from;
        Key(ZUL_KEY_UP);
        EXPECT_EQ(pws_focus->id, 6) << from;
        Key(ZUL_KEY_UP);
        EXPECT_EQ(pws_focus->id, 5) << from;
        Key(ZUL_KEY_DOWN);
        Key(ZUL_KEY_DOWN);
        EXPECT_EQ(pws_focus->id, 1) << from;
    }
    menu_loop_exit();
}

namespace
{
std::vector<std::string> g_slice_calls;

void show_slice(i32 slice)
{
    g_slice_calls.push_back("+" + std::to_string(slice));
}
void hide_slice(i32 slice)
{
    g_slice_calls.push_back("-" + std::to_string(slice));
}

class MenuDraw : public MenuPages
{
protected:
    void SetUp() override
    {
        MenuPages::SetUp();
        g_slice_calls.clear();
        presenttest::PresentSteps().showSlice = &show_slice;
        presenttest::PresentSteps().hideSlice = &hide_slice;
        menu_state.startup_step = 0;
        menu_loop_enter();
        hide_pointer(false);
    }
    void TearDown() override
    {
        menu_loop_exit();
        loop_requested = 0;
        game_request_flags = 0;
        presenttest::PresentSteps().showSlice = nullptr;
        presenttest::PresentSteps().hideSlice = nullptr;
        MenuPages::TearDown();
    }
};
} // namespace

// The credits theme has no game tick to take its bar ends: every draw of
// the two text pages does, and no other page's.
TEST_F(MenuDraw, TheTextPagesAdvanceTheirMusicEachDraw)
{
    music_bar_pending = true;
    menu_loop_draw();
    EXPECT_TRUE(music_bar_pending) << "title";
    pws_show_page(0, MENU_CREDITS);
    for (int draw = 0; draw < 2; ++draw)
    {
        music_bar_pending = true;
        menu_loop_draw();
        EXPECT_FALSE(music_bar_pending) << "credits, draw " << draw;
    }
    pws_show_page(0, MENU_END_TEXT);
    music_bar_pending = true;
    menu_loop_draw();
    EXPECT_FALSE(music_bar_pending) << "end text";
}

// Between the cutscene's request and its start the menu shows nothing: its
// canvas and background slices and the pointer are hidden.
TEST_F(MenuDraw, APendingCutsceneHidesTheMenuAndThePointer)
{
    struct Case
    {
        u32 flags;
        i16 requested;
        bool hidden;
    };
    for (Case c : {Case{0, LOOP_CUTSCENE, false}, Case{LOOP_CHANGE_PENDING, LOOP_NORMAL, false},
                   Case{LOOP_CHANGE_PENDING, LOOP_CUTSCENE, true}})
    {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << ", requested " << c.requested);
        g_slice_calls.clear();
        hide_pointer(false);
        game_request_flags = c.flags;
        loop_requested = c.requested;
        menu_loop_draw();
        // The frame shows the background and the canvas first.
        std::vector<std::string> calls{"+2", "+1"};
        if (c.hidden)
            calls.insert(calls.end(), {"-1", "-2"});
        EXPECT_EQ(g_slice_calls, calls);
        EXPECT_EQ(pointer_hidden(), c.hidden);
    }
}
