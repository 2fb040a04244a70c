/*
 * Exercises the wares through the global player record: a test writes versions and status bytes,
 * toggles a ware or calls its effect, and reads back the energy drain, HUD flags, timers and
 * light. A status byte carries the on state in its low bit and the setting in its top two bits.
 * Later tests install the ware hooks and follow effects being taken down and brought back around a
 * save, a load or leaving play. Much of this state is global, so the fixture resets it first and
 * some tests put back what they changed themselves.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "source/host/vdGameHooks.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/gamesys/gameViewTick.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/hud/hudFlags.h"
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/neural/hud/messageLine.h"
#include "source/tarvo/neural/inventory/wares.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/render/frsetup.h"
#include "source/tarvo/sound/sfx.h"
#include "tests/source/tarvo/gamesys/gameResTestSupport.h"
#include "tests/support/hostTables.h"
#include "tests/support/tableSaver.h"
#include "source/tarvo/objects/levelMapState.h"

namespace
{
// The cyberspace flag the code reads is the level map's.
u8& g_cyber = level_map.cyberspace;

class Wares : public GameResFiles
{
protected:
    void SetUp() override
    {
        GameResFiles::SetUp();
        resw::Writer w;
        std::vector<std::string> s871(40, "");
        // Text 33 of this block is the line a toggle shows when it is refused for lack of energy;
        // the toggle test compares against it.
        s871[33] = "No power";
        w.AddCompound(0x871, 1, s871);
        Write("w.res", w);
        ASSERT_GE(ResOpenResFile("w.res", RES_OPEN_READ, true, false), 0);
        std::memset(&player_state, 0, sizeof player_state);
        reset_object_store();
        inventory_reset();
        mfd_init_state();
        hud_status_reset();
        message_line_reset();
        std::memset(ware_timers, 0, sizeof ware_timers);
        // This writes through the reference into the level map, so a test that ends in cyberspace
        // does not carry that into the next one.
        g_cyber = false;
        loop_current = LOOP_NORMAL;
        render_context.light = {};
        p.energy = 200;
    }
    void TearDown() override
    {
        // The casts choose which interface the null is installed for, since a bare nullptr carries
        // no type. Without these lines an interface installed by one test would still be in place
        // for the next.
        tarvo::Install(static_cast<ObjectRender*>(nullptr));
        tarvo::Install(static_cast<ObjectInterface*>(nullptr));
        tarvo::Install(static_cast<ObjectGame*>(nullptr));
        GameResFiles::TearDown();
    }
    // A reference to the global record, so what a test writes here is what the ware code reads,
    // with no copying back.
    PlayerRecord& p = player_state;
};

TEST_F(Wares, EnergyUsePerVersionAndSetting)
{
    struct Case
    {
        u32 index;
        u8 version, status;
        i32 use;
    };
    // Cost depends on version and setting together. Ware 9 at version 3 costs 25 at setting 1 and
    // 30 at setting 2, but setting 3 is beyond that version and costs 0; ware 2 at version 0 is
    // not owned and costs 0 as well.
    const Case cases[] = {
        {9, 1, 0 << 6, 10}, {9, 3, 1 << 6, 25}, {9, 3, 2 << 6, 30}, {9, 3, 3 << 6, 0}, {7, 4, 2 << 6, 105},
        {7, 4, 3 << 6, 30}, {13, 3, 0, 0},      {0, 2, 0, 50},      {2, 0, 0, 0},      {12, 2, 0, 40},
    };
    for (const Case& c : cases)
    {
        p.hardware_version[c.index] = c.version;
        p.hardware_status[c.index] = c.status;
        EXPECT_EQ(ware_energy_use(c.index), c.use)
            << c.index << " v" << int(c.version) << " s" << (c.status >> 6);
    }
}

TEST_F(Wares, ToggleRulesEnergyAndDrain)
{
    // A combat program outside cyberspace, hardware in cyberspace: nothing.
    p.software_version[2] = 1;
    // The cyberspace flag decides which kind may switch: this same call is refused here and
    // accepted below once the flag is set, while hardware 9 behaves the other way round.
    ware_toggle(WARE_COMBAT, 2);
    EXPECT_EQ(p.software_status[2], 0);
    p.hardware_version[9] = 2;
    g_cyber = true;
    ware_toggle(WARE_HARDWARE, 9);
    EXPECT_EQ(p.hardware_status[9], 0);
    ware_toggle(WARE_COMBAT, 2);
    EXPECT_EQ(p.software_status[2], 1);
    g_cyber = false;

    // The lantern: on at its energy cost, off gives it back.
    p.hardware_status[9] = 1 << 6;
    // Setting 1 at version 2 adds 25 to the drain, and the second toggle must take off the same 25
    // to end at 0.
    ware_toggle(WARE_HARDWARE, 9);
    EXPECT_TRUE(p.hardware_status[9] & WARE_STATUS_ON);
    EXPECT_EQ(p.energy_drain, 25);
    EXPECT_TRUE(p.hud_flags & 0x2000000);
    ware_toggle(WARE_HARDWARE, 9);
    EXPECT_EQ(p.energy_drain, 0);

    // Not enough energy: (use + 4) / 5 = 10 needed for the 50 of hardware 0.
    p.hardware_version[0] = 1;
    // One below the limit: (50 + 4) / 5 is 10 in integer division, so 9 is refused with the
    // message and 10 is accepted. A refusal leaves the status byte untouched.
    p.energy = 9;
    ware_toggle(WARE_HARDWARE, 0);
    EXPECT_EQ(p.hardware_status[0], 0);
    EXPECT_STREQ(last_message, "No power");
    p.energy = 10;
    ware_toggle(WARE_HARDWARE, 0);
    EXPECT_EQ(p.hardware_status[0] & 1, 1);
}

TEST_F(Wares, ShieldSettingsAbsorbAndThreshold)
{
    p.hardware_version[7] = 4;
    for (u8 s = 0; s < 4; ++s)
    {
        // Writing the whole byte also clears the on bit, so each pass starts switched off and the
        // first toggle switches on at setting s.
        p.hardware_status[7] = (u8)(s << 6);
        ware_toggle(WARE_HARDWARE, 7);
        EXPECT_EQ(p.shield_absorb, shield_absorb_table[s]);
        EXPECT_EQ(p.shield_threshold, shield_threshold_table[s]);
        ware_toggle(WARE_HARDWARE, 7);
        EXPECT_EQ(p.shield_absorb, 0);
    }
    EXPECT_EQ(shield_absorb_table[3], 75);
    EXPECT_EQ(shield_threshold_table[3], 30);
    // Four switch-ons and four switch-offs at different costs must cancel out, so each switch-off
    // gives back exactly what its own setting had added.
    EXPECT_EQ(p.energy_drain, 0);
}

TEST_F(Wares, LanternHotkeyStepsDownThenOffThenHighest)
{
    p.hardware_version[9] = 3;
    p.hardware_status[9] = (1 << 6) | 1;
    // The status byte was written directly rather than by a toggle, so the 25 that belongs to
    // setting 1 is entered by hand. The hotkey then moves the drain to 10 for setting 0, to 0 when
    // off, and to 30 for setting 2, the highest that version 3 offers.
    p.energy_drain = 25;
    EXPECT_TRUE(lantern_hotkey());
    EXPECT_EQ(p.hardware_status[9] >> 6, 0);
    EXPECT_EQ(p.energy_drain, 10);
    EXPECT_TRUE(lantern_hotkey());
    EXPECT_EQ(p.hardware_status[9] & 1, 0) << "on at setting 0: off";
    EXPECT_EQ(p.energy_drain, 0);
    EXPECT_TRUE(lantern_hotkey());
    EXPECT_EQ(p.hardware_status[9], (2 << 6) | 1) << "comes on at the highest setting";
    EXPECT_EQ(p.energy_drain, 30);
    p.hardware_version[9] = 0;
    // With no lantern owned the hotkey reports that it did nothing.
    EXPECT_FALSE(lantern_hotkey());
}

TEST_F(Wares, LanternLightPerStep)
{
    p.hardware_version[9] = 3;
    p.hardware_status[9] = (2 << 6) | 1;
    // A reference, so the checks after the second call see the new values and not a copy of the
    // first.
    const RenderLight& light = render_context.light;
    lantern_apply_light(0);
    EXPECT_EQ(light.ramp_offset, 21 * FIX_ONE);
    EXPECT_EQ(light.near_dist, 1);
    lantern_apply_light(2);
    // Step 2 raises the offset by 2 * 8192 = 16384 raw units plus three whole ones over step 0,
    // and moves the near distance from 1 to 2.
    EXPECT_EQ(light.ramp_offset, 21 * FIX_ONE + 2 * 8192 + 3 * FIX_ONE);
    EXPECT_EQ(light.near_dist, 2);
}

TEST_F(Wares, TurboProgramRestartsItsTimer)
{
    g_cyber = true;
    p.software_version[10] = 3;
    p.game_time = 1000;
    ware_toggle(WARE_MISC, 0);
    // The version of this program works as a count of uses: switching on takes one off, 3 to 2 and
    // later 2 to 1, while switching off takes none.
    EXPECT_EQ(p.software_version[10], 2);
    EXPECT_EQ(ware_timers[0], 1000u + 8400u);
    EXPECT_TRUE(p.hud_flags & 0x4000);
    p.game_time = 5000;
    ware_toggle(WARE_MISC, 0); // off: nothing to undo
    // The timer is set afresh from the current time, 5000 + 8400 = 13400, and not added to the
    // earlier end at 9400.
    ware_toggle(WARE_MISC, 0);
    EXPECT_EQ(p.software_version[10], 1);
    EXPECT_EQ(ware_timers[0], 5000u + 8400u);
    EXPECT_TRUE(p.hud_flags & 0x4000);
    // The end time itself counts as expired: at 13399 the effect still runs, at 13400 the timer
    // returns to 0 and the HUD flag goes.
    p.game_time = 5000 + 8400 - 1;
    wares_check_timers();
    EXPECT_TRUE(p.hud_flags & 0x4000);
    p.game_time = 5000 + 8400;
    wares_check_timers();
    EXPECT_EQ(ware_timers[0], 0u);
    EXPECT_FALSE(p.hud_flags & 0x4000);
}

TEST_F(Wares, FullScreenWareSwitchesAnywhere)
{
    p.hardware_version[10] = 1;
    g_cyber = true;
    // The request flags are global and not cleared by the fixture, so they are emptied before the
    // toggle, to show that the toggle set the bit, and again at the end so that no mode change
    // stays pending.
    game_request_flags = 0;
    ware_toggle(WARE_HARDWARE, 10);
    EXPECT_EQ(loop_requested, LOOP_FULLSCREEN);
    EXPECT_TRUE(game_request_flags & LOOP_CHANGE_PENDING);
    game_request_flags = 0;
}
} // namespace

namespace
{
// Leaving play switches the active wares' effects off through the game's own
// step: the lantern's light goes, its on state stays for the return.
TEST_F(Wares, LeavingPlaySwitchesTheLanternsLightOff)
{
    wares_install_hooks();
    p.hardware_version[9] = 2;
    p.hardware_status[9] = 1 << 6;
    ware_toggle(WARE_HARDWARE, 9);
    ASSERT_TRUE(p.hardware_status[9] & WARE_STATUS_ON);
    // Bit 0x02 of lantern_state follows the light itself, while WARE_STATUS_ON records that the
    // player has the lantern switched on. The two must be able to differ, or the return to play
    // would not know what to restore.
    ASSERT_TRUE(p.lantern_state & 0x02);
    switch_off_timed_effects(0);
    EXPECT_TRUE(p.lantern_state & 0x02) << "before a save nothing moves";
    switch_off_timed_effects(1);
    EXPECT_FALSE(p.lantern_state & 0x02);
    EXPECT_TRUE(p.hardware_status[9] & WARE_STATUS_ON);
}
} // namespace

namespace
{
// What a save or a load takes down comes back afterwards: the movement
// mode after a save (its off function clears it even without apply), the
// lantern's light after a load.
TEST_F(Wares, ActiveWaresComeBackAfterASaveAndALoad)
{
    wares_install_hooks();
    p.hardware_version[WARE_MOTION] = 2;
    p.hardware_status[WARE_MOTION] = 1 << 6;
    ware_toggle(WARE_HARDWARE, WARE_MOTION);
    p.hardware_version[WARE_LANTERN] = 2;
    ware_toggle(WARE_HARDWARE, WARE_LANTERN);
    // Setting 1 selects mode 2; mode 0 means that no movement effect is active.
    ASSERT_EQ(motion_hardware_mode, 2);
    ASSERT_TRUE(p.lantern_state & 0x02);

    // The argument 0 stands for a save and 1 for a load or for leaving play; the matching call
    // with the same argument brings the effects back.
    switch_off_timed_effects(0);
    EXPECT_EQ(motion_hardware_mode, 0);
    timed_effects_up(0);
    EXPECT_EQ(motion_hardware_mode, 2) << "after a save";

    timed_effects_down(1);
    EXPECT_FALSE(p.lantern_state & 0x02);
    timed_effects_up(1);
    EXPECT_TRUE(p.lantern_state & 0x02) << "after a load";
    EXPECT_EQ(motion_hardware_mode, 2);
    EXPECT_TRUE(p.hardware_status[WARE_LANTERN] & WARE_STATUS_ON);
    // The fixture does not reset this global, so the active mode would otherwise reach the next
    // test.
    motion_hardware_mode = 0;
}
} // namespace

namespace
{
// Switching the view ware off plays the off sound from the ware's side of
// the screen; the toggle itself plays none for this ware.
// At the view ware's first version its page shows a progress line where
// the message line is: messages go to the centred status line meanwhile,
// and back to the line once the page is left.
TEST_F(Wares, TheProgressLineHoldsTheMessageArea)
{
    wares_install_hooks();
    p.hardware_version[2] = 1;
    view_ware_apply(0);
    ASSERT_EQ(inventory_page, INV_VIEW_PAGE);
    show_message_line("Seen");
    EXPECT_TRUE(p.hud_flags & HUD_FLAG_LAST_MESSAGE) << "on the status line";
    // Changing the page alone is not enough here: view_ware_progress runs next, and after it
    // messages return to the line.
    inventory_page = 0;
    view_ware_progress();
    show_message_line("Back");
    EXPECT_FALSE(p.hud_flags & HUD_FLAG_LAST_MESSAGE) << "on the line again";
    p.hardware_version[2] = 3;
    inventory_page = INV_VIEW_PAGE;
    view_ware_apply(0);
    show_message_line("Later version");
    EXPECT_FALSE(p.hud_flags & HUD_FLAG_LAST_MESSAGE) << "no progress line";
    message_area_taken = nullptr;
    view_ware_reset();
}

TEST_F(Wares, ViewWareOffPlaysItsSound)
{
    QuietClassicGame quiet;
    const bool keptDigital = sound_digital_available, keptEffects = sound_effects_on;
    // Both switches are forced on so that the sound request is made whatever the settings were;
    // the old values are put back at the end.
    sound_digital_available = sound_effects_on = true;
    p.hardware_version[2] = 1;
    ware_toggle(WARE_HARDWARE, 2);
    ASSERT_TRUE(p.hardware_status[2] & WARE_STATUS_ON);
    // Cleared after switching on, so the values checked below can come only from switching off.
    sfx_params = snd_voice_params{};
    ware_toggle(WARE_HARDWARE, 2);
    EXPECT_FALSE(p.hardware_status[2] & WARE_STATUS_ON);
    EXPECT_EQ(sfx_params.sound_number, SFX_FIRST_SAMPLE + 1);
    EXPECT_EQ(sfx_params.pan, 5);
    // The pan of 5 applies to this one sound; the default must read 64 afterwards, or later sounds
    // would come from the side too.
    EXPECT_EQ(sfx_default_pan, 64);
    sound_digital_available = keptDigital;
    sound_effects_on = keptEffects;
}
} // namespace
