#include <gtest/gtest.h>

#include <cstring>

#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/gamesys/gameViewTick.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/inventory/drugs.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/neural/bind.h"

namespace
{
class Drugs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::memset(&player_state, 0, sizeof player_state);
        mfd_init_state();
        tarvo::Install(static_cast<ObjectRender*>(nullptr));
        drug_view_brightness() = 0;
        for (u8& c : player_state.drug_count)
            c = 9;
        crt_srand(7);
    }
    static PlayerRecord& P() { return player_state; }
    // Steps until drug d's timer is 0 (at most n steps).
    static void StepUntilClear(i32 d, i32 n = 400)
    {
        for (i32 i = 0; i < n && P().drug_timer[d] != 0; i++)
            drug_step();
    }
};

TEST_F(Drugs, DoseBookkeeping)
{
    P().drug_timer[0] = 120;
    use_drug(0);
    EXPECT_EQ(P().drug_timer[0], 127) << "a cumulative drug stops at 127";
    EXPECT_EQ(P().drug_count[0], 8);
    P().drug_timer[3] = 3;
    use_drug(3);
    EXPECT_EQ(P().drug_timer[3], 10) << "not cumulative: restarts";
    P().drug_count[4] = 0;
    use_drug(4);
    EXPECT_EQ(P().drug_timer[4], 0) << "no dose carried";
    use_drug(7);
    use_drug(-1);
}

TEST_F(Drugs, LightDrugBrightensOnceAndDarkensAfter)
{
    use_drug(1);
    use_drug(1);
    EXPECT_EQ(drug_view_brightness(), 1024) << "twice: brightened once";
    StepUntilClear(1);
    EXPECT_EQ(drug_view_brightness(), 0) << "back to before after the dark spell";
    // The dark spell: right after wearing off the view is darker.
    use_drug(1);
    for (i32 i = 0; i < 400 && P().drug_timer[1] > 0; i++)
        drug_step();
    EXPECT_EQ(P().drug_timer[1], -5);
    EXPECT_EQ(drug_view_brightness(), -1024);
}

TEST_F(Drugs, LevelChangeKeepsTheBrightnessOnce)
{
    use_drug(1);
    drugs_remove(true);
    EXPECT_EQ(drug_view_brightness(), 0);
    drugs_reapply();
    EXPECT_EQ(drug_view_brightness(), 1024) << "not twice";
    drugs_remove(false);
    EXPECT_EQ(drug_view_brightness(), 1024) << "without apply nothing moves";
}

TEST_F(Drugs, HealingPortions)
{
    P().regen_rate = 100;
    use_drug(3);
    use_drug(3);
    EXPECT_EQ(P().regen_rate, 100 + 860);
    EXPECT_EQ(P().drug_aux[3], 20);
    drug_step();
    EXPECT_EQ(P().regen_rate, 100 + 430) << "the first step removes 430";
    EXPECT_EQ(P().drug_aux[3], 10);
    drug_step();
    EXPECT_EQ(P().regen_rate, 100 + 430 - 5);
    StepUntilClear(3);
    EXPECT_EQ(P().regen_rate, 100) << "the ten portions add up to 430";
    EXPECT_EQ(P().drug_aux[3], 0);
}

TEST_F(Drugs, DetoxifyCures)
{
    for (u8& b : P().damage_over_time)
        b = 30;
    use_drug(6);
    EXPECT_EQ(P().damage_over_time[0], 10) << "divided by counter + 1 = 3";
    P().drug_timer[1] = -3;
    P().drug_timer[0] = 5;
    use_drug(6);
    drug_step();
    EXPECT_EQ(P().drug_timer[1], 0) << "an after-effect is cured first";
    EXPECT_EQ(P().drug_timer[0], 0);
}
} // namespace

namespace
{
// Leaving play (the front-end menus) switches the timed effects off through
// the game's own step: the drugs' remove hooks run with its flag.
TEST_F(Drugs, LeavingPlayRunsTheRemoveHooks)
{
    fill_player_interface_hooks();
    use_drug(1);
    ASSERT_EQ(drug_view_brightness(), 1024);
    switch_off_timed_effects(1);
    EXPECT_EQ(drug_view_brightness(), 0);
}

// The light drug across a save and a load: the view is as bright as the
// record says after each, and once a loaded dose wears off and its dark
// spell passes the view is back where it started - also when the effects
// were already down (the game was left for the menus before the load).
TEST_F(Drugs, LightDrugSurvivesSavesAndLoads)
{
    fill_player_interface_hooks();
    use_drug(1);
    switch_off_timed_effects(0);
    timed_effects_up(0);
    EXPECT_EQ(drug_view_brightness(), 1024) << "after a save";

    for (bool left : {false, true})
    {
        if (left)
            switch_off_timed_effects(1);
        timed_effects_down(1);
        EXPECT_EQ(drug_view_brightness(), 0) << left;
        // The loaded record: a dose of the light drug still running.
        std::memset(&player_state, 0, sizeof player_state);
        P().drug_timer[1] = 3;
        P().drug_aux[1] = 1;
        timed_effects_up(1);
        EXPECT_EQ(drug_view_brightness(), 1024) << left;
        StepUntilClear(1);
        EXPECT_EQ(drug_view_brightness(), 0) << left << ": back after the dark spell";
    }
}
} // namespace
