// The game's side of the object store's calls: what reaches the game
// through each slot once the table is installed.
#include <gtest/gtest.h>

#include <string>

#include "source/tarvo/gamesys/gameThreadQueue.h"
#include "source/tarvo/gamesys/gameViewTick.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/gamesys/startup.h"
#include "source/tarvo/gamesys/objectStoreHooksInstall.h"
#include "source/tarvo/objects/playerOps.h"
#include "tests/source/tarvo/gamesys/trapTestSupport.h"
#include "tests/support/childProcess.h"

namespace
{
int s_posted_runs = 0;
void CountRun()
{
    ++s_posted_runs;
}
} // namespace

// Drained energy counts into the statistic and asks for a status redraw.
TEST_F(TrapLevelTest, DrainedEnergyIsCountedAndRedrawn)
{
    install_game_object_store_hooks();
    energy_statistics = 0;
    game_request_flags = 0;
    player_state.energy = 4;
    drain_player_energy(10); // only the 4 there are taken
    EXPECT_EQ(player_state.energy, 0);
    EXPECT_EQ(energy_statistics, 4 * 50);
    EXPECT_EQ(game_request_flags & 0x1, 0x1u);
}

// An announced security change runs the level's security traps whose
// condition holds, and no other trap.
TEST_F(TrapLevelTest, AnnouncedSecurityChangeRunsTheSecurityTraps)
{
    install_game_object_store_hooks();
    Build("trigger 12 14 14 4 0 0 0x1003 7 0 0\n"          // security trap: variable 3 = 7
          "trigger 12 15 14 4 0 0x0001E000 0x1005 7 0 0\n" // its condition never holds
          "trigger 0 16 14 4 0 0 0x1004 7 0 0\n");         // another kind of trap
    set_level_security(5, false);
    EXPECT_EQ(player_state.quest_vars[3], 0) << "a silent change runs nothing";
    set_level_security(5, true);
    EXPECT_EQ(player_state.quest_vars[QV_LEVEL_SECURITY], 5);
    EXPECT_EQ(player_state.quest_vars[3], 7);
    EXPECT_EQ(player_state.quest_vars[4], 0);
    EXPECT_EQ(player_state.quest_vars[5], 0);
}

// A developer command posted through the table runs once on the game
// thread's drain, whatever the mode and while paused.
TEST_F(TrapLevelTest, PostedCallsRunAtTheDrain)
{
    install_game_object_store_hooks();
    s_posted_runs = 0;
    const u32 context = hotkey_context;
    const u8 was_paused = paused;
    hotkey_context = HOTKEY_CONTEXT_AUTOMAP;
    paused = 1;
    tarvo::Game().PostToGameThread(&CountRun);
    EXPECT_EQ(s_posted_runs, 0);
    run_posted_calls();
    run_posted_calls();
    EXPECT_EQ(s_posted_runs, 1);
    hotkey_context = context;
    paused = was_paused;
}

// Loaded object art is what the cache release drops: before it, the release
// has nothing to do.
TEST_F(TrapLevelTest, ObjectArtLoadedArmsTheCacheRelease)
{
    install_game_object_store_hooks();
    free_object_art_cache();
    level_parts_loaded = 1;
    level_textures_built = 1;
    free_object_art_cache();
    EXPECT_EQ(level_parts_loaded, 1u);
    tarvo::Game().ObjectArtLoaded();
    free_object_art_cache();
    EXPECT_EQ(level_parts_loaded, 0u);
    EXPECT_EQ(level_textures_built, 0);
}

TEST(WorldCallsInstall, CriticalErrorEndsTheProcessWithItsText)
{
    std::string out;
    const int code = zultest::RunInChild(
        []
        {
            install_game_object_store_hooks();
            tarvo::Game().CriticalError(0xF000, ":  Bad object properties version number.");
        },
        &out);
    EXPECT_EQ(code, 3);
    EXPECT_NE(out.find("General failure:  Bad object properties version number."), std::string::npos) << out;
}
