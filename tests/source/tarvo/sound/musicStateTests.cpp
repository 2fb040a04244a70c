// The music state machine over its inputs: mood transitions, the damage
// counter's decay, variations, the plain cycle zone and the immediate step.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

#include "source/tarvo/sound/sndcall.h"
#include "source/tarvo/sound/mlimbs.h"

namespace
{
volatile u32 game_tick_counter;

class MusicState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        music_available = true;
        music_state_init();
        music_available = false;
        music_mode = 1;
        music_transition = 0;
        music_danger_level = 0;
        music_combat_deadline = 0;
        music_zone = 1;
        music_hold_countdown = 0;
        music_immediate = false;
        music_bar_counter = 0;
        music_cycle_count = 0;
        music_damage_counter = 0;
        music_player_value = 100;
        game_tick_counter = 0;
        music_game_clock = &game_tick_counter;
        music_tile_special = music_tile_alert = false;
        // The damage decay keeps the time of its last step; a clock that went
        // back (a new game, or here the next test) starts it over.
        music_state_tick();
        music_damage_counter = 0;
        std::memset(music_base_table, 0xFF, sizeof(music_base_table));
        std::memset(music_transition_table, 0xFF, sizeof(music_transition_table));
        std::memset(music_layer_rows, 0xFF, sizeof(music_layer_rows));
        std::memset(music_column_table, 0, sizeof(music_column_table));
        for (int c = 0; c < 4; c++)
        {
            music_base_table[0][c] = (u8)(1 + c);  // calm
            music_base_table[4][c] = (u8)(10 + c); // danger
            music_base_table[6][c] = (u8)(20 + c); // combat
        }
        for (int t = 0; t < 9; t++)
            music_transition_table[t] = (u8)(20 + t); // below 32: not overlays
        for (auto& r : music_requests)
            r.entry = -1;
    }
    std::vector<i32> Requests() const
    {
        std::vector<i32> v;
        for (auto& r : music_requests)
            v.push_back(r.entry);
        return v;
    }
};

TEST_F(MusicState, TransitionRequests)
{
    struct Case
    {
        i32 mode, pendingMode, t, result, expectPending;
    } cases[] = {
        {1, 0, 8, 0, 2}, // calm to combat
        {2, 0, 6, 6, 0}, // a transition playing
        {1, 2, 6, 6, 2}, // one pending
    };
    for (const Case& c : cases)
    {
        music_mode = c.mode;
        music_pending_mode = c.pendingMode;
        EXPECT_EQ(music_request_transition(c.t), c.result) << c.t;
        EXPECT_EQ(music_pending_mode, c.expectPending) << c.t;
    }
    // A second request while the first one waits is refused.
    music_mode = 1;
    music_pending_mode = 0;
    EXPECT_EQ(music_request_transition(8), 0);
    EXPECT_EQ(music_transition, 8);
    EXPECT_EQ(music_request_transition(6), 6);
    EXPECT_EQ(music_transition, 8);
}

TEST_F(MusicState, DangerLevelMovesTheMoodThroughTransitions)
{
    music_danger_level = 100;
    music_bar_counter = 0;
    music_state_step(false);
    EXPECT_EQ(music_transition, 1); // calm to danger
    EXPECT_EQ(music_mood, MUSIC_MOOD_DANGER);
    EXPECT_EQ(music_pending_mode, 0);
    EXPECT_EQ(music_mode, 2);
    EXPECT_EQ(Requests()[0], 21); // the transition's segment
}

TEST_F(MusicState, DamageDecaysSixEveryThreeHundredTicks)
{
    music_state_on = true;
    music_damage_counter = 45;
    music_state_tick();
    game_tick_counter = 299;
    music_state_tick();
    EXPECT_EQ(music_damage_counter, 45);
    EXPECT_EQ(music_intensity, 2);
    game_tick_counter = 300;
    music_state_tick();
    EXPECT_EQ(music_intensity, 2); // taken before this step's decay
    EXPECT_EQ(music_damage_counter, 39);
    music_state_tick();
    EXPECT_EQ(music_intensity, 0);
    music_player_value = 5;
    music_state_tick();
    EXPECT_EQ(music_intensity, 1);
}

TEST_F(MusicState, NoVariationRowsKeepsVariationZero)
{
    for (int step = 0; step < 200; step++)
    {
        music_state_step(false);
        EXPECT_EQ(music_variation, 0);
        music_bar_counter++;
    }
}

TEST_F(MusicState, ZoneSevenCyclesEntriesZeroToSeven)
{
    music_zone = 7;
    music_danger_level = 100;
    std::vector<i32> seen;
    for (int bar = 0; bar < 32; bar++)
    {
        music_state_step(false);
        seen.push_back(Requests()[0]);
        EXPECT_EQ(Requests()[1], -1);
        music_bar_counter++;
    }
    EXPECT_EQ(music_mood, MUSIC_MOOD_CALM); // no mood input taken
    EXPECT_EQ(seen[0], 0);
    EXPECT_EQ(seen[4], 1);
    EXPECT_EQ(seen[28], 7);
    EXPECT_EQ(seen.back(), 7);
}

// The credits page plays a theme with no game tick to take its bar ends:
// the menu's call takes each pending one as a bar of the plain cycle, and
// does nothing between them.
TEST_F(MusicState, TheMenuTakesPendingBarEndsAsPlainBars)
{
    auto advance = &sound_take_pending_bar;
    music_zone = 7;
    music_variation = 2;
    music_bar_counter = 3;
    music_requests[1].entry = 9;
    advance();
    EXPECT_EQ(Requests()[0], -1) << "no bar end pending";
    EXPECT_EQ(music_variation, 2);

    music_bar_pending = true;
    advance();
    EXPECT_FALSE(music_bar_pending);
    EXPECT_EQ(Requests(), (std::vector<i32>{2, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(music_variation, 3) << "the fourth bar moves the variation on";
}

TEST_F(MusicState, ImmediateStepKeepsTheBaseRequest)
{
    for (int i = 0; i < MUSIC_LAYERS; i++)
        music_requests[i].entry = 30 + i;
    music_state_step(true);
    EXPECT_EQ(Requests(), (std::vector<i32>{1, -1, -1, -1, -1, -1, -1}));
}
} // namespace
