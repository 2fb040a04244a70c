/*
 * Checks how property, texture and shade files are read into the global tables, and how the object
 * and texture files are written back. Tests either hand bytes straight to a parse function or put
 * them in g_files, from where the load functions fetch them through the installed Files object and
 * ServeFile. The tables are global and outlive a test, so tests prefill them with junk or compare
 * against known defaults to prove that a load really wrote them. Fatal errors can be caught only
 * while a ScopedRecordingApp is alive.
 */
#include "objectTestSupport.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "tests/support/childProcess.h"
#include "tests/support/recordingApp.h"
#include "tools/propwriter/propWriter.h"
#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace
{
// Spans of the file the game does not read: [start, end).
const std::pair<i32, i32> kSkipped[] = {{36, 43},     {386, 401},   {641, 643},   {763, 768},   {777, 1662},
                                        {1734, 1909}, {1977, 1997}, {2011, 2233}, {5008, 5017}, {5097, 5099}};

// A version-45 file whose every read byte differs from its neighbours.
std::vector<u8> DistinctObjprop()
{
    std::vector<u8> bytes(OBJPROP_FILE_SIZE);
    // Neighbouring bytes differ by 7 or 8, so a field read one byte off is noticed. The i / 251
    // term stops the pattern from repeating every 256 bytes: byte 0 is 1, but byte 256 is 2.
    for (i32 i = 0; i < OBJPROP_FILE_SIZE; i++)
        bytes[i] = (u8)(i * 7 + 1 + i / 251);
    // The write-back test compares whole files, and bytes the parser never reads cannot be
    // recovered from the tables, so these spans must hold the zeros the writer leaves there.
    for (auto span : kSkipped)
        std::fill(bytes.begin() + span.first, bytes.begin() + span.second, 0);
    // The version is a four-byte little-endian number, so the pattern must be cleared from the
    // three upper bytes as well.
    bytes[0] = OBJPROP_VERSION;
    bytes[1] = bytes[2] = bytes[3] = 0;
    for (i32 c = 0; c < NUM_CRITTER_PROPS; c++)
        bytes[2233 + c * 75 + 50] = 1; // a boolean reads back as 0 or 1
    return bytes;
}

// Reads n bytes as a little-endian number, starting from the last: 0x34, 0x12 gives 0x12 and then
// 0x1234. n may be at most 4, and the caller must keep at + n inside the vector.
u32 Le(const std::vector<u8>& b, i32 at, i32 n)
{
    u32 v = 0;
    for (i32 k = n - 1; k >= 0; k--)
        v = v << 8 | b[at + k];
    return v;
}

// Data files served from memory through the call table.
std::map<std::string, std::vector<u8>> g_files;
// Returns the file's full size even when capacity cuts the copy short, so a caller can tell that
// its buffer was too small; -1 means there is no such file.
i32 ServeFile(const char* item, u8* buffer, i32 capacity)
{
    auto it = g_files.find(item);
    if (it == g_files.end())
        return -1;
    const i32 size = (i32)it->second.size();
    std::copy(it->second.begin(), it->second.begin() + std::min(size, capacity), buffer);
    return size;
}

class PropertyFiles : public WorldTest
{
protected:
    // g_files is a global, so it is emptied here to keep an earlier test's files from being
    // served. A test that adds nothing therefore runs with its data files missing.
    void SetUp() override
    {
        WorldTest::SetUp();
        g_files.clear();
        tarvo::Install(&files);
    }
    struct Files : ObjectShellNone
    {
        i32 ReadDataFile(const char* item, u8* buffer, i32 capacity) override
        {
            return ServeFile(item, buffer, capacity);
        }
    } files;
};

TEST_F(PropertyFiles, ObjpropFieldsLandInTheirNamedPlacesAndWriteBackUnchanged)
{
    const std::vector<u8> file = DistinctObjprop();
    parse_object_properties(file.data(), (i32)file.size());

    const ObjCommonProps& c = obj_common_props[3];
    // Common rows are 27 bytes long and start at 5099, so type 3 begins at 5180. At that row size,
    // the 17951 bytes of a full file leave room for 476 types.
    const i32 base = 5099 + 3 * 27;
    // Le returns an unsigned value, so signed fields are cast first; otherwise one with its top
    // bit set would be sign-extended and fail to match.
    EXPECT_EQ((u32)c.mass, Le(file, base, 4));
    EXPECT_EQ((u16)c.hit_points, Le(file, base + 4, 2));
    EXPECT_EQ(c.render_kind, file[base + 7]);
    EXPECT_EQ(c.rest_size, file[base + 13]);
    EXPECT_EQ(c.vulnerability, Le(file, base + 14, 4));
    EXPECT_EQ(c.damage_shift, file[base + 19]);
    EXPECT_EQ(c.flags, Le(file, base + 20, 2));
    EXPECT_EQ(c.art, Le(file, base + 24, 2));
    EXPECT_EQ(c.destruction, file[base + 26]);
    // Beam gun rows are 16 bytes long from offset 43, so 43 + 16 is the second row; the damage
    // type follows 3 bytes into it.
    EXPECT_EQ((u16)beam_gun_props[1].attack.damage, Le(file, 43 + 16, 2));
    EXPECT_EQ((u32)beam_gun_props[1].attack.damage_type, Le(file, 43 + 16 + 3, 4));
    EXPECT_EQ(hand_to_hand_props[2].attack.offence, file[101 + 7]);
    EXPECT_EQ(beam_projectile_gun_props[0].knockback, file[140 + 17]);
    EXPECT_EQ(ammo_props[14].b13, file[176 + 14 * 14 + 13]);
    EXPECT_EQ(tracer_props[5].b[3], file[425 + 5 * 20 + 19]);
    EXPECT_EQ(explosive_props[7].w13, Le(file, 643 + 7 * 15 + 13, 2));
    // Rows here are 2 bytes, so row 33 has its second byte at 33 * 2 + 1 = 67. The table ends at
    // 1977, exactly where a skipped span begins.
    EXPECT_EQ(effect_props[33].flags, file[1909 + 67]);
    EXPECT_EQ(explosion_effect_props[13].setoff_frame, file[1997 + 13]);
    EXPECT_EQ(critter_props[36].d65, Le(file, 2233 + 36 * 75 + 65, 4));
    EXPECT_EQ(critter_props[36].b69[5], file[2233 + 36 * 75 + 74]);
    EXPECT_EQ(critter_word_props[6].w, Le(file, 5041 + 12, 2));
    // The three a values come first in memory, each pair is a, b in the file.
    EXPECT_EQ(critter_triple_props[1].a[2], file[5055 + 6 + 4]);
    EXPECT_EQ(critter_triple_props[1].b[0], file[5055 + 6 + 1]);

    // The set is captured from the tables just parsed, so a field that was dropped, shifted or cut
    // short on the way in shows up as a differing byte.
    ObjPropSet set;
    capture_objprop(&set);
    EXPECT_EQ(write_objprop(set), file);
}

TEST_F(PropertyFiles, AnAllZeroVersion45FileLoads)
{
    std::vector<u8> file(OBJPROP_FILE_SIZE, 0);
    file[0] = OBJPROP_VERSION;
    // The junk proves that parsing stores the zeros, rather than leaving a table that happened to
    // be zero already.
    std::memset(gun_props, 0xAB, sizeof gun_props);
    parse_object_properties(file.data(), (i32)file.size());
    EXPECT_EQ(gun_props[7].flags, 0);
    EXPECT_EQ(obj_common_props[NUM_OBJ_TYPES - 1].art, 0);
}

// Every type's row reads through one accessor; an index outside the table
// reads as zeros instead of a neighbouring table's bytes.
TEST_F(PropertyFiles, TypePropsReadInsideTheTableOnly)
{
    const ObjCommonProps saved[2] = {obj_common_props[0], obj_common_props[NUM_OBJ_TYPES - 1]};
    // Both end rows get nonzero values, so an accessor that clamped a bad index to the first or
    // last row would fail the zero checks below.
    obj_common_props[0].flags = 0x1234;
    obj_common_props[NUM_OBJ_TYPES - 1].mfd_func = 0x55;
    EXPECT_EQ(obj_type_props(0).flags, 0x1234);
    EXPECT_EQ(obj_type_props(NUM_OBJ_TYPES - 1).mfd_func, 0x55);
    for (i32 outside : {-1, NUM_OBJ_TYPES, 0xFFFF})
    {
        const ObjCommonProps& p = obj_type_props(outside);
        EXPECT_EQ(p.flags, 0) << outside;
        EXPECT_EQ(p.mfd_func, 0) << outside;
        EXPECT_EQ(p.art, 0) << outside;
    }
    obj_common_props[0] = saved[0];
    obj_common_props[NUM_OBJ_TYPES - 1] = saved[1];
}

TEST_F(PropertyFiles, BadAndShortObjpropFilesAreFatalAndNamed)
{
    struct Case
    {
        const char* what;
        std::vector<u8> file;
        const char* warning;
    };
    // This file has its full length, so only the version is at fault. The short one has the right
    // version, yet it ends with the same fatal message after a warning about its size.
    std::vector<u8> wrongVersion(OBJPROP_FILE_SIZE, 0);
    wrongVersion[0] = 44;
    std::vector<u8> shortFile(100, 0);
    shortFile[0] = OBJPROP_VERSION;
    const Case cases[] = {
        {"wrong version", wrongVersion, ""},
        {"short", shortFile, "objprop: the file holds 100 bytes, 17951 expected"},
        {"three bytes", {45, 0, 0}, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // While this object lives, a fatal error arrives as a FatalError exception, which lets the
        // test go on and read its text.
        zultest::ScopedRecordingApp capture;
        try
        {
            parse_object_properties(c.file.data(), (i32)c.file.size());
            ADD_FAILURE() << "not fatal";
        }
        catch (const zultest::FatalError& e)
        {
            EXPECT_NE(std::string(e.what()).find("Bad object properties version number."), std::string::npos);
        }
        EXPECT_NE(capture.app.warnings.find(c.warning), std::string::npos) << capture.app.warnings;
    }
    // Missing: fatal, with the file named.
    zultest::ScopedRecordingApp capture;
    EXPECT_THROW(load_object_properties(), zultest::FatalError);
    // The real reporter ends the process.
    EXPECT_NE(zultest::RunInChild([] { parse_object_properties(nullptr, 0); }), 0);
}

TEST_F(PropertyFiles, CriticalErrorsGoThroughTheInstalledReporter)
{
    // A member function of a local struct cannot use the enclosing function's automatic variables,
    // so this one is static and is reset by hand on each run.
    static i32 reported;
    reported = 0;
    struct Reports : ObjectGameNone
    {
        void CriticalError(i32 code, const char*) override { reported = code; }
    } reports;
    tarvo::Install(&reports);
    std::vector<u8> file = {1, 0, 0, 0};
    parse_object_properties(file.data(), 4);
    EXPECT_EQ(reported, OBJPROP_BAD_VERSION);
}

TEST_F(PropertyFiles, TextpropReplacesTheFileEntriesOnlyForVersion9)
{
    std::vector<TextureProps> entries(NUM_TEXTURE_PROPS);
    for (i32 i = 0; i < NUM_TEXTURE_PROPS; i++)
        entries[i] = {(u8)(i + 1), (u8)(i + 2), (u16)(1000 + i), (i16)-i, {1, 2, 3, 4, (u8)i}};
    TextureProps table[NUM_TEXTURE_PROPS];
    std::vector<u8> v8 = write_textprop(entries.data(), 8);
    parse_texture_properties(table, v8.data(), (i32)v8.size());
    const TextureProps& five = table[5];
    EXPECT_EQ(five.b0, 5);
    EXPECT_EQ(five.b1, 5);
    EXPECT_EQ(five.w2, 10);
    EXPECT_EQ(five.w4, 0);
    EXPECT_EQ(five.b6[4], 0);

    std::vector<u8> v9 = write_textprop(entries.data());
    EXPECT_EQ(v9.size(), 4u + 363 * 11);
    parse_texture_properties(table, v9.data(), (i32)v9.size());
    EXPECT_EQ(table[362].w2, 1362);
    EXPECT_EQ(table[362].w4, -362);
    EXPECT_EQ(table[362].b6[4], (u8)362);
    EXPECT_EQ(table[363].b0, (u8)363); // past the file: defaults
    EXPECT_EQ(table[363].w2, 10);

    // A short file fills only the records it holds.
    v9.resize(4 + 11 * 2 + 5);
    // The 31 bytes hold the version, records 0 and 1, and 5 of the 11 bytes of record 2. That
    // partial record is ignored and keeps its default.
    parse_texture_properties(table, v9.data(), (i32)v9.size());
    EXPECT_EQ(table[1].w2, 1001);
    EXPECT_EQ(table[2].w2, 10);

    g_files["textprop"] = write_textprop(entries.data());
    EXPECT_EQ(load_texture_properties(), 0);
    ASSERT_NE(texture_props, nullptr);
    // The file gives 7 + 2 = 9, whereas the default b1 would be 7.
    EXPECT_EQ(texture_props[7].b1, 9);
    free_texture_properties();
}

TEST_F(PropertyFiles, ShadeTablesKeepColourZeroAndFallBackToColour)
{
    std::vector<u8> colour(SHADE_TABLE_SIZE, 0x33), grey(SHADE_TABLE_SIZE, 0x44);
    // Clearing one mode first shows that the load refills the table of modes even when it returns
    // 10 for a missing file.
    shade_mode_tables[1] = nullptr;
    EXPECT_EQ(load_shade_tables(), 10); // none at all
    g_files["shadetable"] = colour;
    EXPECT_EQ(load_shade_tables(), 10);
    EXPECT_EQ(current_shade_table, shade_table_colour);
    for (i32 mode = 0; mode < 4; mode++)
        EXPECT_EQ(shade_mode_tables[mode], shade_table_colour);
    g_files["shadetable_bw"] = grey;
    EXPECT_EQ(load_shade_tables(), 0);
    for (i32 level = 0; level < SHADE_LEVELS; level++)
    {
        EXPECT_EQ(shade_table_colour[level * 256], 0);
        EXPECT_EQ(shade_table_grey[level * 256], 0);
        EXPECT_EQ(shade_table_grey[level * 256 + 1], 0x44);
    }
    EXPECT_EQ(shade_mode_tables[0], shade_table_colour);
    EXPECT_EQ(shade_mode_tables[3], shade_table_grey);

    u8 palette[768];
    // In a grey ramp the colour index equals its brightness, so table entries can be compared
    // directly as light levels.
    for (i32 i = 0; i < 256; i++)
        palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] = (u8)i;
    const std::vector<u8> made = make_shade_table(palette, true);
    EXPECT_EQ(made[0 * 256 + 200], 200); // level 0, full light, keeps the colour
    EXPECT_LT(made[15 * 256 + 200], 20); // the darkest level is near black
}
} // namespace

// An empty or negative-sized shade table leaves the table dark and reads
// nothing.
TEST_F(PropertyFiles, EmptyShadeTableIsDark)
{
    std::vector<u8> table(SHADE_TABLE_SIZE, 0x55);
    parse_shade_table(table.data(), nullptr, 0);
    EXPECT_EQ(std::count(table.begin(), table.end(), 0), SHADE_TABLE_SIZE);
    const u8 one = 9;
    // The byte 9 would show up in the count if a negative size were taken for a length and the
    // source were read.
    parse_shade_table(table.data(), &one, -5);
    EXPECT_EQ(std::count(table.begin(), table.end(), 0), SHADE_TABLE_SIZE);
}
