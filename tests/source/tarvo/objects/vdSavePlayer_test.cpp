/*
 * Checks that a player record keeps its contents when packed to bytes and read back, in a standard
 * form of 1429 bytes and a DOS form of 1397. Packing picks the form from a console variable, while
 * reading picks it from the byte count it is given. The tests build a record, pass it through Pack
 * and Unpack, and compare memory and bytes through one shared table of field offsets. The later
 * tests cover DOS conversions, name encoding, refused sizes and the variable's registration.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <random>
#include <vector>

#include "source/tarvo/objects/vdSaveRecords.h"
#include "source/tarvo/objects/player.h"
#include "tests/source/tarvo/objects/vdSaveTestSupport.h"
#include "zulEngine/source/core/cvar.h"

namespace
{
// Selects the packed form for one scope. Leaving the scope sets "0", not the earlier value, so an
// inner guard would also end the effect of an outer one.
struct DosSaves
{
    explicit DosSaves(bool on) { dos_compatible_savegames.Set(on ? "1" : "0"); }
    ~DosSaves() { dos_compatible_savegames.Set("0"); }
};

// Every byte its own value, but a readable name and flags that are 0 or 1.
PlayerRecord PatternRecord()
{
    PlayerRecord r;
    u8* p = (u8*)&r;
    // Since 7 is odd, the values repeat only after 256 bytes: byte 0 is 3, byte 36 is 255, byte 37
    // is 6. A field displaced by less than 256 bytes therefore differs from its expected contents.
    for (size_t i = 0; i < sizeof r; i++)
        p[i] = (u8)(i * 7 + 3);
    std::memset(r.name, 0, sizeof r.name);
    std::strcpy(r.name, "Kestrel");
    r.move_state_2[1] = 1;
    r.status_byte_2 = 0;
    r.hud_byte = 1;
    r.dead = 1;
    r.spare_byte = 0;
    return r;
}

std::vector<u8> Pack(const PlayerRecord& r)
{
    // The buffer is larger than either form, and the non-zero fill keeps bytes the packer skipped
    // from passing for zero padding.
    std::vector<u8> out(2000, 0xEE);
    u8* cursor = out.data();
    const i32 n = pack_player_state(&cursor, &r);
    // The returned count and the cursor's advance must agree, because the count then decides how
    // much of the buffer is kept.
    EXPECT_EQ(cursor - out.data(), n);
    out.resize((size_t)n);
    return out;
}

PlayerRecord Unpack(const std::vector<u8>& bytes)
{
    PlayerRecord r;
    // A member the reader leaves untouched keeps 0xCD, so the later checks for zero show that
    // zeros were really written.
    std::memset(&r, 0xCD, sizeof r);
    const u8* cursor = bytes.data();
    // The size alone tells the reader which form it has. EXPECT is used because ASSERT cannot
    // return from a function with a result.
    EXPECT_EQ(unpack_player_state(&r, &cursor, (i32)bytes.size()), (i32)bytes.size());
    EXPECT_EQ(cursor, bytes.data() + bytes.size());
    return r;
}

// Field, its place in memory, its packed offsets (standard and DOS), bytes.
struct Row
{
    const char* name;
    // Kept apart from the packed offsets because the record in memory has alignment gaps that the
    // packed bytes lack.
    size_t memory;
    i32 offset;
    // Equal to the standard offset up to puzzle_state, then 32 less: the DOS form stores 32 bytes
    // of that field instead of 64, so the next field moves from 775 to 743.
    i32 dos;
    i32 size;
};

#define ROW(f, off, dos, size)                                                                               \
    {                                                                                                        \
#f, offsetof(PlayerRecord, f), off, dos, size                                                        \
    }
// Both table-driven tests compare just the ranges listed here, so a new field needs its own row.
// The puzzle_state row has size 32, the part both forms store, and the name at bytes 0 to 19 is
// checked separately.
const Row kRows[] = {
    ROW(cyber_return_level, 20, 20, 1),
    ROW(difficulty, 21, 21, 4),
    ROW(spare_bytes, 25, 25, 3),
    ROW(game_time, 28, 28, 4),
    ROW(time_field_1, 32, 32, 4),
    ROW(last_drug_tick, 36, 36, 4),
    ROW(last_ware_tick, 40, 40, 4),
    ROW(last_anim_tick, 44, 44, 4),
    ROW(time_field_2, 48, 48, 4),
    ROW(tick_delta, 52, 52, 4),
    ROW(detail_level, 56, 56, 1),
    ROW(level, 57, 57, 1),
    ROW(level_initial_security, 58, 58, 44),
    ROW(move_state, 102, 102, 6),
    ROW(player_obj, 108, 108, 2),
    ROW(cyber_return_loc, 110, 110, 8),
    ROW(save_field_1, 118, 118, 4),
    ROW(general_items, 122, 122, 28),
    ROW(move_state_2, 150, 150, 4),
    ROW(move_field, 154, 154, 2),
    ROW(hit_points, 156, 156, 1),
    ROW(cyber_integrity, 157, 157, 1),
    ROW(regen_rate, 158, 158, 2),
    ROW(damage_over_time, 160, 160, 8),
    ROW(trap_field_1, 168, 168, 2),
    ROW(trap_field_2, 170, 170, 2),
    ROW(energy, 172, 172, 1),
    ROW(energy_drain, 173, 173, 1),
    ROW(status_byte_1, 174, 174, 1),
    ROW(status_byte_2, 175, 175, 1),
    ROW(status_word, 176, 176, 2),
    ROW(cyber_time_left, 178, 178, 4),
    ROW(quest_bits, 182, 182, 64),
    ROW(quest_vars, 246, 246, 128),
    ROW(hud_flags, 374, 374, 4),
    ROW(hud_byte, 378, 378, 1),
    ROW(fatigue, 379, 379, 4),
    ROW(fatigue_rate, 383, 383, 2),
    ROW(body_field_1, 385, 385, 2),
    ROW(body_field_3, 389, 389, 2),
    ROW(body_byte, 391, 391, 1),
    ROW(lantern_state, 394, 394, 1),
    ROW(mfd_slot_map, 395, 395, 10),
    ROW(mfd_slot_status, 405, 405, 7),
    ROW(mfd_slot_func, 412, 412, 7),
    ROW(mfd_func_state, 419, 419, 32),
    ROW(mfd_func_data, 451, 451, 256),
    ROW(mfd_current_slot, 707, 707, 2),
    ROW(mfd_default_func, 709, 709, 2),
    ROW(puzzle_state, 711, 711, 32),
    ROW(mfd_saved_slot, 775, 743, 2),
    ROW(hardware_version, 777, 745, 15),
    ROW(software_version, 792, 760, 19),
    ROW(ammo_clips, 811, 779, 15),
    ROW(ammo_loose, 826, 794, 15),
    ROW(drug_count, 841, 809, 7),
    ROW(grenade_count, 848, 816, 7),
    ROW(message_state, 855, 823, 294),
    ROW(message_group_count, 1149, 1117, 14),
    ROW(weapon_slots, 1163, 1131, 35),
    ROW(hardware_status, 1198, 1166, 15),
    ROW(software_status, 1213, 1181, 19),
    ROW(body_state_byte, 1232, 1200, 1),
    ROW(sender_count, 1233, 1201, 32),
    ROW(drug_timer, 1265, 1233, 7),
    ROW(drug_aux, 1272, 1240, 7),
    ROW(grenade_timer, 1279, 1247, 14),
    ROW(spare_word, 1293, 1261, 2),
    ROW(panel_field, 1295, 1263, 2),
    ROW(target_obj, 1297, 1265, 2),
    ROW(last_fire_time, 1299, 1267, 4),
    ROW(auto_fire_rate, 1303, 1271, 2),
    ROW(current_weapon, 1305, 1273, 1),
    ROW(current_selection, 1306, 1274, 9),
    ROW(level_field, 1315, 1283, 2),
    ROW(open_panel_obj, 1317, 1285, 2),
    ROW(stat_counters, 1319, 1287, 20),
    ROW(view_pitch, 1339, 1307, 4),
    ROW(respawn_records, 1343, 1311, 48),
    ROW(sel_byte, 1391, 1359, 1),
    ROW(sel_byte_2, 1392, 1360, 1),
    ROW(message_field, 1393, 1361, 2),
    ROW(version_stamp, 1395, 1363, 6),
    ROW(dead, 1401, 1369, 1),
    ROW(move_field_2, 1402, 1370, 2),
    ROW(move_field_3, 1404, 1372, 2),
    ROW(mfd_save_byte, 1406, 1374, 1),
    ROW(last_trigger_press, 1407, 1375, 4),
    ROW(move_field_4, 1411, 1379, 4),
    ROW(spare_byte, 1415, 1383, 1),
    ROW(sway_time, 1416, 1384, 4),
    ROW(tail, 1420, 1388, 9),
};
#undef ROW
} // namespace

TEST(VdSavePlayer, EveryFieldLandsAtItsOffsetInBothForms)
{
    // The layout describes the record without its 20-byte name, which is converted as text rather
    // than copied like the fields.
    EXPECT_EQ(vd_layout_memory_size(vd_player_layout) + 20, (i32)sizeof(PlayerRecord));
    const PlayerRecord r = PatternRecord();
    for (bool dos : {false, true})
    {
        // Must be alive while Pack runs, since packing reads the variable.
        DosSaves mode(dos);
        const std::vector<u8> packed = Pack(r);
        // Fatal on purpose: with a shorter result the offsets below would read past the vector's
        // end.
        ASSERT_EQ(packed.size(), dos ? 1397u : 1429u);
        EXPECT_EQ(std::memcmp(packed.data(), "Kestrel\0\0\0\0\0\0\0\0\0\0\0\0\0", 20), 0);
        for (const Row& row : kRows)
        {
            const i32 at = dos ? row.dos : row.offset;
            EXPECT_EQ(std::memcmp(packed.data() + at, (const u8*)&r + row.memory, (size_t)row.size), 0)
                << row.name << (dos ? " (DOS)" : "");
        }
    }
}

TEST(VdSavePlayer, RandomRecordsSurviveTheRoundTrip)
{
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(7);
    for (int round = 0; round < 20; round++)
    {
        PlayerRecord r;
        u8* p = (u8*)&r;
        for (size_t i = 0; i < sizeof r; i++)
            p[i] = (u8)rng();
        // What the reader normalises or cannot keep: the flags, the name,
        // and the record's alignment gaps (cleared on reading).
        std::memset(r.name, 0, sizeof r.name);
        // Odd rounds use a letter that takes two bytes in memory and one when packed, even rounds
        // plain ASCII.
        std::strcpy(r.name, round % 2 ? "Ada \xC3\xA9t\xC3\xA9" : "x");
        PlayerRecord back = Unpack(Pack(r));
        // Any non-zero flag comes back as 1, so a random 0x5C is expected to return as 1.
        EXPECT_EQ(back.move_state_2[1], r.move_state_2[1] != 0);
        EXPECT_EQ(back.status_byte_2, r.status_byte_2 != 0);
        EXPECT_EQ(back.hud_byte, r.hud_byte != 0);
        EXPECT_EQ(back.dead, r.dead != 0);
        EXPECT_EQ(back.spare_byte, r.spare_byte != 0);
        // Puts the raw flag bytes back, or the byte comparison below would fail on 0x5C against 1.
        back.move_state_2[1] = r.move_state_2[1];
        back.status_byte_2 = r.status_byte_2;
        back.hud_byte = r.hud_byte;
        back.dead = r.dead;
        back.spare_byte = r.spare_byte;
        EXPECT_STREQ(back.name, r.name);
        for (const Row& row : kRows)
            EXPECT_EQ(
                std::memcmp((const u8*)&back + row.memory, (const u8*)&r + row.memory, (size_t)row.size), 0)
                << row.name;
    }
}

TEST(VdSavePlayer, DosForm)
{
    PlayerRecord r = PatternRecord();
    std::vector<u8> packed;
    {
        // The inner scope resets the variable before anything is unpacked, so the reads below show
        // that the DOS form is recognised by its size.
        DosSaves mode(true);
        packed = Pack(r);
    }
    ASSERT_EQ(packed.size(), 1397u);
    EXPECT_EQ(std::memcmp(packed.data() + 1388, r.tail, 9), 0);

    // With the mini-games in the special slot the 32 bytes stay as they are.
    packed[412 + 4] = 27;
    PlayerRecord back = Unpack(packed);
    // 412 + 4 is entry 4 of mfd_slot_func; its value decides whether the reader copies or converts
    // the 32 bytes.
    EXPECT_EQ(std::memcmp(back.puzzle_state, r.puzzle_state, 32), 0);
    for (int i = 32; i < 64; i++)
        EXPECT_EQ(back.puzzle_state[i], 0) << i;

    // Any other function: bytes 2 and 7 are DOS bit fields.
    packed[412 + 4] = 18;
    const u8 dos[32] = {1,  2,  0x2D, 4,  5,  6,  7,  0x5E, 9,  10, 11, 12, 13, 14, 15, 16,
                        17, 18, 19,   20, 21, 22, 23, 24,   25, 26, 27, 28, 29, 30, 31, 32};
    std::memcpy(packed.data() + 711, dos, 32);
    back = Unpack(packed);
    // 0x2D is 101 101 in its low six bits and becomes 5, 5. From 0x5E the low three bits give 6,
    // the next three 3, and 1 and 0 follow. Two bytes thus become six, so 32 grow to 36: the DOS 4
    // moves from index 3 to 4, the 9 from index 8 to 12.
    const u8 expected[36] = {1,  2,  5,  5,  4,  5,  6,  7,  6,  3,  1,  0,  9,  10, 11, 12, 13, 14,
                             15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    EXPECT_EQ(std::memcmp(back.puzzle_state, expected, 36), 0);
    for (int i = 36; i < 64; i++)
        EXPECT_EQ(back.puzzle_state[i], 0) << i;
    // The last byte still arrives, so the reader advanced by the 32 packed bytes and not by the 36
    // it produced.
    EXPECT_EQ(back.tail[8], r.tail[8]);
}

// Names are UTF-8 in memory and one byte per character when packed. Packing keeps at most 19
// characters, and reading must leave room for a terminator: the box-character case packs to 8
// bytes, would need 20 again, and so returns 17 with the last character dropped whole.
TEST(VdSavePlayer, Names)
{
    struct Case
    {
        const char* name;
        const char* stored;
        const char* back;
    } cases[] = {
        {"abcdefghijklmnopqrstuvw", "abcdefghijklmnopqrs", "abcdefghijklmnopqrs"}, // cut to 19
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\x82 ?", "caf\xC3\xA9 ?"},                // é kept, € lost
        {"", "", ""},
        // A full 20-byte name without terminator; on the way back the code
        // page's box characters grow to three bytes and the last one is cut.
        {"ab\xE2\x96\x91\xE2\x96\x91\xE2\x96\x91\xE2\x96\x91\xE2\x96\x91\xE2\x96\x91",
         "ab\xB0\xB0\xB0\xB0\xB0\xB0", "ab\xE2\x96\x91\xE2\x96\x91\xE2\x96\x91\xE2\x96\x91\xE2\x96\x91"},
    };
    for (const Case& c : cases)
    {
        PlayerRecord r = PatternRecord();
        std::memset(r.name, 0, sizeof r.name);
        // Writes no terminator when the source fills the field, which gives the packer an
        // unterminated name.
        std::strncpy(r.name, c.name, sizeof r.name);
        const std::vector<u8> packed = Pack(r);
        // One byte longer than the stored name, so the string comparison ends even if all 20 bytes
        // are used.
        char stored[21] = {};
        std::memcpy(stored, packed.data(), 20);
        EXPECT_STREQ(stored, c.stored);
        EXPECT_EQ(stored[19], 0);
        for (size_t i = std::strlen(stored); i < 20; i++)
            EXPECT_EQ(stored[i], 0) << c.name;
        PlayerRecord back = Unpack(packed);
        EXPECT_STREQ(back.name, c.back);
        for (size_t i = std::strlen(back.name); i < 20; i++)
            EXPECT_EQ(back.name[i], 0) << c.name;
    }
}

TEST(VdSavePlayer, BadSizesAreRefusedBeforeReading)
{
    for (int size : {0, 1428, 1430, 1357})
    {
        // A short buffer: nothing may be read from it.
        std::vector<u8> tiny(4, 0);
        // The refusal is a fatal error that ends the process, so it runs in a child and its
        // message is compared here.
        const std::string message = vdtest::FatalMessageOf(
            [&]
            {
                PlayerRecord r;
                const u8* cursor = tiny.data();
                unpack_player_state(&r, &cursor, size);
            });
        EXPECT_EQ(message, "Unknown player structure size: " + std::to_string(size) + " bytes\n");
        zulStr problem;
        // The separate check refuses the same sizes by returning false with a text that names the
        // size, so a caller can test a size without ending the program.
        EXPECT_FALSE(vd_check_player_resource(tiny.data(), size, &problem));
        EXPECT_NE(std::string(problem.CStr()).find(std::to_string(size)), std::string::npos);
    }
    // With a valid size the check must pass on null data and without a place for the message.
    EXPECT_TRUE(vd_check_player_resource(nullptr, 1429, nullptr));
    EXPECT_TRUE(vd_check_player_resource(nullptr, 1397, nullptr));
}

TEST(VdSavePlayer, DosSavesCvar)
{
    zulCvar* cvar = Cvar_Find("dos_compatible_savegames");
    // Fatal because the lines below dereference the pointer.
    ASSERT_NE(cvar, nullptr);
    EXPECT_EQ(cvar->GetFlags(), 0x41);
    // The same value DosSaves leaves behind, so the other tests end with the default in force.
    EXPECT_STREQ(cvar->GetDefault(), "0");
    EXPECT_STREQ(cvar->GetHelp(), "DOS-compatible savegames");
}
