/*
 * Runs the hot-key handlers on a zeroed global player record and checks what they leave in that
 * record, in the loop-request and music globals, and in a list of shown messages. The fixture
 * builds the same starting state for each test and installs an interface that records message
 * lines instead of drawing them. Most handlers are called directly with their argument. The pause
 * test instead posts them to a queue, where nothing happens until run_posted_calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/tableSaver.h"
#include "source/tarvo/objects/playerState.h"
#include "source/host/vdGameHooks.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/gamesys/hotkeys.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/sound/mlimbs.h"
#include "tests/support/hostTables.h"
#include "tests/support/tarvoTables.h"
#include "source/tarvo/objects/levelMapState.h"

namespace
{
PlayerRecord& s_player = player_state;
std::vector<std::string> s_messages;
// The cyberspace flag the code reads is the level map's.
u8& s_cyber = level_map.cyberspace;

struct HotkeyTest : ::testing::Test
{
    // The savers are members, so they are built before SetUp changes anything and destroyed after
    // TearDown has run.
    HostTablesSaver savedGame;
    TableSaver<PlayerRecord> savedPlayer{player_state};
    PlayerInterfaceTablesSaver savedInterface;
    WorldTablesSaver savedWorld;

    void SetUp() override
    {
        std::memset(&s_player, 0, sizeof s_player);
        s_messages.clear();
        s_cyber = false;
        s_player.hardware_version[6] = 1; // the automap ware
        // Static because its address is handed to Install and handlers still call it after SetUp
        // has returned.
        static struct : PlayerInterfaceNone
        {
            void ShowMessageLine(const char* t) override { s_messages.push_back(t); }
            void ViewRegionPause(bool) override {}
            void DrawPauseText() override {}
        } s_interface;
        tarvo::Install(&s_interface);
        loop_current = 0;
        // Starts clear so that a pending loop change seen in a test comes from that test's own
        // calls.
        game_request_flags = 0;
        hotkey_context = HOTKEY_CONTEXT_GAME;
        paused = 0;
        time_running = 1;
    }
    void TearDown() override
    {
        hotkey_context = 0;
        paused = 0;
        // The pause test ends with time stopped, which must not carry over into later tests.
        time_running = 1;
    }
};
} // namespace

TEST_F(HotkeyTest, DifficultyStepsWrapAndMarkTheCheat)
{
    s_player.difficulty[3] = 3;
    s_player.difficulty[0] = 1;
    // The argument counts from 1: 4 steps difficulty[3] from 3 round to 0, and 1 steps
    // difficulty[0] from 1 to 2.
    hotkey_toggle_difficulty(0, nullptr, 4);
    hotkey_toggle_difficulty(0, nullptr, 1);
    hotkey_toggle_difficulty(0, nullptr, 5); // out of range: nothing
    EXPECT_EQ(s_player.difficulty[3], 0);
    EXPECT_EQ(s_player.difficulty[0], 2);
    EXPECT_EQ(s_player.quest_vars[QV_CHEATS_USED], CHEATS_USED_MARK);
}

TEST_F(HotkeyTest, SaltThePlayerRestoresTheBodyAndLeavesItsNeighboursAlone)
{
    std::memset(s_player.damage_over_time, 90, sizeof s_player.damage_over_time);
    // Distinct nonzero values here and in trap_field_1 would expose a clear that runs beyond the
    // damage array.
    s_player.regen_rate = 0x1234;
    s_player.trap_field_1 = 77;
    s_player.fatigue = 5000;
    s_player.hit_points = 3;
    s_player.cyber_integrity = 4;
    s_player.energy = 5;
    s_player.status_byte_2 = 0; // the out-of-energy message is still owed
    hotkey_salt_the_player(0, nullptr, 0);
    for (u8 status : s_player.damage_over_time)
        EXPECT_EQ(status, 0);
    EXPECT_EQ(s_player.regen_rate, 0x1234);
    EXPECT_EQ(s_player.trap_field_1, 77);
    EXPECT_EQ(s_player.fatigue, 0);
    EXPECT_EQ(s_player.hit_points, 255);
    EXPECT_EQ(s_player.cyber_integrity, 255);
    EXPECT_EQ(s_player.energy, 255);
    EXPECT_EQ(s_player.hud_byte, 1);
    EXPECT_EQ(s_player.status_byte_2, 0);
    EXPECT_EQ(s_player.quest_vars[QV_CHEATS_USED], CHEATS_USED_MARK);
}

TEST_F(HotkeyTest, AutomapNeedsTheWareAndRealSpace)
{
    const struct
    {
        bool ware, cyber, requested;
    } rows[] = {{true, false, true}, {false, false, false}, {true, true, false}};
    for (const auto& r : rows)
    {
        s_player.hardware_version[6] = r.ware;
        s_cyber = r.cyber;
        // Without this reset the request made by the first row would still be pending in the two
        // rows that expect none.
        game_request_flags = 0;
        hotkey_change_mode(0, nullptr, LOOP_AUTOMAP);
        EXPECT_EQ((game_request_flags & LOOP_CHANGE_PENDING) != 0, r.requested) << r.ware << r.cyber;
    }
}

TEST_F(HotkeyTest, WhilePausedOnlyPauseGetsThrough)
{
    post_to_game_thread(&pause_hotkey, 0, 0, HOTKEY_CONTEXT_GAME, 1);
    run_posted_calls();
    ASSERT_EQ(paused, 1);
    // These two calls are queued ahead of the second pause call, so they are reached while paused
    // is still 1.
    post_to_game_thread(&hotkey_toggle_time, 0, 0, HOTKEY_CONTEXT_GAME, 0);
    post_to_game_thread(&hotkey_change_mode, 0, LOOP_FULLSCREEN, HOTKEY_CONTEXT_GAME, 0);
    post_to_game_thread(&pause_hotkey, 0, 0, HOTKEY_CONTEXT_GAME, 1);
    run_posted_calls();
    EXPECT_EQ(paused, 0);
    EXPECT_EQ(time_running, 1);
    EXPECT_EQ(game_request_flags & LOOP_CHANGE_PENDING, 0u);
    post_to_game_thread(&hotkey_toggle_time, 0, 0, HOTKEY_CONTEXT_GAME, 0);
    run_posted_calls();
    // The earlier toggle was dropped, not held back: had it run late as well, two toggles would
    // have brought time_running back to 1.
    EXPECT_EQ(time_running, 0);
    EXPECT_EQ(s_messages.back(), "Time turned off");
}

TEST_F(HotkeyTest, EndgameGoesToTheCutsceneAndBack)
{
    loop_current = LOOP_FULLSCREEN;
    music_mode = 1;
    loop_switch_endgame(1);
    EXPECT_EQ(music_mode, 2);
    EXPECT_EQ(loop_requested, LOOP_CUTSCENE);
    // The loop that was current is remembered here, and the call with 0 below requests it again.
    EXPECT_EQ(loop_return_mode, LOOP_FULLSCREEN);
    loop_switch_endgame(0);
    EXPECT_EQ(loop_requested, LOOP_FULLSCREEN);
    // Back to an automap the player can no longer use: nothing.
    loop_return_mode = LOOP_AUTOMAP;
    // SetUp grants the automap ware, so cyberspace alone is what blocks the return.
    s_cyber = true;
    // Clears the request left by the previous call, so the check shows that a refused return
    // writes nothing.
    loop_requested = 0;
    loop_switch_endgame(0);
    EXPECT_EQ(loop_requested, 0);
}

// The level's music starts over: what played before leaves no transition,
// overlay or combat hold behind, and the theme opens with its transition 0.
// Music that cannot run is switched off again, not left on in silence.
TEST_F(HotkeyTest, LevelMusicStartsOverAndMusicThatCannotRunStaysOff)
{
    const bool keptAvailable = music_available, keptOn = music_state_on;
    const u8 keptTransition = music_transition_table[0];
    music_available = true;
    // The entry differs from its index, so the 0 expected below can only be the transition's
    // number, not the table's content.
    music_transition_table[0] = 5;
    music_mode = 1;
    music_pending_mode = 0;
    music_transition = 6;
    music_overlay_countdown = 2;
    music_combat_deadline = 999;
    start_level_music();
    EXPECT_EQ(music_transition, 0);
    // The new mode may take effect at once or wait as pending; either is accepted.
    EXPECT_TRUE(music_mode == 2 || music_pending_mode == 2);
    EXPECT_EQ(music_overlay_countdown, 0);
    EXPECT_EQ(music_combat_deadline, 0);
    EXPECT_EQ(music_countdown, 1);

    // The toggle below can only fail to start music while no sequencer runs, so this must hold
    // first.
    ASSERT_FALSE(music_sequencer_running());
    music_on = 0;
    hotkey_toggle_music(0, nullptr, 0);
    EXPECT_EQ(music_on, 0);
    EXPECT_EQ(s_messages.back(), "Not enough memory to start music.");
    music_on = 1;
    music_available = keptAvailable;
    music_state_on = keptOn;
    music_transition_table[0] = keptTransition;
}
