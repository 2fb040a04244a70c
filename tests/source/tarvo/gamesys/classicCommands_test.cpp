// The classic commands: registered from their table, and the weapon reload
// and HUD colour commands typed as a key binding types them, each reaching
// its body on the game thread.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "source/tarvo/gamesys/classicCommands.h"
#include "source/tarvo/gamesys/gameThreadQueue.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/playerState.h"
#include "tests/support/recordingApp.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "tests/support/tarvoTables.h"

namespace
{
// At file scope because the local struct in SetUp cannot reach members of the fixture; SetUp
// clears it for each test.
int s_colour_steps = 0;

// Swaps the live gun and ammunition tables for tiny ones with known numbers, so that a typed
// command can be checked by its effect on player_state.
class ClassicCommandBodies : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The length is that of the live table, so savedGuns and savedAmmo must be at least as
        // large as gun_props and ammo_props.
        std::memcpy(savedGuns, gun_props, sizeof gun_props);
        std::memcpy(savedAmmo, ammo_props, sizeof ammo_props);
        std::memset(&player_state, 0, sizeof player_state);
        // After the fill above, subclass 0 would name the real gun that slot 0 gets below, so the
        // slots are first set to 0xFF.
        for (WeaponSlot& s : player_state.weapon_slots)
            s.subclass = 0xFF;
        // Gun 0x000000 takes ammunition types 0 and 1 of subclass 0.
        std::memset(gun_props, 0, sizeof gun_props);
        std::memset(ammo_props, 0, sizeof ammo_props);
        gun_props[0].flags = 0x03;
        ammo_props[0].b8 = 9;
        ammo_props[1].b8 = 12;
        player_state.weapon_slots[0] = {0, 0, 0, 0, 0};
        player_state.current_weapon = 0;
        s_colour_steps = 0;
        paused = 0;
        // Static, so that the object is still alive when a command reaches it after SetUp has
        // returned.
        static struct : PlayerInterfaceNone
        {
            bool HudCycleColourScheme() override
            {
                ++s_colour_steps;
                return true;
            }
        } s_interface;
        tarvo::Install(&s_interface);
    }
    void TearDown() override
    {
        std::memcpy(gun_props, savedGuns, sizeof gun_props);
        std::memcpy(ammo_props, savedAmmo, sizeof ammo_props);
        std::memset(&player_state, 0, sizeof player_state);
        hotkey_context = 0;
    }
    // The order matters: the command text is executed first, then the context is set to the game,
    // and then the posted calls are run. A test looks at the results after this last step.
    static void Type(const char* text)
    {
        Cmd_ExecuteString(text);
        hotkey_context = HOTKEY_CONTEXT_GAME;
        run_posted_calls();
    }
    zultest::ScopedRecordingApp capture;
    PlayerInterfaceTablesSaver savedHooks;
    GunProps savedGuns[16];
    AmmoProps savedAmmo[15];
};
} // namespace

// The player starts with one clip of type 0 and five loose rounds of type 1. The first command
// puts 9 rounds in the slot; the second unloads them, which brings ammo_clips[0] back to 1, and
// loads the 5 loose rounds.
TEST_F(ClassicCommandBodies, ReloadLoadsTheCurrentOrTheNextAmmunition)
{
    player_state.ammo_clips[0] = 1;
    player_state.ammo_loose[1] = 5;
    Type("reload_weapon 0");
    EXPECT_EQ(player_state.weapon_slots[0].ammo_or_heat, 9) << "a clip of type 0";
    Type("reload_weapon 1");
    EXPECT_EQ(player_state.weapon_slots[0].setting_or_ammo_type, 1) << "the next type";
    EXPECT_EQ(player_state.weapon_slots[0].ammo_or_heat, 5);
    EXPECT_EQ(player_state.ammo_clips[0], 1) << "type 0 went back as a clip";
    EXPECT_EQ(capture.app.warnings.find("not built yet"), std::string::npos) << capture.app.warnings;
}

TEST_F(ClassicCommandBodies, HudColourStepsTheSchemeThroughTheInterface)
{
    Type("hud_color");
    Type("hud_color");
    // Two typed commands must give two steps, so a call that is lost or run twice shows up here.
    EXPECT_EQ(s_colour_steps, 2);
    EXPECT_EQ(capture.app.warnings.find("not built yet"), std::string::npos) << capture.app.warnings;
    i32 index = -1;
    for (i32 i = 0; i < classic_command_count(); ++i)
        if (std::strcmp(classic_command_name(i), "hud_color") == 0)
            index = i;
    EXPECT_GE(index, 0) << "the command is the classic game's own";
}

// Every row of the table is a console command, in table order, each name
// once: the count and the names come from the rows.
TEST(ClassicCommands, RegisteredInTableOrder)
{
    const i32 count = classic_command_count();
    ASSERT_GT(count, 0);
    EXPECT_EQ(classic_command_name(count), nullptr);
    // Looks for the table as an ordered subsequence of the console's list: other commands may
    // stand between the rows, but a row that is missing or out of order stops next short of count.
    // The test against count keeps the null name past the end away from strcmp.
    i32 next = 0;
    for (zulConsoleCommand* c = Cmd_First(); c; c = c->Next())
        if (next < count && std::strcmp(c->GetName(), classic_command_name(next)) == 0)
            next++;
    EXPECT_EQ(next, count);
    for (i32 i = 0; i < count; ++i)
        for (i32 j = i + 1; j < count; ++j)
            EXPECT_STRNE(classic_command_name(i), classic_command_name(j));
}

// A known name and bare hex digits lead to the same triple, and text that is neither gives 0.
TEST(ClassicCommands, SummonNamesAndHex)
{
    EXPECT_EQ(summon_triple_from_argument("cyber_vessak"), 0x0E0305);
    EXPECT_EQ(summon_triple_from_argument("e0305"), 0x0E0305);
    EXPECT_EQ(summon_triple_from_argument("warden"), 0x0E0401);
    EXPECT_EQ(summon_triple_from_argument("nonsense"), 0);
}
