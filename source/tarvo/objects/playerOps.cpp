// The player record's set-up, cheats, energy and security meter.
#include "source/tarvo/objects/playerOps.h"
#include "source/libraries/fixedpoint/fix.h"
#include "source/tarvo/core/gameState.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/cvar.h"
#include <cstring>

// Sets up and changes the player record. A new game clears it through reset_player_record, which
// applies the basic set-up and then the starting values, and place_new_player then creates the
// object in the level. The remaining functions handle energy, the security value kept per level in
// the quest variables, and the developer cheats. They work on the shared player record, so console
// commands are posted to the game thread instead of changing it directly.
i32 view_pitch_copy;

void set_view_pitch_copy(i32 pitch)
{
    // Negative pitches wrap into a 16-bit circle: -1 becomes 0xFFFF.
    view_pitch_copy = pitch < 0 ? pitch + 0x10000 : pitch;
}

namespace
{
// The number of types in each subclass, used as the modulus when a random weapon is picked.
const u8 kWeaponTypes[6] = {5, 2, 2, 2, 3, 2}; // class 0 subclasses

void SetQuestBit(PlayerRecord* p, i32 bit)
{
    // Bit 225 is bit 1 of byte 28.
    p->quest_bits[bit >> 3] |= (u8)(1 << (bit & 7));
}

// Builds a code of three decimal digits, one per four bits, so rolls of 4, 0 and 7 give 0x407.
u16 RandomCode()
{
    RandGen& g = rand_gen_table[0];
    u16 code = 0;
    for (i32 k = 0; k < 3; k++)
    {
        const u32 r = g.next ? g.next(&g.state) : (u32)crt_rand() << 17;
        code = (u16)(code << 4 | (u16)(((u64)r * 10) >> 32));
    }
    return code;
}

i32 SecurityWeight(i32 triple)
{
    // Objects with no weight give 0, which leaves the level's value unchanged.
    return triple == 0x070005 ? 10 : triple == 0x070008 ? 50 : triple == 0x070504 ? 5 : 0;
}

void HudFlag(u32 flag, u32 duration)
{
    tarvo::ObjectsInterface().HudShowFlag(flag, duration);
}

void ZeroVessometerCommand()
{
    tarvo::Game().PostToGameThread(&zero_vessometer);
}
} // namespace

void init_player_record(PlayerRecord* p)
{
    const zulCvar* detail = Cvar_Find("detail");
    p->detail_level = detail ? (u8) const_cast<zulCvar*>(detail)->GetInt() : 0;
    for (i16& s : p->level_initial_security)
        s = -1;
    p->player_obj = 0;
    p->target_obj = 0;
    std::memset(p->damage_over_time, 0, sizeof p->damage_over_time);
    p->last_fire_time = 0;
    // Rolls only while the two codes are equal, as they are in a cleared record, so codes that
    // already differ are kept. The guard ends the loop if the random source keeps repeating
    // itself.
    for (i32 guard = 0; p->quest_vars[31] == p->quest_vars[32] && guard < 1000; guard++)
    {
        p->quest_vars[31] = (i16)RandomCode();
        p->quest_vars[32] = (i16)RandomCode();
    }
    p->quest_vars[48] = 0;
    p->mfd_saved_slot[0] = p->mfd_saved_slot[1] = 0xFF;
    p->mfd_default_func[0] = p->mfd_default_func[1] = 0;
    for (i32 m = 0; m < 2; m++)
        for (i32 k = 0; k < 5; k++)
            p->mfd_slot_map[m][k] = (u8)k;
    for (i32 k = 0; k < 7; k++)
        p->mfd_slot_func[k] = (u8)k;
    p->hardware_version[10] = 1;
    p->sel_byte_2 = 0xFF;
    p->current_selection[8] = 0xFF;
}

void set_new_game_player_defaults(PlayerRecord* p)
{
    p->level = 1;
    std::memset(p->general_items, 0, sizeof p->general_items);
    p->hit_points = 212;
    p->cyber_integrity = 255;
    p->regen_rate = 0;
    p->cyber_time_left = 504000;
    p->body_field_2 = 100;
    p->body_field_3 = 400;
    p->body_byte = 100;
    p->shield_absorb = 0;
    p->energy = 255;
    // A cleared slot would read as a weapon of subclass 0, so empty slots need 0xFF.
    for (WeaponSlot& w : p->weapon_slots)
        w.subclass = 0xFF;
    for (u16& t : p->grenade_timer)
        t = 70;
    p->message_state[26] = 0x80;
    static const u16 kRanges[][2] = {{1, 3},   {16, 16}, {18, 18},   {21, 26},   {32, 33},
                                     {36, 37}, {75, 95}, {112, 127}, {160, 169}, {192, 207}};
    // Both ends of a range are included, so {16, 16} sets one bit.
    for (const auto& r : kRanges)
        for (i32 b = r[0]; b <= r[1]; b++)
            SetQuestBit(p, b);
    // Sets only the odd bits from 225 to 299.
    for (i32 b = 225; b <= 299; b += 2)
        SetQuestBit(p, b);
    p->quest_vars[3] = 2;
    p->quest_vars[12] = 3;
    p->quest_vars[51] = 256;
}

void reset_player_record(PlayerRecord* p)
{
    char name[PLAYER_NAME_SIZE];
    u8 difficulty[4];
    std::memcpy(name, p->name, sizeof name);
    std::memcpy(difficulty, p->difficulty, sizeof difficulty);
    // Clears everything, so name and difficulty are saved around it. The set-up must follow: it
    // relies on equal quest variables to roll new codes.
    std::memset(p, 0, sizeof *p);
    std::memcpy(p->name, name, sizeof name);
    std::memcpy(p->difficulty, difficulty, sizeof difficulty);
    init_player_record(p);
    set_new_game_player_defaults(p);
    p->view_pitch = 0;
    view_pitch_copy = 0;
}

i32 place_new_player()
{
    ObjLoc loc = {PLAYER_START_X, PLAYER_START_Y, 0, 0, PLAYER_START_HEADING, 0};
    // create_player_object stands the player on the floor of its tile.
    const i32 result = create_player_object(&loc);
    player->respawn_records[0] = 0;
    return result;
}

i32 give_player_all()
{
    PlayerRecord* p = player;
    for (u8& d : p->difficulty)
        d = 2;
    p->quest_vars[13] = p->quest_vars[14] = p->quest_vars[15] = p->quest_vars[30] = 2;
    // Entries 3 and 4 are left as they were.
    for (i32 w = 0; w < 15; w++)
        if (w != 3 && w != 4)
            p->hardware_version[w] = 1;
    for (i32 k = 0; k < 4; k++)
        p->software_version[k] = 1;
    p->software_version[7] = 1;
    for (i32 k = 0; k < 9; k++)
        p->software_version[10 + k] = k == 4 ? 255 : 1;
    // memset fills byte by byte, which gives each entry this count only because the arrays hold
    // u8.
    std::memset(p->ammo_clips, 5, sizeof p->ammo_clips);
    std::memset(p->drug_count, 55, sizeof p->drug_count);
    std::memset(p->grenade_count, 35, sizeof p->grenade_count);
    for (WeaponSlot& w : p->weapon_slots)
    {
        w.subclass = (u8)(crt_rand() % 6);
        w.type = (u8)(crt_rand() % kWeaponTypes[w.subclass]);
        // Subclasses 4 and 5 start with no heat and a setting of 30; the others get 20 rounds.
        if (w.subclass == 4 || w.subclass == 5)
        {
            w.ammo_or_heat = 0;
            w.setting_or_ammo_type = 30;
        }
        else
            w.ammo_or_heat = 20;
    }
    const i32 firstGun =
        class_type_index(MAKE_TRIPLE(0, p->weapon_slots[0].subclass, p->weapon_slots[0].type));
    // The first slot's weapon sets the fire rate, and an index outside the table gives 0.
    p->auto_fire_rate = firstGun >= 0 && firstGun < 16 ? gun_props[firstGun].fire_rate : 0;
    std::memset(p->message_group_count, 0x80, sizeof p->message_group_count);
    std::memset(p->message_state, 0x80, sizeof p->message_state);
    return 0;
}

u8 set_energy_drain(u8 value)
{
    if (value != player->energy_drain)
    {
        // The display is raised only when the value really changes, so setting the same drain
        // again shows nothing.
        HudFlag(HUD_FLAG_ENERGY_USE, 840);
        player->energy_drain = value;
    }
    return value;
}

void drain_player_energy(u8 amount)
{
    // Takes no more than is there, so the byte cannot wrap: asking 30 of 10 takes 10 and counts
    // 500 as used.
    const u8 taken = amount > player->energy ? player->energy : amount;
    player->energy = (u8)(player->energy - taken);
    game_request_flags |= 0x1; // the status display is drawn again
    tarvo::Game().CountEnergyUsed(50 * taken);
}

// Adds the object's weight to the current level's value and returns the sum: 20 with triple
// 0x070008 gives 70. Levels above 13 have no value here and return 0.
i16 security_value_for_object(ObjID id, bool announce)
{
    const i32 level = player->level;
    if (level > 13 || id <= 0 || id >= NUM_OBJECTS)
        return 0;
    const i16 old = player->quest_vars[QV_LEVEL_SECURITY + level];
    const i16 value = (i16)(old + SecurityWeight(obj_triple(objs[id])));
    if (value != old)
        set_level_security(value, announce);
    return value;
}

void set_level_security(i16 value, bool announce)
{
    const i32 level = player->level;
    if (level > 13)
        return;
    // Stored before the traps run, so they can already read the new value.
    player->quest_vars[QV_LEVEL_SECURITY + level] = value;
    if (announce)
    {
        tarvo::MfdSetSlotFunction(16, 4, 2);
        tarvo::Game().RunSecurityTraps();
        HudFlag(HUD_FLAG_SECURITY, 560);
    }
    // Reported even without an announcement, which only controls the panel, the traps and the HUD
    // flag.
    tarvo::ObjectsShell().SecurityValueChanged(value);
}

void zero_vessometer()
{
    const zulCvar* developer = Cvar_Find("developer");
    if (!developer || !const_cast<zulCvar*>(developer)->GetBool())
        return;
    // The cheat mark is set even when the level's value is already 0 and nothing else changes.
    player->quest_vars[QV_CHEATS_USED] = CHEATS_USED_MARK;
    if (player->level <= 13 && player->quest_vars[QV_LEVEL_SECURITY + player->level] > 0)
        set_level_security(0, false);
}

const char* player_name_text()
{
    // The buffer is shared, so the next call overwrites the text. The extra byte ends a name that
    // fills all 20 bytes.
    static char text[PLAYER_NAME_SIZE + 1];
    std::memcpy(text, player->name, PLAYER_NAME_SIZE);
    text[PLAYER_NAME_SIZE] = 0;
    return text;
}

void player_ops_register_commands()
{
    // Being static, the command is built on the first call only and outlives the function.
    static zulConsoleCommand zero_vessometer_command("zero_vessometer", &ZeroVessometerCommand);
}
