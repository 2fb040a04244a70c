// The save list read from the save folder, the save and load pages through
// the slots, and the new game page's name entry and difficulty.
#include "pwsTestSupport.h"

#include <cstring>

#include "source/enhanced/menu/menuPages.h"
#include "tests/source/enhanced/menu/gameStepsDouble.h"
#include "source/libraries/res/res.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/playerState.h"
#include "tests/support/recordingApp.h"
#include "tools/reswriter/resWriter.h"
#include "zulEngine/source/platform/input.h"
#include "zulEngine/source/social/social.h"
#include "source/tarvo/core/gameState.h"

namespace
{
std::vector<std::pair<int, std::string>> g_saves;
std::vector<int> g_loads;
std::vector<u32> g_messages;
bool g_save_result;
std::vector<u8> g_full_view_at_save;

bool save(i32 slot, const char* comment)
{
    g_saves.push_back({slot, comment});
    g_full_view_at_save.push_back(player_state.hardware_status[10]);
    return g_save_result;
}
bool g_load_result;
bool load(i32 slot)
{
    g_loads.push_back(slot);
    return g_load_result;
}
void message(u32 ref)
{
    g_messages.push_back(ref);
}
std::vector<std::string> g_texts;
void message_text(const char* text)
{
    g_texts.push_back(text);
}
std::string g_problem;
const char* problem()
{
    return g_problem.c_str();
}
// The game's whole check: the files named here stand for saves whose game
// data do not match their check value.
std::vector<std::string> g_bad_files;
bool check(const char* file, char* why, i32 size)
{
    bool bad = false;
    for (const std::string& b : g_bad_files)
        bad |= b == file;
    snprintf(why, (size_t)size, "%s", bad ? "Resource 3998: the save is damaged" : "");
    return !bad;
}

std::string u32le(u32 v)
{
    return std::string{(char)(v & 0xFF), (char)((v >> 8) & 0xFF), (char)((v >> 16) & 0xFF), (char)(v >> 24)};
}

class MenuSaves : public pwstest::PwsTest
{
protected:
    void SetUp() override
    {
        PwsTest::SetUp();
        m_previous_app = zulPlatform::cApp;
        zulPlatform::cApp = &m_app;
        pws_shutdown();
        m_kept_player = player_state;
        player_state = PlayerRecord{};
        g_saves.clear();
        g_full_view_at_save.clear();
        menu_forget_save_list();
        g_loads.clear();
        g_messages.clear();
        g_save_result = true;
        g_load_result = true;
        g_texts.clear();
        g_problem.clear();
        g_bad_files.clear();
        game_tick_counter = 500;
        menutest::GameSteps() = {&save, &load, &problem, &check, &message, &message_text};
        menu_reset();
        menu_build_pages();
        menu_state.startup_step = 0;
    }
    void TearDown() override
    {
        menutest::GameSteps() = menutest::GameStepsDouble{};
        game_tick_counter = 0;
        menu_reset();
        zulPlatform::cApp = m_previous_app;
        player_state = m_kept_player;
        PwsTest::TearDown();
    }
    PlayerRecord m_kept_player;
    zultest::RecordingApp m_app;
    zulPlatformApp* m_previous_app = nullptr;
    void WriteSave(int slot, const resw::Writer& w)
    {
        w.WriteFile(m_dir.File("save/savgam0" + std::to_string(slot) + ".dat"));
    }
    void Save(int slot, u32 mark, const std::string& comment)
    {
        resw::Writer w;
        w.Add(3999, 0, u32le(mark));
        w.Add(4000, 0, comment);
        WriteSave(slot, w);
    }
};
} // namespace

TEST_F(MenuSaves, SaveListNamesEverySlot)
{
    Save(0, 8738, "Reactor level\0padding"); // code page text
    Save(1, 17476,
         "\xEF\xBB\xBF"
         "caf\xC3\xA9");
    Save(2, 8738, std::string(40, 'x'));
    // A byte-order-mark comment whose 32 bytes end inside a two-byte character.
    Save(3, 8738, "\xEF\xBB\xBF" + std::string(28, 'a') + "\xC3\xA9" + "tail");
    resw::Writer bad;
    bad.Add(550, 0, "v");
    WriteSave(4, bad);
    Save(5, 1234, "foreign");
    m_dir.Write("save/savgam06.dat", "not a resource file");
    menu_build_save_list();
    EXPECT_STREQ(menu_save_names[0], "Reactor level");
    EXPECT_STREQ(menu_save_names[1], "caf\xC3\xA9");
    EXPECT_EQ(std::string(menu_save_names[2]), std::string(31, 'x'));
    EXPECT_EQ(std::string(menu_save_names[3]), std::string(28, 'a')) << "the cut character is dropped whole";
    EXPECT_STREQ(menu_save_names[4], "<< BAD VERSION >>");
    EXPECT_STREQ(menu_save_names[5], "<< ? >>");
    EXPECT_STREQ(menu_save_names[6], "<< DAMAGED >>") << "a file in a slot is never shown empty";
    EXPECT_STREQ(menu_save_names[7], "");
    EXPECT_EQ(menu_saved_slots, 0xFu);
    EXPECT_FALSE(ResExists(4000)) << "each save file is closed again";
}

TEST_F(MenuSaves, SavingThroughAFieldUsesTheSaveResult)
{
    menu_loop_enter();
    menu_show_page(MENU_SAVE);
    PwsWidget* field3 = pws_find_widget(&pws_containers[MENU_SAVE], 3);
    ASSERT_NE(field3, nullptr);
    pws_set_focus(field3);
    Key(ZUL_KEY_ENTER); // edit
    Key(ZUL_KEY_ENTER); // confirm the empty name
    ASSERT_EQ(g_saves.size(), 1u);
    EXPECT_EQ(g_saves[0], (std::pair<int, std::string>{2, "Saved Game 2"}));
    EXPECT_EQ(menu_saved_slots, 4u);
    EXPECT_TRUE(g_messages.empty());

    g_save_result = false;
    menu_show_page(MENU_SAVE);
    pws_set_focus(field3);
    Key(ZUL_KEY_ENTER);
    Char('Z');
    Key(ZUL_KEY_ENTER);
    EXPECT_EQ(g_saves.back(), (std::pair<int, std::string>{2, "Z"}))
        << "the typed name replaces the one the slot had";
    EXPECT_EQ(g_messages, (std::vector<u32>{RES_REF(2150, 171)})) << "a failed save says so";
    EXPECT_EQ(menu_saved_slots, 0u);
    menu_loop_exit();
}

// The full-screen view's ware went off when the menu was entered from that
// view; a save made there holds it on, and it is off again afterwards.
TEST_F(MenuSaves, ASaveFromTheFullScreenViewHoldsItsWareOn)
{
    struct Case
    {
        i32 from;
        bool result;
        u8 at_save;
    };
    for (Case c : {Case{1, true, 0x41}, Case{1, false, 0x41}, Case{0, true, 0x40}, Case{8, true, 0x40}})
    {
        SCOPED_TRACE(testing::Message() << "from loop " << c.from << ", save result " << c.result);
        g_full_view_at_save.clear();
        g_save_result = c.result;
        player_state.hardware_status[10] = 0x40; // a setting in the high bits, off
        menu_note_entered_from(c.from);
        menu_loop_enter();
        menu_show_page(MENU_SAVE);
        pws_set_focus(pws_find_widget(&pws_containers[MENU_SAVE], 1));
        Key(ZUL_KEY_ENTER);
        Key(ZUL_KEY_ENTER);
        EXPECT_EQ(g_full_view_at_save, std::vector<u8>{c.at_save});
        EXPECT_EQ(player_state.hardware_status[10], 0x40);
        menu_loop_exit();
    }
}

// A click picks the slot under the pointer, and the typed name is saved
// there, wherever the pointer's way or the keys left the focus: the pointer
// crossing slot 4 on its way to slot 1, or keys moving the focus on while
// the pointer rests on slot 1.
TEST_F(MenuSaves, AClickSavesInTheSlotUnderThePointer)
{
    // Slot n spans (160, 148 + 41 (n - 1)) to (496, 188 + 41 (n - 1)).
    const int x = 300, slot1 = 160, slot4 = 160 + 3 * 41;
    struct Case
    {
        const char* how;
        int downs;
    };
    for (Case c : {Case{"across slot 4", 0}, Case{"keys moved the focus", 2}})
    {
        SCOPED_TRACE(c.how);
        g_saves.clear();
        menu_loop_enter();
        menu_show_page(MENU_SAVE);
        Move(x, slot4);
        Move(x, slot1);
        for (int i = 0; i < c.downs; ++i)
            Key(ZUL_KEY_DOWN);
        Click(x, slot1);
        for (char ch : std::string("east"))
            Char(ch);
        Key(ZUL_KEY_ENTER);
        EXPECT_EQ(g_saves, (std::vector<std::pair<int, std::string>>{{0, "east"}}));
        menu_loop_exit();
    }
}

// An empty slot has no text to draw: its frame shows where it is, and the
// frame of the focused slot takes the focus colour.
TEST_F(MenuSaves, EmptySlotsShowTheirFramesAndTheFocusedOne)
{
    menu_loop_enter();
    for (i32 page : {MENU_LOAD, MENU_SAVE})
    {
        SCOPED_TRACE(page);
        menu_show_page(page);
        pws_draw_frame();
        auto at = [](int x, int y) { return (int)pws_canvas.bm.bits[y * pws_canvas.bm.row + x]; };
        // Slot n's top-left corner is (160, 148 + 41 (n - 1)).
        for (int n = 1; n <= MENU_SAVE_SLOTS; ++n)
        {
            EXPECT_EQ(at(160, 148 + 41 * (n - 1)), 55) << "slot " << n;
            EXPECT_EQ(at(300, 148 + 41 * (n - 1)), 55) << "slot " << n;
        }
        EXPECT_EQ(at(300, 160), 0) << "the inside stays clear";
        Key(ZUL_KEY_DOWN);
        Key(ZUL_KEY_DOWN);
        pws_draw_frame();
        EXPECT_EQ(at(300, 148 + 41), 51) << "slot 2 has the focus";
        EXPECT_EQ(at(300, 148), 55);
    }
    menu_loop_exit();
}

// A damaged save is named so in the list, logged once however often the
// list is made again, and choosing it tells the player on the load page.
TEST_F(MenuSaves, DamagedSavesAreShownLoggedOnceAndExplainedWhenChosen)
{
    Save(0, 17476, "whole");
    Save(2, 17476, "changed data");
    g_bad_files = {"savgam02.dat"};
    m_dir.Write("save/savgam03.dat", "not a resource file");
    m_app.warningList.clear();
    menu_build_save_list();
    menu_build_save_list();
    EXPECT_STREQ(menu_save_names[2], "<< DAMAGED >>");
    EXPECT_STREQ(menu_save_names[3], "<< DAMAGED >>");
    EXPECT_EQ(menu_saved_slots, 1u);
    int logged2 = 0, logged3 = 0;
    for (const std::string& w : m_app.warningList)
    {
        logged2 += w.find("savgam02.dat is damaged") != std::string::npos &&
                   w.find("Resource 3998") != std::string::npos;
        logged3 += w.find("savgam03.dat is damaged") != std::string::npos;
    }
    EXPECT_EQ(logged2, 1);
    EXPECT_EQ(logged3, 1);

    menu_loop_enter();
    menu_show_page(MENU_LOAD);
    auto message = []
    {
        const char* text = ((PwsLabel*)pws_find_widget(&pws_containers[MENU_LOAD], 9))->text;
        return std::string(text ? text : "");
    };
    EXPECT_EQ(message(), "");
    g_load_result = false;
    menu_on_activate(0, MENU_LOAD, 3);
    EXPECT_EQ(message(), "This saved game is damaged and cannot be loaded.");
    // A save the list showed whole that the load refuses is listed again.
    m_dir.Write("save/savgam00.dat", "changed since");
    menu_on_activate(0, MENU_LOAD, 1);
    EXPECT_EQ(message(), "This saved game is damaged and cannot be loaded.");
    EXPECT_STREQ(menu_save_names[0], "<< DAMAGED >>");
    // An empty slot has nothing to say.
    menu_build_save_list();
    menu_on_activate(0, MENU_LOAD, 8);
    EXPECT_EQ(message(), "");
    menu_loop_exit();
}

// The save page edits the slot's name: the name of a loadable save, and an
// empty one where the list shows a label in place of a name, so a save over
// a damaged, foreign or bad-version slot is saved under what was typed.
TEST_F(MenuSaves, SavingOverASlotWithoutALoadableSaveStartsFromAnEmptyName)
{
    Save(0, 17476, "damaged one");
    g_bad_files = {"savgam00.dat"};
    Save(1, 1234, "foreign");
    resw::Writer bad;
    bad.Add(550, 0, "v");
    WriteSave(2, bad);
    Save(3, 17476, "whole");
    m_dir.Write("save/savgam04.dat", "not a resource file");
    menu_loop_enter();
    ASSERT_STREQ(menu_save_names[0], "<< DAMAGED >>");
    const struct
    {
        int field;
        const char* saved;
    } cases[] = {{1, "re0"}, {2, "re1"}, {3, "re2"}, {4, "re3"}, {5, "re4"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.field);
        menu_show_page(MENU_SAVE);
        pws_set_focus(pws_find_widget(&pws_containers[MENU_SAVE], c.field));
        Key(ZUL_KEY_ENTER);
        for (const char* k = "re"; *k; ++k)
            Char(*k);
        Char('0' + c.field - 1);
        Key(ZUL_KEY_ENTER);
        ASSERT_FALSE(g_saves.empty());
        EXPECT_EQ(g_saves.back(), (std::pair<int, std::string>{c.field - 1, c.saved}));
        EXPECT_STREQ(menu_save_names[c.field - 1], c.saved) << "the list shows the new save";
    }
    // A character typed first replaces the slot's name; Backspace first
    // edits it.
    menu_show_page(MENU_SAVE);
    pws_set_focus(pws_find_widget(&pws_containers[MENU_SAVE], 4));
    Key(ZUL_KEY_ENTER);
    Key(ZUL_KEY_BACKSPACE);
    Char('x');
    Key(ZUL_KEY_ENTER);
    EXPECT_STREQ(menu_save_names[3], "rex");
    EXPECT_NE(m_app.printed.find("Saved the game in slot 0: \"re0\""), std::string::npos) << m_app.printed;
    menu_loop_exit();
}

TEST_F(MenuSaves, AFailedSaveNamesItsReasonOnTheMessageLine)
{
    menu_loop_enter();
    menu_show_page(MENU_SAVE);
    g_save_result = false;
    g_problem = "/u/savegame/currsave.dat.tmp: No space left on device";
    m_app.warningList.clear();
    menu_on_activate(0, MENU_SAVE, 2);
    ASSERT_EQ(g_texts.size(), 1u);
    // String 171 ("Saving failed"), then the reason.
    const char* failed = (const char*)ResFindRefPtr(RES_REF(2150, 171));
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(g_texts[0].find(std::string(failed) + ": "), 0u) << g_texts[0];
    EXPECT_NE(g_texts[0].find("/u/savegame/currsave.dat.tmp: No space left on device"), std::string::npos)
        << g_texts[0];
    bool logged = false;
    for (const std::string& w : m_app.warningList)
        logged |= w.find("No space left on device") != std::string::npos;
    EXPECT_TRUE(logged);
    menu_loop_exit();
}

TEST_F(MenuSaves, LoadButtonsLoadTheirSlot)
{
    menu_loop_enter();
    menu_show_page(MENU_LOAD);
    menu_on_activate(0, MENU_LOAD, 4);
    EXPECT_EQ(g_loads, (std::vector<int>{3}));
    EXPECT_TRUE(menu_state.keep_palette);
    menu_loop_exit();
}

TEST_F(MenuSaves, NameEntryAndDifficulty)
{
    menu_loop_enter();
    pws_show_page(0, MENU_NEW_GAME); // the GPU gate is the page switch's
    menu_on_activate(0, MENU_NEW_GAME, 50);
    EXPECT_TRUE(g_loads.empty()) << "an empty name never starts";
    EXPECT_EQ(pws_find_widget(&pws_containers[MENU_NEW_GAME], 52)->selected, 1);
    game_tick_counter += 100;
    menu_loop_draw();
    EXPECT_EQ(pws_find_widget(&pws_containers[MENU_NEW_GAME], 52)->selected, 0) << "the flash ends";
    for (int i = 0; i < 4; ++i)
        menu_on_activate(0, MENU_NEW_GAME, 50);
    EXPECT_STREQ(player_state.name, "Operative") << "after five tries";

    player_state.name[0] = 0;
    for (int i = 0; i < 19; ++i)
        Key('a', 'a');
    Key('b', 'b');
    Key(0, 0xE9);
    EXPECT_EQ(std::string(player_state.name), std::string(19, 'a'));
    Key(ZUL_KEY_BACKSPACE);
    EXPECT_EQ(strlen(player_state.name), 18u);
    Key('!', '!');
    EXPECT_EQ(strlen(player_state.name), 18u) << "not an allowed character";

    player_state.difficulty[3] = 3;
    pws_set_focus(pws_find_widget(&pws_containers[MENU_NEW_GAME], 4));
    Key(ZUL_KEY_RIGHT);
    EXPECT_EQ(player_state.difficulty[3], 0);
    Key(ZUL_KEY_LEFT);
    EXPECT_EQ(player_state.difficulty[3], 3);
    EXPECT_EQ(pws_find_widget(&pws_containers[MENU_NEW_GAME], 25)->selected, 1);
    menu_on_activate(0, MENU_NEW_GAME, 10 + 4 * 1 + 2);
    EXPECT_EQ(player_state.difficulty[1], 2);
    EXPECT_EQ(((PwsLabel*)pws_find_widget(&pws_containers[MENU_NEW_GAME], 31))->text_ref,
              RES_REF(2150, 172 + 4 + 2));

    menu_on_activate(0, MENU_NEW_GAME, 50);
    EXPECT_EQ(g_loads, (std::vector<int>{0x7FFFFFFF}));
    menu_loop_exit();
}

TEST_F(MenuSaves, ANewGameAsksForANameAgainOnceAGameIsLeft)
{
    menu_loop_enter();
    snprintf(player_state.name, sizeof player_state.name, "deck");
    menu_show_page(MENU_TITLE);
    EXPECT_STREQ(player_state.name, "deck") << "a name typed and left on the title menu stays";
    menu_show_page(MENU_INGAME);
    menu_on_activate(0, MENU_INGAME, 5); // the title menu: the game is left
    EXPECT_EQ(menu_current_page(), MENU_TITLE);
    EXPECT_STREQ(player_state.name, "");
    menu_loop_exit();
}

namespace
{
class NamedSignIn : public zulSocialSignIn
{
public:
    void GetUserName(zulStr& out, int) override { out = "Ann-Marie O'Neil the 3rd!"; }
};
} // namespace

TEST_F(MenuSaves, ThePlatformNameBecomesThePlayerNameOnce)
{
    NamedSignIn sign_in;
    zulSocialSignIn* previous = zulSocial::cSignIn;
    zulSocial::cSignIn = &sign_in;
    menu_take_platform_name();
    EXPECT_STREQ(player_state.name, "AnnMarie ONeil the ") << "allowed characters, at most 19";
    player_state.name[0] = 0;
    menu_take_platform_name();
    EXPECT_STREQ(player_state.name, "") << "once per run";
    zulSocial::cSignIn = previous;
}
