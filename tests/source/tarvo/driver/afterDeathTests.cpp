// What follows the player's death: the death sequence runs through the mode
// loop to the end of the game (or to a revival machine), and the game that
// comes after it (a new one, a loaded one, the revived one) plays as the
// first game of the run does: the keys walk the player and hits hurt. The
// same fixture starts a game after a living one (NextGame).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "source/tarvo/core/menuHooks.h"
#include "source/tarvo/core/vdInterpolation.h"
#include "source/tarvo/gamesys/cutscene/cutscene.h"
#include "source/tarvo/gamesys/gameOperations.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/gamesys/menuSaveSteps.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/gamesys/saveSlots.h"
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/playerDamage.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/scheduleQueue.h"
#include "source/tarvo/objects/viewEffects.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "tests/source/tarvo/gamesys/gameResTestSupport.h"
#include "tests/support/demoProperties.h"
#include "tests/support/sourceText.h"
#include "tools/levelwriter/missionWriter.h"
#include "tools/propwriter/propWriter.h"
#include "zulEngine/source/framework/actions.h"
#include "zulEngine/source/platform/input.h"

namespace
{
i32 s_deathTic;
const i32 kDeathForwardKey = 400;

// The demo's first level as a mission, played through the mode loop as the
// program runs it. The front end and the cutscene are left out: the test
// asks for their modes as they would.
class AfterDeath : public GameResFiles
{
protected:
    void SetUp() override { Start(""); }
    // A mission whose level is the demo's first with the extra lines.
    void Start(const std::string& extra)
    {
        GameResFiles::SetUp();
        datapath_add_one(datapath_find("savegame"), 1, (dir.Path() + "/save").c_str());
        dir.Write("save/.keep", "");
        resw::Writer w;
        std::string why;
        const std::string level = zultest::SourceTreeText(ZUL_DEMO_LEVEL1);
        ASSERT_FALSE(level.empty()) << ZUL_DEMO_LEVEL1;
        ASSERT_TRUE(write_mission_archive(w, {{1, level + extra}}, 1, &why)) << why;
        Write("archive.dat", w);
        vd::ResTable().SetBase("mission", "archive.dat");
        // Every type as the demo package describes it.
        const std::vector<u8> props = zultest::DemoObjectProperties(ZUL_DEMO_PROPERTIES);
        dir.Write("base/objprop.dat", std::string(props.begin(), props.end()));
        vd::ResTable().SetBase("objprop", "objprop.dat");
        reset_object_store();
        std::memset(&player_state, 0, sizeof player_state);
        std::strcpy(player_state.name, "Ana");
        player_state.difficulty[0] = 2;
        menu_saved_slots = 0;
        if (!global_schedule.storage)
            schedule_init(&global_schedule, GLOBAL_SCHEDULE_CAPACITY);
        global_schedule.count = 0;
        vd::cInterpolation->Start();
        // The level's look is not played here.
        tarvo::Install(static_cast<ObjectRender*>(nullptr));

        loop_table_init();
        for (i16 m : {LOOP_CUTSCENE, LOOP_MENU})
        {
            loop_table.enter[m] = loop_table.exit[m] = nullptr;
            loop_table.tick[m] = nullptr;
            loop_table.draw[m] = nullptr;
        }
        loop_current = LOOP_MENU;
        loop_requested = LOOP_MENU;
        loop_flags_extra = 0;
        game_request_flags = 0;
        view_sequence_state = 0;
        game_over_switch = 0;

        if (zulActions::FindAction("forward") < 0)
            zulActions::AddAction(zulActions::GetActionCount(), "forward");
        zulActions::SetTicQuery([] { return s_deathTic; });
        zulActions::UnbindAll();
        zulActions::Bind(kDeathForwardKey, "forward", 0);
        for (actionState& s : zulActions::GetStates(0))
            s = actionState();
    }
    void TearDown() override
    {
        zulActions::UnbindAll();
        zulActions::SetTicQuery(nullptr);
        view_sequence_state = 0;
        render_extra_flags = 0;
        view_effects = {};
        vd::cInterpolation->Shutdown();
        schedule_free(&level_map.schedule);
        schedule_free(&global_schedule);
        GameResFiles::TearDown();
    }

    // One tic of the mode loop with ten game units.
    static void Tick(i32 n = 1)
    {
        for (i32 i = 0; i < n; i++)
        {
            ++s_deathTic;
            game_tick_counter += 10;
            classic_game_tick();
        }
    }
    // Ticks until the mode is current (false when it never comes).
    static bool TickUntilMode(i16 mode, i32 most)
    {
        for (i32 i = 0; i < most && loop_current != mode; i++)
            Tick();
        return loop_current == mode;
    }
    // The menu's start of a new game or load of a slot, into the game view.
    static void LoadFromMenu(i32 slot)
    {
        ASSERT_TRUE(game_load_slot(slot)) << game_save_load_problem();
        ASSERT_TRUE(TickUntilMode(LOOP_NORMAL, 5));
        Tick(30); // settles on the floor
    }
    static void Forward(bool down)
    {
        ++s_deathTic;
        zulActions::ProcessKey(kDeathForwardKey, !down, 0, down ? ZUL_INPUT_KEY_DOWN : ZUL_INPUT_KEY_UP, 0);
    }
    // How far (in tiles) holding the forward key for a second takes the player.
    static double WalkedDistance()
    {
        const ObjLoc before = objs[(ObjID)player->player_obj].loc;
        Forward(true);
        Tick(28);
        Forward(false);
        Tick(10);
        const ObjLoc after = objs[(ObjID)player->player_obj].loc;
        return std::hypot((after.x - before.x) / 256.0, (after.y - before.y) / 256.0);
    }
    // A lethal hit, then the death sequence for so many tics or to its end.
    static void Die(i32 tics = 2000)
    {
        ASSERT_TRUE(take_player_damage(1000, 0, 0));
        for (i32 i = 0; i < tics && view_sequence_state != 0; i++)
            Tick();
    }
    // The front end opened over the game, as the cutscene's end or a key
    // opens it.
    static void ToMenu()
    {
        loop_requested = LOOP_MENU;
        game_request_flags |= LOOP_CHANGE_PENDING;
        ASSERT_TRUE(TickUntilMode(LOOP_MENU, 5));
    }
};

TEST_F(AfterDeath, TheNextGameWalksAndGetsHurtAsTheFirstDid)
{
    enum class Then
    {
        NewGame,
        Load,
        LoadWhileDying,
        Revival
    };
    struct Case
    {
        const char* name;
        Then then;
    } cases[] = {
        {"a new game from the menu", Then::NewGame},
        {"a saved game loaded from the menu", Then::Load},
        {"a saved game loaded while the screen fills with noise", Then::LoadWhileDying},
        {"revived at a machine", Then::Revival},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        // The revival machine stands in the start room.
        Start(c.then == Then::Revival ? "object 0x0C0003 29 22\n" : "");
        LoadFromMenu(SAVE_SLOT_NEW_GAME);
        ASSERT_GT(WalkedDistance(), 1.0) << "the first game does not walk";
        ASSERT_TRUE(game_save_to_slot(2, "before")) << game_save_load_problem();
        menu_saved_slots = 1u << 2;

        switch (c.then)
        {
            case Then::NewGame:
            case Then::Load:
                // The end of the game: the death cutscene (not the intro
                // the run played last), then the front end, which has no
                // game left to return to.
                select_cutscene(1, 0);
                Die();
                ASSERT_EQ(view_sequence_state, 0) << "the sequence never ended";
                EXPECT_EQ(menu_state.base_page, MENU_TITLE) << "the menu offers a return to the dead game";
                ASSERT_TRUE(TickUntilMode(LOOP_CUTSCENE, 5));
                EXPECT_EQ(cutscene.number, 0) << "another cutscene than the death's plays";
                EXPECT_EQ(cutscene.endgame, 1) << "the cutscene would return to the dead game";
                ToMenu();
                LoadFromMenu(c.then == Then::NewGame ? SAVE_SLOT_NEW_GAME : 2);
                break;
            case Then::LoadWhileDying:
                Die(28);
                ASSERT_NE(render_extra_flags & VIEW_CUSTOM_MASK, 0u);
                ToMenu();
                LoadFromMenu(2);
                break;
            case Then::Revival:
                Die();
                ASSERT_EQ(view_sequence_state, 0) << "the sequence never ended";
                ASSERT_EQ(loop_current, LOOP_NORMAL) << "no revival";
                ASSERT_EQ(player->hit_points, 255);
                EXPECT_EQ(menu_state.base_page, MENU_INGAME) << "the revived game cannot be returned to";
                break;
        }

        EXPECT_EQ(view_sequence_state, 0);
        EXPECT_EQ(render_extra_flags & VIEW_CUSTOM_MASK, 0u) << "the view is not given back";
        EXPECT_EQ(game_request_flags & LOOP_NO_INPUT, 0u) << "the input stays off";
        EXPECT_EQ(loop_flags_extra & LOOP_NO_INPUT, 0u);
        EXPECT_GT(WalkedDistance(), 1.0) << "the keys no longer walk the player";
        const u8 before = player->hit_points;
        ASSERT_GT(before, 20);
        EXPECT_FALSE(take_player_damage(10, 0, 0));
        EXPECT_LT(player->hit_points, before) << "a hit does not hurt";
        // Its static is a light one's, not the dying's.
        EXPECT_EQ(render_extra_flags & VIEW_EFFECT_MASK, VIEW_EFFECT_STATIC);
        EXPECT_GT(view_effects.strength, 0);
        EXPECT_LT(view_effects.strength, 50);
    }
}

// The page the inventory panel was turned to belongs to the game left
// behind: the next game, new or loaded, opens on the first page as the
// run's first game did.
using NextGame = AfterDeath;
TEST_F(NextGame, OpensTheInventoryOnItsFirstPage)
{
    LoadFromMenu(SAVE_SLOT_NEW_GAME);
    ASSERT_EQ(inventory_page, 0);
    ASSERT_TRUE(game_save_to_slot(2, "paged")) << game_save_load_problem();
    menu_saved_slots = 1u << 2;
    for (i32 slot : {(i32)SAVE_SLOT_NEW_GAME, 2})
    {
        SCOPED_TRACE(slot == 2 ? "a saved game loaded" : "a new game");
        // Back from the first page: the software page.
        ASSERT_TRUE(inventory_cycle_page(0));
        ASSERT_NE(inventory_page, 0);
        ToMenu();
        LoadFromMenu(slot);
        EXPECT_EQ(inventory_page, 0);
    }
}
} // namespace

// What the game has scheduled (a door that closes by itself, a delayed
// trigger) outlasts a visit to the in-game menu; a game that was left for
// the title loses it.
TEST_F(NextGame, KeepsItsScheduledEventsThroughTheInGameMenu)
{
    loop_table.enter[LOOP_MENU] = &menu_loop_enter;
    for (bool left : {false, true})
    {
        SCOPED_TRACE(left ? "the game left for the title" : "the in-game menu");
        LoadFromMenu(SAVE_SLOT_NEW_GAME);
        ASSERT_EQ(menu_state.base_page, MENU_INGAME);
        const ScheduleEvent later = {(u16)((player->game_time + 10000) >> 4), 3, {0, 0, 0, 0}};
        schedule_insert(&level_map.schedule, &later);
        schedule_insert(&global_schedule, &later);
        const i32 level_events = level_map.schedule.count, global_events = global_schedule.count;
        if (left)
            menu_state.base_page = MENU_TITLE;
        ToMenu();
        if (left)
        {
            EXPECT_EQ(level_map.schedule.count, 0);
            EXPECT_EQ(global_schedule.count, 0);
            continue;
        }
        EXPECT_EQ(level_map.schedule.count, level_events) << "the level's events are gone";
        EXPECT_EQ(global_schedule.count, global_events) << "the game's events are gone";
    }
}
