/*
 * Checks operations on the player's record and object: the reset for a new game, the name, the
 * handing out of items, energy, a console command for developers and the placement on the start
 * tile. Most tests set a few fields of the global player_state, run one operation and compare the
 * fields afterwards. Where an operation calls out to the interface or the game, the test installs
 * a small struct with tarvo::Install that overrides one method to record the call or carry it out.
 */
#include "mapFixture.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "objectTestSupport.h"
#include "source/tarvo/physics/physics.h"
#include "source/tarvo/objects/playerOps.h"
#include "source/tarvo/objects/terrainQuery.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/cvar.h"
#include <vector>

namespace
{
using PlayerOps = WorldTest;

// Outlives a single test, so the test that reads it clears it first.
std::vector<std::pair<u32, u32>> g_hud;

TEST_F(PlayerOps, ResetKeepsNameAndDifficultyAndSetsANewGame)
{
    std::strcpy(player_state.name, "Nadia");
    player_state.difficulty[2] = 3;
    player_state.hit_points = 9;
    player_state.quest_vars[44] = 69;
    reset_player_record(player);
    EXPECT_STREQ(player_state.name, "Nadia");
    EXPECT_EQ(player_state.difficulty[2], 3);
    EXPECT_EQ(player_state.hit_points, 212);
    EXPECT_EQ(player_state.quest_vars[44], 0);
    EXPECT_EQ(player_state.level, 1);
    EXPECT_EQ(player_state.level_initial_security[21], -1);
    // Each variable holds three decimal digits, four bits apiece, so 0x472 would pass and 0x4A2
    // would not.
    EXPECT_NE(player_state.quest_vars[31], player_state.quest_vars[32]);
    for (i32 v : {31, 32})
        for (i32 digit = 0; digit < 3; digit++)
            EXPECT_LE((player_state.quest_vars[v] >> (digit * 4)) & 15, 9);
    i32 bits = 0;
    for (u8 b : player_state.quest_bits)
        bits += __builtin_popcount(b);
    EXPECT_EQ(bits, 116);
    EXPECT_EQ(player_state.weapon_slots[6].subclass, 0xFF);
    EXPECT_EQ(player_state.hardware_version[10], 1);
    EXPECT_EQ(player_state.mfd_slot_func[6], 6);
    EXPECT_EQ(player_state.message_state[26], 0x80);
}

TEST_F(PlayerOps, AFullLengthNameReadsAsTwentyBytes)
{
    // Filling every byte leaves no room for a terminating zero. The 'B' would show up in the text
    // if the read ran on into that field.
    std::memset(player_state.name, 'A', PLAYER_NAME_SIZE);
    player_state.cyber_return_level = 'B';
    EXPECT_EQ(std::string(player_name_text()), std::string(PLAYER_NAME_SIZE, 'A'));
}

TEST_F(PlayerOps, GiveAllRerollsWeaponsAndRefillsButNeverTakesAWare)
{
    player_state.hardware_version[3] = 4;
    give_player_all();
    // Using up clips between the two calls shows that the second call refills them, from 1 back to
    // 5.
    player_state.ammo_clips[2] = 1;
    give_player_all();
    EXPECT_EQ(player_state.ammo_clips[2], 5);
    EXPECT_EQ(player_state.drug_count[6], 55);
    EXPECT_EQ(player_state.grenade_count[0], 35);
    EXPECT_EQ(player_state.hardware_version[3], 4);
    EXPECT_EQ(player_state.hardware_version[4], 0);
    EXPECT_EQ(player_state.software_version[14], 255);
    EXPECT_EQ(player_state.message_state[293], 0x80);
    for (const WeaponSlot& w : player_state.weapon_slots)
    {
        // An empty slot has subclass 0xFF, so this also proves that the slot was filled. It is an
        // assert because the next line looks up the type count by this subclass.
        ASSERT_LT(w.subclass, 6);
        EXPECT_LT(w.type, subclass_type_count(0, w.subclass));
        EXPECT_EQ(w.ammo_or_heat, w.subclass >= 4 ? 0 : 20);
    }
}

TEST_F(PlayerOps, EnergyDrainAndUse)
{
    g_hud.clear();
    struct Hud : ObjectInterfaceNone
    {
        void HudShowFlag(u32 flag, u32 time) override { g_hud.push_back({flag, time}); }
    } hud;
    tarvo::Install(&hud);
    // Methods of a local struct cannot use the test's automatic variables, so the total is static
    // and has to be zeroed by hand.
    static i32 used;
    used = 0;
    struct Counts : ObjectGameNone
    {
        void CountEnergyUsed(i32 amount) override { used += amount; }
    } counts;
    tarvo::Install(&counts);
    player_state.energy_drain = 7;
    // Setting the drain to the value it already has raises no flag; the change from 7 to 9 raises
    // exactly one.
    EXPECT_EQ(set_energy_drain(7), 7);
    EXPECT_TRUE(g_hud.empty());
    set_energy_drain(9);
    ASSERT_EQ(g_hud.size(), 1u);
    EXPECT_EQ(g_hud[0], std::make_pair(HUD_FLAG_ENERGY_USE, 840u));
    player_state.energy = 10;
    // Taking 25 from a store of 10 stops at 0 instead of going negative.
    drain_player_energy(25);
    EXPECT_EQ(player_state.energy, 0);
    EXPECT_EQ(used, 500);
}

TEST_F(PlayerOps, ZeroVessometerOnlyForDevelopers)
{
    player_state.level = 2;
    player_state.quest_vars[QV_LEVEL_SECURITY + 2] = 40;
    static i32 posted;
    posted = 0;
    struct Posts : ObjectGameNone
    {
        // Runs the posted function at once, so its effects can be checked as soon as the command
        // returns.
        void PostToGameThread(void (*call)()) override
        {
            posted++;
            call();
        }
    } posts;
    tarvo::Install(&posts);
    zulCvar* developer = Cvar_Find("developer");
    ASSERT_NE(developer, nullptr);
    developer->SetInt(0);
    Cmd_ExecuteString("zero_vessometer", 0, nullptr);
    // The work is posted even with developer at 0, so the refusal happens in the posted function
    // and not before it.
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(player_state.quest_vars[QV_LEVEL_SECURITY + 2], 40);
    EXPECT_EQ(player_state.quest_vars[QV_CHEATS_USED], 0);
    developer->SetInt(1);
    Cmd_ExecuteString("zero_vessometer", 0, nullptr);
    // Put back straight after the command, since the cvar is shared with later tests.
    developer->SetInt(0);
    EXPECT_EQ(player_state.quest_vars[QV_LEVEL_SECURITY + 2], 0);
    EXPECT_EQ(player_state.quest_vars[QV_CHEATS_USED], CHEATS_USED_MARK);
}

TEST_F(PlayerOps, TheNewPlayerStandsOnTile30By22)
{
    PhysInitConfig cfg = {FX(68), 0};
    phys_init(&cfg);
    install_contact_handlers();
    phys_set_terrain_query(&check_terrain_collision);
    MakeRoom(20, 15, 40, 30, 2);
    reset_player_record(player);
    ASSERT_EQ(place_new_player(), 0);
    const ObjRecord& p = objs[player_state.player_obj];
    EXPECT_EQ(p.loc.x >> 8, 30);
    EXPECT_EQ(p.loc.y >> 8, 22);
    EXPECT_EQ(p.loc.heading, 0xC0);
    EXPECT_NEAR(p.loc.z, 16 + 32, 4); // floor 2 units (a quarter tile), half a tile up
    // The query is a global hook; it is taken out so that physics in later tests does not call it.
    phys_set_terrain_query(nullptr);
}
} // namespace
