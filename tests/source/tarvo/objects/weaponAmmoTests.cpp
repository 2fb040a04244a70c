/*
 * Checks how a weapon slot is read, loaded, unloaded and charged for an energy shot. The fixture
 * leaves one usable weapon, in slot 0, and small property tables, so the expected counts follow
 * from the numbers set here. The tests call the slot functions directly, then read back the clips,
 * loose rounds, heat and energy.
 */
#include "objectTestSupport.h"
#include "source/tarvo/objects/weaponAmmo.h"

namespace
{
class WeaponAmmo : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        std::memset(gun_props, 0, sizeof gun_props);
        std::memset(ammo_props, 0, sizeof ammo_props);
        // 0xFF marks a slot as empty, so slot 0 holds the only weapon in these tests.
        for (WeaponSlot& s : player_state.weapon_slots)
            s.subclass = 0xFF;
        // Gun 0x000000 takes ammunition subclass 0, types 0 and 1.
        gun_props[0].flags = 0x03;
        ammo_props[0].b8 = 9; // rounds per clip
        ammo_props[1].b8 = 12;
        player_state.weapon_slots[0] = {0, 0, 0, 0, 0};
        player_state.current_weapon = 0;
    }
};

TEST_F(WeaponAmmo, SlotsNamingNoWeaponReadAsEmpty)
{
    // Types 4 and 1 are the last that subclasses 0 and 5 accept. Slot indices 7 and 200 must give
    // null although slot 0 itself is valid in those rows.
    struct Case
    {
        u8 subclass, type, current;
        bool valid;
    } cases[] = {{0, 4, 0, true},  {0, 5, 0, false},    {5, 1, 0, true},  {5, 2, 0, false},
                 {6, 0, 0, false}, {0xFF, 0, 0, false}, {0, 0, 7, false}, {0, 0, 200, false}};
    for (const Case& c : cases)
    {
        player_state.weapon_slots[0] = {c.subclass, c.type, 0, 0, 0};
        player_state.current_weapon = c.current;
        EXPECT_EQ(current_weapon_slot() != nullptr, c.valid) << (int)c.subclass << " " << (int)c.type;
    }
}

TEST_F(WeaponAmmo, UnloadingTurnsLooseRoundsIntoClips)
{
    // 20 rounds at 9 to a clip make 2 clips, with 20 - 18 = 2 left loose.
    player_state.ammo_loose[0] = 20;
    player_state.weapon_slots[0].ammo_or_heat = 0;
    unload_weapon_ammo();
    EXPECT_EQ(player_state.ammo_clips[0], 2);
    EXPECT_EQ(player_state.ammo_loose[0], 2);
}

TEST_F(WeaponAmmo, ReloadTakesAClipThenLooseRoundsThenAnotherType)
{
    player_state.ammo_clips[0] = 1;
    player_state.ammo_loose[1] = 5;
    reload_weapon_run(0);
    EXPECT_EQ(player_state.weapon_slots[0].ammo_or_heat, 9);
    EXPECT_EQ(player_state.ammo_clips[0], 0);
    // The same type again: the nine rounds go back as a clip, which loads.
    reload_weapon_run(0);
    EXPECT_EQ(player_state.weapon_slots[0].ammo_or_heat, 9);
    // The next type in the ring: type 1's loose rounds.
    reload_weapon_run(1);
    EXPECT_EQ(player_state.weapon_slots[0].setting_or_ammo_type, 1);
    EXPECT_EQ(player_state.weapon_slots[0].ammo_or_heat, 5);
    EXPECT_EQ(player_state.ammo_clips[0], 1);
    u8 types[3];
    i32 sub = -1;
    // Only type 0 is reported: its nine rounds went back as a clip, while type 1's five loose
    // rounds are now in the gun.
    EXPECT_EQ(weapon_ammo_types(0, 0, types, &sub), 1);
    EXPECT_EQ(types[0], 0);
    EXPECT_EQ(weapon_ammo_types(3, 0, types, &sub), 0); // hand-to-hand
}

TEST_F(WeaponAmmo, EnergyWeaponChargeHeatAndCost)
{
    // With factor 40, setting 50 costs 50 * 40 / 100 = 20 energy and adds 50 / 2 = 25 heat, so 19
    // energy is refused and 20 is just enough. At heat 79 only 100 - 79 = 21 of the setting is
    // left, which costs 840 / 100 = 8. A refusal changes neither energy nor heat.
    struct Case
    {
        u8 heat, setting, energy;
        bool fires;
        u8 energy_after, heat_after;
    } cases[] = {
        {79, 50, 200, true, 200 - 21 * 40 / 100, 79 + 10}, // setting cut to 21
        {80, 50, 200, false, 200, 80},
        {0, 50, 19, false, 19, 0},
        {0, 50, 20, true, 0, 25},
        {0, 50 | ENERGY_OVERLOAD, 200, true, 200 - 80, 100}, // twice the full cost
    };
    for (const Case& c : cases)
    {
        WeaponSlot s = {4, 0, c.heat, c.setting, 0};
        player_state.energy = c.energy;
        const i32 setting = (c.setting & ENERGY_OVERLOAD) ? 100 : c.setting;
        EXPECT_EQ(energy_weapon_charge(&s, setting, 40), c.fires) << (int)c.heat << " " << (int)c.energy;
        EXPECT_EQ(player_state.energy, c.energy_after) << (int)c.heat;
        EXPECT_EQ(s.ammo_or_heat, c.heat_after) << (int)c.heat;
    }
}
} // namespace
