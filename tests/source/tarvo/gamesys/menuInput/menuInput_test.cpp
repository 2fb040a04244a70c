// Keys, pointer motion and clicks handed to the game loop's ProcessEvent
// reach the menu pages the way the program wires them: the game loop's Tick
// passes them through the classic game's input steps into the classic UI
// library, whose region tree hands them to the menu region's handlers.
#include "pwsTestSupport.h"

#include <string>
#include <utility>
#include <vector>

#include "source/enhanced/menu/menuPages.h"
#include "source/host/vdGameHooks.h"
#include "source/enhanced/vdGameLoop.h"
#include "source/libraries/ui/event.h"
#include "source/tarvo/gamesys/classicGameHooks.h"
#include "source/tarvo/gamesys/classicSteps.h"
#include "source/tarvo/gamesys/gameThreadQueue.h"
#include "source/tarvo/gamesys/gameOperations.h"
#include "source/tarvo/gamesys/hotkeys.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/sound/sndcall.h"
#include "tests/source/enhanced/menu/gameStepsDouble.h"
#include "zulEngine/source/platform/input.h"
#include "tests/support/hostTables.h"
#include <optional>

namespace
{
zulInputEvent Event(i32 type, i32 d0, i32 d1 = 0)
{
    zulInputEvent e{};
    e.type = type;
    e.device = -1;
    e.data0 = d0;
    e.data1 = d1;
    return e;
}

class MenuInput : public pwstest::PwsTest
{
protected:
    void SetUp() override
    {
        PwsTest::SetUp();
        m_savedHooks.emplace();
        pws_shutdown();
        install_classic_game_hooks();
        menu_reset();
        menu_build_pages();
        menu_state.startup_step = 0;
        menu_loop_enter(LOOP_MENU);
        loop.ResetInputState();
        vdClassic::SetPointer(0.f, 0.f);
    }
    void TearDown() override
    {
        menu_loop_exit(LOOP_MENU);
        menu_reset();
        menutest::GameSteps() = menutest::GameStepsDouble{};
        // The slots the linked-in modules filled at start-up stay filled.
        m_savedHooks.reset();
        PwsTest::TearDown();
    }
    // One event from the platform, then the tic that carries it on.
    void Send(const zulInputEvent& e)
    {
        loop.ProcessEvent(e);
        loop.Tick();
    }
    // Moves the pointer onto the middle of a title button and clicks it.
    void ClickTitleButton(i32 id)
    {
        PwsWidget* w = pws_find_widget(&pws_containers[MENU_TITLE], id);
        ASSERT_NE(w, nullptr);
        const i32 x = (w->rect.x0 + w->rect.x1) / 2, y = (w->rect.y0 + w->rect.y1) / 2;
        float px = 0.f, py = 0.f;
        vdClassic::GetPointer(&px, &py);
        Send(Event(ZUL_INPUT_MOUSE_MOVE, x - (i32)px, y - (i32)py));
        EXPECT_EQ(pws_pointer_x, x);
        EXPECT_EQ(pws_pointer_y, y);
        pwstest::g_now += 1000; // never a double click
        Send(Event(ZUL_INPUT_MOUSE_DOWN, ZUL_MOUSE_LEFT));
        Send(Event(ZUL_INPUT_MOUSE_UP, ZUL_MOUSE_LEFT));
    }
    vdGameLoop& loop = vd::GameLoop();
    std::optional<HostTablesSaver> m_savedHooks;
};
} // namespace

TEST_F(MenuInput, ClicksAndKeysReachTheMenuPages)
{
    ASSERT_EQ(menu_current_page(), MENU_TITLE);
    EXPECT_EQ(hotkey_context, (u32)HOTKEY_CONTEXT_FRONT_END) << "the menus' hot-key context is current";
    ClickTitleButton(4);
    EXPECT_EQ(menu_current_page(), MENU_OPTIONS);
    Send(Event(ZUL_INPUT_KEY_DOWN, ZUL_KEY_ESCAPE));
    Send(Event(ZUL_INPUT_KEY_UP, ZUL_KEY_ESCAPE));
    EXPECT_EQ(menu_current_page(), MENU_TITLE) << "Escape through the UI library goes back";
}

TEST_F(MenuInput, PointerStaysInTheWindowAndPadButtonsAreKeys)
{
    Send(Event(ZUL_INPUT_MOUSE_MOVE, -50, -50));
    EXPECT_EQ(pws_pointer_x, 0);
    EXPECT_EQ(pws_pointer_y, 0);
    Send(Event(ZUL_INPUT_MOUSE_MOVE, 5000, 5000));
    EXPECT_EQ(pws_pointer_x, 639);
    EXPECT_EQ(pws_pointer_y, 479);
    menu_on_activate(0, MENU_TITLE, 4);
    ASSERT_EQ(menu_current_page(), MENU_OPTIONS);
    // Pad button 1 is Escape for the menus.
    Send(Event(ZUL_INPUT_GAMEPAD_DOWN, 1));
    EXPECT_EQ(menu_current_page(), MENU_TITLE);
}

TEST_F(MenuInput, CallsPostedForTheGameThreadRunInTheMenus)
{
    static int runs;
    runs = 0;
    post_plain_call_to_game_thread([] { ++runs; });
    loop.Tick();
    EXPECT_EQ(runs, 1);
}

// The mode loop makes the menu current before its enter runs: "Return to
// game", Escape on the in-game menu and the return after loading must all
// ask for the game view the menu was opened from, never for the menu again.
TEST_F(MenuInput, TheInGameMenuReturnsToTheViewItWasOpenedFrom)
{
    menu_loop_exit(LOOP_MENU);
    const LoopTable saved = loop_table;
    loop_table = {};
    loop_table.enter[LOOP_MENU] = &menu_loop_enter;
    loop_table.exit[LOOP_MENU] = &menu_loop_exit;
    struct Case
    {
        i16 view;
        bool escape; // else the "Return to game" button
    };
    for (const Case c : {Case{LOOP_NORMAL, false}, Case{LOOP_FULLSCREEN, true}, Case{LOOP_NORMAL, true}})
    {
        SCOPED_TRACE(testing::Message() << "view " << c.view << (c.escape ? " escape" : " button"));
        loop_current = c.view;
        menu_state.base_page = MENU_INGAME;
        loop_requested = LOOP_MENU;
        game_request_flags |= LOOP_CHANGE_PENDING;
        ASSERT_TRUE(apply_loop_change());
        ASSERT_EQ(loop_current, LOOP_MENU);
        ASSERT_EQ(menu_current_page(), MENU_INGAME);
        if (c.escape)
        {
            Send(Event(ZUL_INPUT_KEY_DOWN, ZUL_KEY_ESCAPE));
            Send(Event(ZUL_INPUT_KEY_UP, ZUL_KEY_ESCAPE));
        }
        else
            menu_on_activate(0, MENU_INGAME, 1);
        EXPECT_TRUE(game_request_flags & LOOP_CHANGE_PENDING);
        EXPECT_EQ(loop_requested, c.view);
        apply_loop_change();
        EXPECT_EQ(loop_current, c.view);
        EXPECT_FALSE(menu_state.menu_active);
    }
    loop_table = saved;
    loop_current = -1;
    game_request_flags = 0;
    menu_loop_enter(LOOP_MENU);
}

// The save page as a keyboard player uses it: from the in-game menu Down to
// Save, Return; Down to the first slot, Return to edit, the name, Return.
TEST_F(MenuInput, TheSavePageSavesFromTheKeyboard)
{
    static std::vector<std::pair<int, std::string>> saves;
    saves.clear();
    menutest::GameSteps().save = [](i32 slot, const char* name)
    {
        saves.push_back({slot, name});
        return true;
    };
    menu_show_page(MENU_INGAME);
    auto key = [&](i32 code)
    {
        Send(Event(ZUL_INPUT_KEY_DOWN, code, code));
        Send(Event(ZUL_INPUT_KEY_UP, code, code));
    };
    for (i32 code : {ZUL_KEY_DOWN, ZUL_KEY_DOWN, ZUL_KEY_DOWN, ZUL_KEY_ENTER})
        key(code);
    ASSERT_EQ(menu_current_page(), MENU_SAVE);
    key(ZUL_KEY_DOWN);
    key(ZUL_KEY_ENTER);
    for (char c : std::string("first"))
        Send(Event(ZUL_INPUT_CHARACTER, c));
    key(ZUL_KEY_ENTER);
    EXPECT_EQ(saves, (std::vector<std::pair<int, std::string>>{{0, "first"}}));
    EXPECT_STREQ(menu_save_names[0], "first");
    EXPECT_TRUE(game_request_flags & LOOP_CHANGE_PENDING) << "saving returns to the game";
    game_request_flags = 0;
}

// Over a running game the menu's drawing runs the music's tick (a queued
// effect is played from it); over the title menu it does not.
TEST_F(MenuInput, TheMusicTicksOnInTheInGameMenu)
{
    const u8 music = music_on;
    music_on = 1;
    for (const i32 base : {MENU_TITLE, MENU_INGAME})
    {
        menu_state.base_page = base;
        sound_queued_effect = 3;
        menu_loop_draw_row();
        EXPECT_EQ(sound_queued_effect == 255, base == MENU_INGAME) << "base page " << base;
    }
    sound_queued_effect = 255;
    music_on = music;
}
