#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "tests/support/tableSaver.h"
#include "source/host/vdGameHooks.h"
#include "source/tarvo/physics/physics.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/gamesys/gameThreadQueue.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/gamesys/gameViewTick.h"
#include "source/tarvo/gamesys/gameOperations.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/gamesys/hotkeys.h"
#include "source/tarvo/gamesys/trapActions.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/playerDamage.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/core/gameState.h"
#include "source/tarvo/objects/viewEffects.h"
#include "source/tarvo/objects/critterHooks.h"
#include "tests/support/hostTables.h"
#include "tests/support/tarvoTables.h"
#include "source/tarvo/objects/levelMapState.h"

namespace
{
// The record the game's own damage and the tick both change.
PlayerRecord& s_player = player_state;
// The cyberspace flag the code reads is the level map's.
u8& s_cyber = level_map.cyberspace;

struct GameViewTickInterface : PlayerInterfaceNone
{
    void HudSetFlag(u32 m, u32) override { s_player.hud_flags |= m; }
    void HudClearFlag(u32 m) override { s_player.hud_flags &= ~m; }
    void ShowMessageLine(const char*) override {}
};

struct GameViewTickTest : ::testing::Test
{
    HostTablesSaver savedGame;
    const PlayerRecord savedPlayer = player_state;
    WorldTablesSaver savedWorld;
    PlayerInterfaceTablesSaver savedInterface;
    // The clock and view globals SetUp and the tests change, put back after
    // each test: a test that ends paused would leave every later test's
    // posted calls and freelook held.
    u8 savedTimeRunning = time_running;
    u8 savedPaused = paused;
    u32 savedTickCounter = game_tick_counter;
    u32 savedCounterMark = game_time_counter_mark;
    u8 savedCarry = game_time_carry;
    i32 savedWeaponCool = weapon_cool_accumulator;
    i32 savedClimbing = phys_climbing;
    u8 savedJump = player_jump_flag;
    u8 savedMotionMode = motion_hardware_mode;
    i32 savedHazard[2] = {hazard_display[0], hazard_display[1]};
    u16 savedAbsorption = absorption_display;
    LevelMap* savedScheduleMap = schedule_level_map;

    void SetUp() override
    {
        std::memset(&s_player, 0, sizeof s_player);
        s_player.cyber_integrity = 255; // no throw out of cyberspace
        s_cyber = false;
        static GameViewTickInterface s_interface;
        tarvo::Install(&s_interface);
        time_running = 1;
        paused = 0;
        game_tick_counter = 1000;
        game_time_counter_mark = 1000;
        game_time_carry = 0;
        weapon_cool_accumulator = 0;
        phys_climbing = 0;
        player_jump_flag = 0;
        motion_hardware_mode = 0;
        hazard_display[0] = hazard_display[1] = 0;
        absorption_display = 0;
        schedule_level_map = nullptr;
        crt_srand(1);
    }
    void TearDown() override
    {
        player_state = savedPlayer;
        time_running = savedTimeRunning;
        paused = savedPaused;
        game_tick_counter = savedTickCounter;
        game_time_counter_mark = savedCounterMark;
        game_time_carry = savedCarry;
        weapon_cool_accumulator = savedWeaponCool;
        phys_climbing = savedClimbing;
        player_jump_flag = savedJump;
        motion_hardware_mode = savedMotionMode;
        hazard_display[0] = savedHazard[0];
        hazard_display[1] = savedHazard[1];
        absorption_display = savedAbsorption;
        schedule_level_map = savedScheduleMap;
    }
};
} // namespace

TEST_F(GameViewTickTest, GameTimeStepsAreLimitedAndStopWithTime)
{
    game_tick_counter += 5000; // a long stall
    game_loop_tick();
    EXPECT_EQ(s_player.game_time, 46u);
    EXPECT_EQ(s_player.tick_delta, 46);
    game_tick_counter += 10;
    game_loop_tick();
    EXPECT_EQ(s_player.game_time, 56u);
    // A counter that went backwards also gives the limit.
    game_tick_counter -= 3;
    game_loop_tick();
    EXPECT_EQ(s_player.game_time, 102u);

    time_running = 0;
    game_tick_counter += 30;
    game_loop_tick();
    EXPECT_EQ(s_player.game_time, 102u);
    time_running = 1;
    game_tick_counter += 7;
    game_loop_tick();
    EXPECT_EQ(s_player.game_time, 109u); // the stopped ticks are not made up
    paused = 1;
    game_tick_counter += 7;
    game_loop_tick();
    EXPECT_EQ(s_player.game_time, 109u);
    // Nor are the paused ones: the first tick after the pause adds only
    // what passed since it ended.
    paused = 0;
    game_tick_counter += 3;
    game_loop_tick();
    EXPECT_EQ(s_player.game_time, 112u);
}

TEST_F(GameViewTickTest, QuarterTimeCarriesItsRemainder)
{
    s_player.drug_timer[4] = 5;
    game_tick_counter += 3; // 3 >> 2 = 0: no time, the gain counts again next tick
    game_loop_tick();
    EXPECT_EQ(s_player.game_time, 0u);
    EXPECT_EQ(game_time_counter_mark, 1000u);
    game_tick_counter += 3; // (6 + 3) >> 2 = 2, carry 1
    game_loop_tick();
    EXPECT_EQ(s_player.game_time, 2u);
    EXPECT_EQ(game_time_carry, 1);
    s_cyber = true; // in cyberspace time runs at full speed
    game_tick_counter += 8;
    game_loop_tick();
    EXPECT_EQ(s_player.game_time, 10u);
}

TEST_F(GameViewTickTest, ShareRuleAddsUpToTheRateOver64Units)
{
    for (i32 rate : {0, 1, 37, 255, -91})
    {
        i32 sum = 0;
        u32 last = 5 * 256;
        // Passes of uneven lengths, wrapping past unit 64.
        for (u32 t = last; t < last + 64 * 256;)
        {
            const u32 next = t + 257 + (t % 3) * 300;
            const u32 now = next > last + 64 * 256 ? last + 64 * 256 : next;
            sum += status_share(rate, now, t);
            t = now;
        }
        EXPECT_EQ(sum, rate) << rate;
    }
}

TEST_F(GameViewTickTest, StatusPassesOver64UnitsMatchTheRates)
{
    s_player.hit_points = 100;
    s_player.regen_rate = 40;
    s_player.energy = 100;
    s_player.status_byte_1 = 10; // gain
    s_player.energy_drain = 74;  // use
    s_player.damage_over_time[0] = 0;
    // Uneven passes from unit 0 to unit 64.
    for (int pass = 1; pass <= 63; ++pass)
    {
        s_player.game_time = pass < 63 ? pass * 260u : 64 * 256u;
        run_player_status_systems();
    }
    EXPECT_EQ(s_player.hit_points, 140);
    EXPECT_EQ(s_player.energy, 100 - 64);
    EXPECT_EQ(s_player.time_field_1, 64 * 256u);
    // A pass within 256 ticks of the last does nothing.
    s_player.game_time += 256;
    run_player_status_systems();
    EXPECT_EQ(s_player.hit_points, 140);
}

TEST_F(GameViewTickTest, StatusDamageIsCappedByHealthAndStatusesDecay)
{
    const u32 total = total_player_damage, flags = loop_flags_extra, requests = game_request_flags;
    const ViewEffects effects = view_effects;
    s_player.hit_points = 100;
    s_player.damage_over_time[1] = 200; // status 2
    s_player.damage_over_time[3] = 64;  // status 4: radiation
    s_player.game_time = 16 * 256;      // 16 units: share of 200 is 50, of 64 is 16
    run_player_status_systems();
    // Straight off the health: no shield, no difficulty scaling.
    EXPECT_EQ(s_player.hit_points, 100 - 50 - 16);
    EXPECT_EQ(total_player_damage - total, 66u);
    EXPECT_EQ(view_sequence_state, 0);
    EXPECT_EQ(s_player.damage_over_time[1], 200 * 84 / 100);
    EXPECT_EQ(s_player.damage_over_time[3], 64 * 84 / 100);
    EXPECT_TRUE(s_player.hud_flags & 0x100000);
    EXPECT_FALSE(s_player.hud_flags & 0x200000);

    // Less health than the first share: it takes what is left, once; the
    // player dies one death.
    s_player.hit_points = 3;
    s_player.damage_over_time[1] = 200;
    s_player.game_time += 16 * 256;
    run_player_status_systems();
    EXPECT_EQ(s_player.hit_points, 0);
    EXPECT_EQ(view_sequence_state, VIEW_SEQUENCE_DEATH);
    EXPECT_EQ(s_player.stat_counters[4], 1u);
    EXPECT_EQ(total_player_damage - total, 66u) << "a killing blow is not counted";
    view_sequence_state = 0;
    total_player_damage = total;
    loop_flags_extra = flags;
    game_request_flags = requests;
    view_effects = effects;
}

TEST_F(GameViewTickTest, OutOfEnergyMessageOnceUntilEnergyReturns)
{
    int messages = 0;
    static int* counter;
    counter = &messages;
    static struct : GameViewTickInterface
    {
        void ShowMessageLine(const char*) override { ++*counter; }
    } s_interface2;
    tarvo::Install(&s_interface2);
    s_player.energy = 1;
    s_player.energy_drain = 64;
    for (int pass = 1; pass <= 3; ++pass)
    {
        s_player.game_time = pass * 512u;
        run_player_status_systems();
    }
    EXPECT_EQ(s_player.energy, 0);
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(s_player.status_byte_2, 1);
}

TEST_F(GameViewTickTest, FatigueGrowsWithEffortAndRecovers)
{
    struct Case
    {
        i8 forward, jump;
        u8 posture, motion;
        i32 expected;
    } cases[] = {
        // effort * step / 30 + gain * step, step 30, gain 2
        {100, 0, 0, 0, 150 + 60}, {100, 50, 0, 0, 150 + 150 + 60},
        {100, 0, 1, 0, 37 + 60},  {100, 0, 0, 1, 18 + 60},
        {70, 35, 0, 0, 60},
    };
    for (const Case& c : cases)
    {
        s_player.fatigue = 0;
        s_player.move_state[1] = (u8)c.forward;
        s_player.move_state[2] = (u8)c.jump;
        s_player.move_state_2[0] = c.posture;
        motion_hardware_mode = c.motion;
        s_player.fatigue_rate = 2;
        s_player.tick_delta = 30;
        s_player.game_time = 100; // no status pass
        run_game_systems();
        EXPECT_EQ(s_player.fatigue, c.expected) << (int)c.forward << " " << (int)c.jump;
    }
    // Capped, with the warning once drug 0 is not active.
    s_player.fatigue = 9990;
    s_player.move_state[1] = 100;
    run_game_systems();
    EXPECT_EQ(s_player.fatigue, 10000);
    EXPECT_TRUE(s_player.hud_flags & 0x8);
    // Recovery at walking pace: the rate grows by 100 up to its maximum.
    s_player.move_state[1] = 50;
    s_player.body_field_1 = 100;
    s_player.body_field_2 = 100;
    s_player.body_field_3 = 250;
    for (int pass = 1; pass <= 3; ++pass)
    {
        s_player.game_time = pass * 300u;
        run_player_status_systems();
    }
    EXPECT_EQ(s_player.fatigue, 10000 - 100 - 200 - 250);
    EXPECT_EQ(s_player.body_field_1, 250);
}

TEST_F(GameViewTickTest, WeaponCoolingNeedsMoreThan25)
{
    s_player.weapon_slots[0] = {4, 0, 90, 0, 0};
    s_player.weapon_slots[1] = {5, 0, 90, 0x80, 0};
    s_player.current_weapon = 1;
    s_player.tick_delta = 25;
    s_player.game_time = 100;
    run_game_systems();
    EXPECT_EQ(s_player.weapon_slots[0].ammo_or_heat, 90);
    s_player.tick_delta = 1;
    run_game_systems();
    EXPECT_EQ(s_player.weapon_slots[0].ammo_or_heat, 89);
    EXPECT_EQ(s_player.weapon_slots[1].ammo_or_heat, 89);
    EXPECT_FALSE(s_player.hud_flags & 0x400000); // bit 7 of the setting: never the warning
    s_player.weapon_slots[1].setting_or_ammo_type = 0;
    s_player.tick_delta = 26;
    run_game_systems();
    EXPECT_TRUE(s_player.hud_flags & 0x400000);
}

TEST_F(GameViewTickTest, StatusChangesStayInRangeAndTheSuitAbsorbs)
{
    s_player.damage_over_time[1] = 250;
    change_player_status(2, 100);
    EXPECT_EQ(s_player.damage_over_time[1], 255);
    change_player_status(2, -128);
    EXPECT_EQ(s_player.damage_over_time[1], 127);
    change_player_status_by(-500, 2);
    EXPECT_EQ(s_player.damage_over_time[1], 0);

    // No suit: the whole radiation gets through.
    change_player_status_by(40, 4);
    EXPECT_EQ(s_player.damage_over_time[3], 40);
    // Suit version 3 (2 for radiation) with plenty of energy.
    s_player.hardware_version[11] = 3;
    s_player.energy = 200;
    s_player.damage_over_time[7] = 0;
    change_player_status_by(40, 8);
    // m = 40 * 7 / 8 = 35: five get through.
    EXPECT_EQ(s_player.damage_over_time[7], 5);
    EXPECT_EQ(absorbed_shown, 17);
    EXPECT_EQ(hazard_display[1], 2 + 8);
    EXPECT_TRUE(s_player.hud_flags & 0x4000000);
    // Out of energy, with a dose that costs energy: the suit absorbs nothing.
    s_player.energy = 0;
    s_player.damage_over_time[7] = 200;
    change_player_status_by(40, 8);
    EXPECT_EQ(s_player.damage_over_time[7], 240);
}

TEST_F(GameViewTickTest, FinalCountdownEndsTheGameOnlyInQuestState3)
{
    for (i16 state : {2, 3})
    {
        game_request_flags = 0;
        view_sequence_state = 0;
        loop_current = LOOP_NORMAL;
        view_sequence_state = 0;
        s_player.quest_vars[13] = state;
        s_player.time_field_1 = 7056000 - 9000;
        s_player.game_time = 7056000 - 8681; // the count not shown yet
        run_player_status_systems();
        EXPECT_EQ(view_sequence_state, 0);
        s_player.game_time = 7056000 - 300; // 300 left: counting, not the end yet
        run_player_status_systems();
        EXPECT_FALSE(game_request_flags & LOOP_CHANGE_PENDING);
        // The countdown shows in the last 8680 ticks.
        EXPECT_EQ(view_sequence_state, state == 3 ? 0x400 : 0) << state;
        s_player.game_time = 7056000 + 5; // passed: also once negative
        run_player_status_systems();
        EXPECT_EQ((game_request_flags & LOOP_CHANGE_PENDING) != 0, state == 3) << state;
        EXPECT_EQ(view_sequence_state, 0);
        if (state == 3)
        {
            EXPECT_EQ(loop_requested, LOOP_CUTSCENE);
        }
        EXPECT_EQ(view_sequence_state, 0);
    }
    // A dying player keeps the death on the view.
    s_player.quest_vars[13] = 3;
    s_player.time_field_1 = 7056000 - 9000;
    s_player.game_time = 7056000 - 1000;
    view_sequence_state = VIEW_SEQUENCE_DEATH | 4;
    run_player_status_systems();
    EXPECT_EQ(view_sequence_state, VIEW_SEQUENCE_DEATH | 4);
    view_sequence_state = 0;
    game_request_flags = 0;
}

namespace
{
// A nearly full mask saturates quickly: every fill pass ends at its first
// scan longer than 512 bits.
namespace
{
std::vector<int> s_switched; // drug and ware arguments, then 9 for the HUD
}

// Before a save the timed effects end but the schedules keep their events;
// when the menus take over, the schedules are emptied too.
TEST_F(GameViewTickTest, TimedEffectsEndAndTheMenusEmptyTheSchedules)
{
    static struct : GameViewTickInterface
    {
        void HudClearTimedFlags() override { s_switched.push_back(9); }
        void DrugsSwitchOff(u8 a) override { s_switched.push_back(a); }
        void WaresReactivateAll(u8 a) override { s_switched.push_back(10 + a); }
    } s_interface3;
    tarvo::Install(&s_interface3);
    for (u8 argument : {0, 1})
    {
        s_switched.clear();
        render_extra_flags = 0x6003;
        music_countdown = 100;
        global_schedule.count = 3;
        switch_off_timed_effects(argument);
        EXPECT_EQ(s_switched, (std::vector<int>{9, argument, 10 + argument}));
        EXPECT_EQ(render_extra_flags, 0u);
        EXPECT_EQ(music_countdown, 0);
        EXPECT_EQ(global_schedule.count, argument ? 0 : 3);
    }
    global_schedule.count = 0;
}

// In cyberspace the guardian comes once its time has passed and none is
// there yet. Without its marker on the map no guardian appears, and the
// time that ran out ends the visit: the integrity is lost, so the exit
// check of the same tick throws the player back.
TEST_F(GameViewTickTest, TheGuardianComesWhenItsTimePasses)
{
    s_cyber = true;
    cyberspace_guardian = 0;
    effect_timer = 1000;
    s_player.game_time = 1000;
    run_player_status_systems();
    EXPECT_EQ(effect_timer, 1000u);
    EXPECT_EQ(s_player.cyber_integrity, 255);
    s_player.game_time = 1500;
    run_player_status_systems();
    EXPECT_EQ(effect_timer, 0u);
    EXPECT_EQ(cyberspace_guardian, 0);
    EXPECT_EQ(s_player.cyber_integrity, 0);
    // Once ended, the timer asks nothing more of a later pass.
    s_player.cyber_integrity = 255;
    s_player.game_time = 2000;
    run_player_status_systems();
    EXPECT_EQ(s_player.cyber_integrity, 255);
}

// The programs' timers run out at the status passes in cyberspace only
// (in real space no program runs).
TEST_F(GameViewTickTest, ProgramTimersAreCheckedAtCyberspaceStatusPasses)
{
    static int s_checks;
    s_checks = 0;
    static struct : GameViewTickInterface
    {
        void WareTimersCheck() override { s_checks++; }
    } s_interface4;
    tarvo::Install(&s_interface4);
    s_player.game_time = 300;
    run_player_status_systems();
    EXPECT_EQ(s_checks, 0);
    s_cyber = true;
    s_player.game_time = 400; // within 256 of the last pass: no pass
    run_player_status_systems();
    EXPECT_EQ(s_checks, 0);
    s_player.game_time = 600;
    run_player_status_systems();
    EXPECT_EQ(s_checks, 1);
    // The once-a-second ware pass leaves them alone.
    s_player.last_ware_tick = 0;
    game_tick_counter += 10;
    game_loop_tick();
    EXPECT_EQ(s_checks, 1);
}

// Integrity 1 warns; at 0 with the static dissolve running, the mind fills
// with noise first and the throw back waits for the dissolve's end.
TEST_F(GameViewTickTest, LowIntegrityWarnsAndTheDissolveFillsFirst)
{
    s_cyber = true;
    s_player.cyber_integrity = 1;
    cyberspace_exit_check();
    EXPECT_TRUE(s_player.hud_flags & 0x10000);

    static u8 mask[8000];
    std::memset(mask, 0, sizeof mask);
    static_dissolve_mask = mask;
    static_saturation = 0;
    cyber_exit_started = 0;
    s_player.cyber_integrity = 0;
    s_player.game_time = 7000;
    s_player.hit_points = 200;
    cyberspace_exit_check();
    EXPECT_EQ(cyber_exit_started, 1);
    EXPECT_EQ(effect_timer, 7000u + 2240);
    EXPECT_EQ(static_saturation, 11);
    EXPECT_EQ(mask[0], 0xFF);
    EXPECT_EQ(mask[7999], 0xFF);
    EXPECT_EQ(s_player.hit_points, 200); // still in cyberspace
    // Once the dissolve is over the flag keeps the throw from repeating.
    static_dissolve_mask = nullptr;
    cyberspace_exit_check();
    EXPECT_EQ(s_player.hit_points, 200);
    s_cyber = false;
    cyberspace_exit_check();
    EXPECT_EQ(cyber_exit_started, 0);
    effect_timer = 0;
    static_saturation = 0;
}

// Out of energy, the hardware that uses energy, the jump hardware and the
// worn items that are on go off at every pass; with energy back, nothing.
TEST_F(GameViewTickTest, WithoutEnergyWhatRunsOnItGoesOff)
{
    static std::vector<int> s_toggled;
    s_toggled.clear();
    static struct : GameViewTickInterface
    {
        void WareToggle(i32 kind, i32 w) override { s_toggled.push_back(kind * 100 + w); }
        i32 WareEnergyUse(i32 w) override { return w == 7 || w == 9 ? 10 : 0; }
    } s_interface6;
    tarvo::Install(&s_interface6);
    reset_object_store();
    const ObjID worn = create_object(0x080304), off = create_object(0x080304);
    ASSERT_TRUE(worn && off);
    objs[worn].flags |= 0x80;
    s_player.general_items[0] = (u16)worn;
    s_player.general_items[1] = (u16)off;
    s_player.energy_drain = 40;
    s_player.status_byte_1 = 40; // gain equals use: energy stays
    s_player.energy = 0;
    s_player.hardware_status[7] = 1;  // uses energy, on
    s_player.hardware_status[9] = 0;  // uses energy, off
    s_player.hardware_status[3] = 1;  // uses none
    s_player.hardware_status[13] = 1; // the jump hardware
    s_player.game_time = 300;
    run_player_status_systems();
    EXPECT_EQ(s_toggled, (std::vector<int>{7, 13}));
    EXPECT_FALSE(objs[worn].flags & 0x80);
    EXPECT_EQ(s_player.energy_drain, 8);
    EXPECT_TRUE(s_player.hud_flags & 0x2000000);
    s_toggled.clear();
    s_player.energy = 5;
    s_player.game_time = 600;
    run_player_status_systems();
    EXPECT_TRUE(s_toggled.empty());
    reset_object_store();
}

// A message received and not read makes the reader ware blink at passes on
// a multiple of 30 units.
TEST_F(GameViewTickTest, UnreadMessagesBlinkTheReader)
{
    s_player.message_state[46] = 0x80 | 3;
    s_player.game_time = 28 * 256;
    run_player_status_systems();
    EXPECT_EQ(s_player.hardware_status[8] & 4, 0);
    s_player.game_time = 30 * 256;
    run_player_status_systems();
    EXPECT_EQ(s_player.hardware_status[8] & 4, 4);
    s_player.hardware_status[8] = 0;
    s_player.message_state[46] = 0xC0 | 3; // read
    s_player.message_state[47] = 0x80;     // past the 47 scanned
    s_player.game_time = 60 * 256;
    run_player_status_systems();
    EXPECT_EQ(s_player.hardware_status[8] & 4, 0);
}

// While quest bit 20 is set and 152 clear the station shakes now and then.
TEST_F(GameViewTickTest, TheStationQuakesOnlyInItsQuestStage)
{
    for (int stage = 0; stage < 3; ++stage)
    {
        std::memset(s_player.quest_bits, 0, sizeof s_player.quest_bits);
        if (stage >= 1)
            s_player.quest_bits[20 >> 3] |= 1 << (20 & 7);
        if (stage == 2)
            s_player.quest_bits[152 >> 3] |= 1 << (152 & 7);
        trap_view_effects = {};
        render_extra_flags = 0;
        s_player.time_field_1 = 0;
        int quakes = 0;
        for (int pass = 1; pass <= 640; ++pass)
        {
            s_player.game_time = pass * 300u;
            trap_view_effects.shake = 0;
            run_player_status_systems();
            quakes += trap_view_effects.shake == 1400;
        }
        if (stage == 1)
        {
            EXPECT_GT(quakes, 2);
            EXPECT_LT(quakes, 30);
            EXPECT_EQ(render_extra_flags & 7, 4u);
        }
        else
            EXPECT_EQ(quakes, 0) << stage;
    }
    trap_view_effects = {};
    render_extra_flags = 0;
}

TEST(StaticDissolve, ANearlyFullMaskSaturates)
{
    std::vector<u8> mask(8000, 0xFF);
    static_saturation = 0;
    i32 passes = 0;
    while (!draw_static_dissolve(mask.data(), 0, 0, 320, 200, 100, true) && passes < 100)
        passes++;
    EXPECT_EQ(passes, 10);
    // Clearing from a full mask clears what it picks.
    static_saturation = 0;
    draw_static_dissolve(mask.data(), 0, 0, 320, 200, 50, false);
    i32 clear = 0;
    for (u8 b : mask)
        for (int i = 0; i < 8; i++)
            clear += !((b >> i) & 1);
    EXPECT_GT(clear, 0);
    EXPECT_LE(clear, 50);
}
} // namespace
