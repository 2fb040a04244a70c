/*
 * Tests how level records move between their packed form in a save and their structs in memory,
 * and how a save is checked before use. The first tests compare the layout tables with the structs
 * and send records through vd_unpack_record and vd_pack_record, whose cursors advance by the
 * packed size. The later ones feed good and damaged bytes to the check functions, first one
 * resource at a time and then a whole save built by MakeSave and read through LookUp. Unpackers
 * end the program on bad input, while the check functions return false and describe the problem.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "source/tarvo/objects/vdSaveLevel.h"
#include "source/tarvo/objects/levelmap.h"
#include "source/tarvo/objects/objects.h"
#include "source/tarvo/objects/objprops.h"
#include "tests/source/tarvo/objects/vdSaveTestSupport.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/core/cvar.h"

namespace
{
// Pairs a layout with its size in the save and the size of its struct. The two differ where the
// compiler pads a struct or where an address or value is wider in memory than in the save.
struct LayoutCase
{
    const vdRecordLayout* layout;
    i32 packed;
    size_t memory;
};

// Used both for the size test and for the round trip, so a layout added here gets both. Classes 1
// and 4 share Class1Record, and classes 7 and 8 share Class7Record; the array index is the object
// class.
const LayoutCase kLayouts[] = {
    {&vd_layout_map_info, 58, sizeof(LevelMap)},
    {&vd_layout_map_tile, 16, sizeof(MapTile)},
    {&vd_layout_schedule_event, 8, sizeof(ScheduleEvent)},
    {&vd_layout_object, 27, sizeof(ObjRecord)},
    {&vd_layout_object_ref, 10, sizeof(ObjRef)},
    {vd_layout_class[0], 8, sizeof(Class0Record)},
    {vd_layout_class[1], 6, sizeof(Class1Record)},
    {vd_layout_class[2], 40, sizeof(Class2Record)},
    {vd_layout_class[3], 12, sizeof(Class3Record)},
    {vd_layout_class[4], 6, sizeof(Class1Record)},
    {vd_layout_class[5], 7, sizeof(Class5Record)},
    {vd_layout_class[6], 9, sizeof(Class6Record)},
    {vd_layout_class[7], 16, sizeof(Class7Record)},
    {vd_layout_class[8], 16, sizeof(Class7Record)},
    {vd_layout_class[9], 30, sizeof(Class9Record)},
    {vd_layout_class[10], 14, sizeof(Class10Record)},
    {vd_layout_class[11], 10, sizeof(Class11Record)},
    {vd_layout_class[12], 28, sizeof(TriggerRecord)},
    {vd_layout_class[13], 21, sizeof(Class13Record)},
    {vd_layout_class[14], 46, sizeof(Class14Record)},
    {&vd_layout_rec7, 7, sizeof(TextureAnimRecord)},
    {&vd_layout_level_state, 94, sizeof(LevelState)},
    {&vd_layout_rec28, 28, sizeof(PathRequest)},
    {&vd_layout_effect, 15, sizeof(AnimListEntry)},
    {&vd_layout_i16, 2, sizeof(i16)},
    {&vd_layout_rec4, 4, 4},
    {&vd_layout_objprop75, 75, sizeof(CritterProps)},
    {&vd_layout_objprop27, 27, sizeof(ObjCommonProps)},
};

// Packed offset of a named field of a layout.
i32 PackedOffset(const vdRecordLayout& layout, const char* name)
{
    // Takes the first field whose name matches exactly, case included: the names are the layout's
    // own, such as "SpecId", not the struct member's specID.
    for (u32 i = 0; i < layout.fieldCount; i++)
        if (std::strcmp(layout.fields[i].name, name) == 0)
            return vd_layout_field_offset(layout, i, true);
    // No expected offset is negative, so a misspelt or renamed field fails the comparison instead
    // of passing by chance.
    return -1;
}

// Same search as PackedOffset, but the last argument false asks for the place in the struct, with
// its padding.
i32 MemoryOffset(const vdRecordLayout& layout, const char* name)
{
    for (u32 i = 0; i < layout.fieldCount; i++)
        if (std::strcmp(layout.fields[i].name, name) == 0)
            return vd_layout_field_offset(layout, i, false);
    return -1;
}

// Bytes a packed record reads back as: flags 0 or 1, addresses and the
// physics handle 0.
void Normalise(const vdRecordLayout& layout, u8* packed)
{
    // Works in place on packed bytes, so each position comes from the packed offsets. Kinds not
    // named below are left alone, because they must come back bit for bit.
    for (u32 i = 0; i < layout.fieldCount; i++)
    {
        const vdPackField& f = layout.fields[i];
        u8* at = packed + vd_layout_field_offset(layout, i, true);
        if (f.kind == VD_PACK_STRUCT)
        {
            // Elements of a nested record lie one packed size apart. The recursion gives each of
            // them the same treatment, so flags and addresses inside nested records are covered
            // too.
            for (u32 e = 0; e < f.count; e++)
                Normalise(*f.sub, at + e * vd_layout_packed_size(*f.sub));
        }
        else if (f.kind == VD_PACK_BOOL)
        {
            // A flag takes one byte in the save, so the element number is also the byte offset. A
            // random 0x7C becomes 1, for example.
            for (u32 e = 0; e < f.count; e++)
                at[e] = at[e] != 0;
        }
        else if (f.kind == VD_PACK_ADDR || f.kind == VD_PACK_ZERO)
        {
            // Clears the whole array at once: width is the size of one element and count their
            // number.
            std::memset(at, 0, (size_t)f.width * f.count);
        }
    }
}

// Switches the DOS form of saves on or off for one scope. The destructor sets "0" rather than the
// earlier value, so the setting is off afterwards whatever it was before, and objects of this type
// should not be nested.
struct DosSaves
{
    explicit DosSaves(bool on) { dos_compatible_savegames.Set(on ? "1" : "0"); }
    ~DosSaves() { dos_compatible_savegames.Set("0"); }
};
} // namespace

// Compares total sizes first and then single field positions. Equal totals alone would not notice
// two fields that had changed places.
TEST(VdSaveLevel, LayoutsMatchTheRecords)
{
    for (const LayoutCase& c : kLayouts)
    {
        EXPECT_EQ(vd_layout_packed_size(*c.layout), c.packed) << c.layout->name;
        EXPECT_EQ((size_t)vd_layout_memory_size(*c.layout), c.memory) << c.layout->name;
    }
    // Each row gives a field's position in the save as a plain number and its position in the
    // struct through offsetof. The first number is fixed by the save format; the second follows
    // the compiler's layout, so it may change with the struct while the first may not.
    struct Offset
    {
        const vdRecordLayout* layout;
        const char* field;
        i32 packed;
        i32 memory;
    } offsets[] = {
        {&vd_layout_map_info, "tiles", 20, (i32)offsetof(LevelMap, tiles)},
        {&vd_layout_map_info, "cyberspace", 24, (i32)offsetof(LevelMap, cyberspace)},
        {&vd_layout_map_info, "values", 25, (i32)offsetof(LevelMap, values)},
        {&vd_layout_map_info, "capacity", 37, (i32)offsetof(LevelMap, schedule.capacity)},
        {&vd_layout_map_info, "element_size", 45, (i32)offsetof(LevelMap, schedule.element_size)},
        {&vd_layout_map_info, "flag", 49, (i32)offsetof(LevelMap, schedule.flag)},
        {&vd_layout_map_info, "storage", 50, (i32)offsetof(LevelMap, schedule.storage)},
        {&vd_layout_map_info, "compare", 54, (i32)offsetof(LevelMap, schedule.compare)},
        {&vd_layout_object, "SpecId", 3, (i32)offsetof(ObjRecord, specID)},
        {&vd_layout_object, "loc.x", 11, (i32)offsetof(ObjRecord, loc)},
        {&vd_layout_object, "ph", 19, (i32)offsetof(ObjRecord, ph)},
        {&vd_layout_object, "hit_points", 21, (i32)offsetof(ObjRecord, hit_points)},
        {&vd_layout_object, "bytes", 23, (i32)offsetof(ObjRecord, mark_column)},
        {vd_layout_class[2], "b36", 36, (i32)offsetof(Class2Record, b36)},
        {vd_layout_class[6], "w7", 7, (i32)offsetof(Class6Record, w7)},
        {vd_layout_class[9], "w28", 28, (i32)offsetof(Class9Record, w28)},
        {vd_layout_class[12], "operands", 12, (i32)offsetof(TriggerRecord, operands)},
        {vd_layout_class[13], "d17", 17, (i32)offsetof(Class13Record, d17)},
        {vd_layout_class[14], "w18", 18, (i32)offsetof(Class14Record, w18)},
        {vd_layout_class[14], "b26", 26, (i32)offsetof(Class14Record, b26)},
        {vd_layout_class[14], "d42", 42, (i32)offsetof(Class14Record, d42)},
        {&vd_layout_level_state, "left_time", 9, (i32)offsetof(LevelState, left_time)},
        {&vd_layout_level_state, "views", 13, (i32)offsetof(LevelState, views)},
        {&vd_layout_effect, "callback_value", 5, (i32)offsetof(AnimListEntry, callback_value)},
        {&vd_layout_effect, "user_data", 9, (i32)offsetof(AnimListEntry, user_data)},
        {&vd_layout_effect, "speed", 13, (i32)offsetof(AnimListEntry, speed)},
        {&vd_layout_objprop75, "flag50", 50, (i32)offsetof(CritterProps, flag50)},
        {&vd_layout_objprop75, "b69", 69, (i32)offsetof(CritterProps, b69)},
        {&vd_layout_objprop27, "b26", 26, (i32)offsetof(ObjCommonProps, destruction)},
    };
    for (const Offset& o : offsets)
    {
        EXPECT_EQ(PackedOffset(*o.layout, o.field), o.packed) << o.layout->name << " " << o.field;
        EXPECT_EQ(MemoryOffset(*o.layout, o.field), o.memory) << o.layout->name << " " << o.field;
    }
    // Field 3 starts at packed byte 13, the position listed for "views" above, so 27 bytes further
    // on is byte 40 of the record.
    EXPECT_EQ(vd_layout_field_offset(vd_layout_level_state, 3, true) + 27, 40);
}

TEST(VdSaveLevel, RandomRecordsSurviveTheRoundTrip)
{
    // The fixed seed gives the same bytes on every run, so a failure can be repeated. Adding a row
    // to kLayouts in the middle shifts the bytes that later rows get.
    std::mt19937 rng(11);
    for (const LayoutCase& c : kLayouts)
    {
        for (int round = 0; round < 8; round++)
        {
            std::vector<u8> packed((size_t)c.packed);
            for (u8& b : packed)
                b = (u8)rng();
            // Whole u64 words give the record an aligned start. The count is rounded up with one
            // word to spare: 27 bytes would give 34 / 8 = 4 words, plus 1. The 0xAB fill keeps a
            // field that the unpacker forgot from looking like a valid zero.
            std::vector<u64> memory((c.memory + 7) / 8 + 1, 0xABABABABABABABABull);
            const u8* in = packed.data();
            EXPECT_EQ(vd_unpack_record(*c.layout, memory.data(), &in), c.packed);
            // Four bytes longer than the record and filled with 0xEE, so that a write past the end
            // shows up in the last check of the loop.
            std::vector<u8> again((size_t)c.packed + 4, 0xEE);
            u8* out = again.data();
            EXPECT_EQ(vd_pack_record(*c.layout, &out, memory.data()), c.packed);
            // Random flags and addresses do not survive unpacking, so the input is brought to the
            // form that the packer should write before the two are compared. This has to follow
            // the unpacking, which must see the raw bytes.
            Normalise(*c.layout, packed.data());
            EXPECT_EQ(std::memcmp(again.data(), packed.data(), packed.size()), 0) << c.layout->name;
            EXPECT_EQ(again[(size_t)c.packed], 0xEE) << c.layout->name;
        }
    }
}

TEST(VdSaveLevel, EdgeCases)
{
    // Little-endian: three 16-bit links 1, 2 and 3, one byte 7 and then 0x34 0x12 for 0x1234. The
    // last value starts at odd offset 7 in the save, so it cannot be read by laying the struct
    // over the bytes.
    const u8 class6[] = {0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x07, 0x34, 0x12};
    Class6Record r6;
    const u8* cursor = class6;
    EXPECT_EQ(unpack_class6_record(&r6, &cursor, 9), 9);
    EXPECT_EQ(cursor, class6 + 9);
    EXPECT_EQ(r6.h.id, 1);
    EXPECT_EQ(r6.h.next, 2);
    EXPECT_EQ(r6.h.prev, 3);
    EXPECT_EQ(r6.b6, 7);
    EXPECT_EQ(r6.w7, 0x1234);

    // The map header's addresses are 0 whatever the bytes; flags read as 0/1.
    u8 header[58];
    std::memset(header, 0xFF, sizeof header);
    // A flag of 5 must read back as 1, not as 5.
    header[24] = 5;
    const i32 schedule[3] = {256, 3, 8};
    // Fills bytes 37 to 48 with capacity 256, count 3 and element size 8. The flag at byte 49 and
    // the two addresses after it keep their 0xFF bytes, which is what the checks below rely on.
    std::memcpy(header + 37, schedule, 12);
    LevelMap map;
    cursor = header;
    EXPECT_EQ(unpack_map_info(&map, &cursor, 58), 58);
    EXPECT_EQ(map.tiles, nullptr);
    EXPECT_EQ(map.schedule.storage, nullptr);
    EXPECT_EQ(map.schedule.compare, nullptr);
    EXPECT_EQ(map.cyberspace, 1);
    EXPECT_EQ(map.schedule.flag, 1);
    EXPECT_EQ(map.schedule.count, 3);

    // An object's active byte of 2 reads back as 1; the physics handle is
    // written as 0.
    u8 object[27] = {2, 3, 1, 1, 0};
    ObjRecord o;
    cursor = object;
    // A length of 0 is accepted here and the full 27 bytes are read, while a length of 26 ends the
    // program in LengthErrorsEndTheProgram. unpack_objprop_rec27 differs: it refuses 0.
    EXPECT_EQ(unpack_object_record(&o, &cursor, 0), 27);
    EXPECT_EQ(o.active, 1);
    // Any nonzero handle would do; with all its bits set, byte 19 can only be 0 if the packer
    // drops the handle.
    o.ph = -1;
    u8 packed[27];
    u8* out = packed;
    vd_pack_record(vd_layout_object, &out, &o);
    EXPECT_EQ(packed[19], 0);

    // The animation entry keeps the low half of its user data.
    AnimListEntry e = {};
    // Eight bytes in memory but four in the save, at packed bytes 9 to 12, so only 0x55667788
    // comes back and the upper half reads as 0.
    e.user_data = 0x1122334455667788ull;
    u8 entry[15];
    out = entry;
    vd_pack_record(vd_layout_effect, &out, &e);
    cursor = entry;
    AnimListEntry back;
    unpack_effect_record(&back, &cursor, 15);
    EXPECT_EQ(back.user_data, 0x55667788ull);

    // Single values.
    const u8 twoValues[] = {0x34, 0x12, 0xFE, 0xFF};
    // The cursor is not set again between the two reads. The first takes bytes 0 and 1, which
    // leaves 0xFE 0xFF for the second: 0xFFFE is -2 as a signed 16-bit value.
    cursor = twoValues;
    EXPECT_EQ(unpack_u16(&cursor), 0x1234);
    i16 v;
    EXPECT_EQ(unpack_i16_checked(&v, &cursor, 2), 2);
    EXPECT_EQ(v, -2);
}

TEST(VdSaveLevel, WritersAndStamp)
{
    Class2Record c2;
    u8* p = (u8*)&c2;
    // Each byte holds its own index, so a byte copied from the wrong place has the wrong value.
    for (size_t i = 0; i < sizeof c2; i++)
        p[i] = (u8)i;
    u8 out2[41];
    u8* cursor = out2;
    pack_class2_record(&cursor, &c2);
    EXPECT_EQ(cursor - out2, 40);
    EXPECT_EQ(std::memcmp(out2, &c2, 40), 0); // no gaps in this record

    Class14Record c14;
    p = (u8*)&c14;
    for (size_t i = 0; i < sizeof c14; i++)
        p[i] = (u8)i;
    u8 out14[46];
    cursor = out14;
    // The struct has a two-byte gap at offsets 6 and 7 that the save leaves out. From packed byte
    // 6 on, each byte therefore comes from two places further on in memory: packed 44 from 46,
    // which ends the record at 46 packed bytes against 48.
    pack_class14_record(&cursor, &c14);
    EXPECT_EQ(cursor - out14, 46);
    EXPECT_EQ(std::memcmp(out14, &c14, 6), 0);
    EXPECT_EQ(std::memcmp(out14 + 6, p + 8, 38), 0); // d6 sits at 8 in memory
    EXPECT_EQ(std::memcmp(out14 + 44, p + 46, 2), 0);

    // Starts with a stamp of 0, so the 112 found after the first pass was put there by
    // pack_level_state.
    LevelState state = {};
    for (bool dos : {false, true})
    {
        DosSaves mode(dos);
        u8 out[94];
        cursor = out;
        EXPECT_EQ(pack_level_state(&cursor, &state), 94);
        // The first two bytes are the stamp, low byte first. The DOS form writes 94, the packed
        // size, and the other form 112; the record takes 94 bytes in both, and the stamp in memory
        // stays 112.
        EXPECT_EQ(out[0] | out[1] << 8, dos ? 94 : 112);
        EXPECT_EQ(state.size_stamp, 112);
    }
}

// Each row runs one unpacker that must stop the program, and FatalMessageOf hands back the text it
// stopped with. The lengths passed are wrong on purpose, but the buffer of 100 bytes is longer
// than the records read from it.
TEST(VdSaveLevel, LengthErrorsEndTheProgram)
{
    const std::vector<u8> bytes(100, 0);
    struct Case
    {
        std::function<void()> run;
        std::string message;
    } cases[] = {
        {[&]
         {
             Class6Record r;
             const u8* c = bytes.data();
             // One byte too many is an error as well: this reader wants exactly 9.
             unpack_class6_record(&r, &c, 10);
         },
         "expected 9 bytes, but only 10 bytes available\n"},
        {[&]
         {
             ObjRecord r;
             const u8* c = bytes.data();
             unpack_object_record(&r, &c, 26);
         },
         "expected 27 bytes, but only 26 bytes available\n"},
        {[&]
         {
             CritterProps r;
             const u8* c = bytes.data();
             unpack_objprop_rec75(&r, &c, 74);
         },
         "expected 75 bytes, but only 74 bytes available\n"},
        {[&]
         {
             ObjCommonProps r;
             const u8* c = bytes.data();
             unpack_objprop_rec27(&r, &c, 0);
         },
         "expected 27 bytes, but only 0 bytes available\n"},
        {[&]
         {
             std::vector<ObjRecord> objs(NUM_OBJECTS);
             // 872 objects of 27 bytes make 23544. An empty resource is refused here even though a
             // length of 0 passes in unpack_object_record.
             unpack_level_resource(6, objs.data(), bytes.data(), 0); // an empty resource
         },
         "expected 23544 bytes, but only 0 bytes available\n"},
        {[&]
         {
             ObjRecord r;
             // Byte 0 is the active flag and byte 1 the class. Classes run from 0 to 14, so 15 is
             // the first bad one; the length is right, which leaves the class as the only fault.
             const u8 bad[27] = {1, 15};
             const u8* c = bad;
             unpack_object_record(&r, &c, 27);
         },
         "Bad object record 0: class is 15\n"},
    };
    for (const Case& c : cases)
    {
        const std::string message = vdtest::FatalMessageOf(c.run);
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

// Property records lie one after another in a file, so these readers accept more bytes than they
// need and return what they used. Of 102 bytes the first takes 75, and the 27 left over are just
// enough for the second, which leaves the cursor at the end.
TEST(VdSaveLevel, PropertyRecordsTakeTheBytesLeft)
{
    std::vector<u8> file(75 + 27, 0);
    file[50] = 9;
    const u8* cursor = file.data();
    CritterProps critter;
    EXPECT_EQ(unpack_objprop_rec75(&critter, &cursor, (i32)file.size()), 75);
    EXPECT_EQ(critter.flag50, 1);
    ObjCommonProps common;
    EXPECT_EQ(unpack_objprop_rec27(&common, &cursor, 27), 27);
    EXPECT_EQ(cursor, file.data() + file.size());
}

TEST(VdSaveLevel, CheckPassRefusesDamagedResources)
{
    // Gives a table of zeroed records in packed form; zeros pass the check for most tables below,
    // so each bad row differs by one change.
    auto resource = [](const vdRecordLayout& layout, int count)
    { return std::vector<u8>((size_t)(vd_layout_packed_size(layout) * count), 0); };
    // Writes the low byte first. A negative value gives its two's complement bytes, so -1 becomes
    // 0xFF 0xFF.
    auto put16 = [](std::vector<u8>& v, size_t at, int value)
    {
        v[at] = (u8)value;
        v[at + 1] = (u8)(value >> 8);
    };
    auto put32 = [](std::vector<u8>& v, size_t at, int value)
    {
        for (int k = 0; k < 4; k++)
            v[at + (size_t)k] = (u8)(value >> (8 * k));
    };

    std::vector<u8> header = resource(vd_layout_map_info, 1);
    // A header of zeros would not do: the element size has to be 8, and the rows below show
    // capacity 300 refused. Capacity 256, count 10 and size 8 make the good header that the bad
    // rows then change.
    put32(header, 37, 256);
    put32(header, 41, 10);
    put32(header, 45, 8);
    std::vector<u8> objects = resource(vd_layout_object, NUM_OBJECTS);
    std::vector<u8> refs = resource(vd_layout_object_ref, NUM_REF_OBJECTS);
    std::vector<u8> traps = resource(*vd_layout_class[9], 64);
    std::vector<u8> anims = resource(vd_layout_effect, MAX_ANIMATIONS);
    std::vector<u8> tiles = resource(vd_layout_map_tile, MAP_TILES);
    std::vector<u8> count16(2, 0);
    std::vector<u8> count32(4, 0);
    std::vector<u8> notes(AMAP_STRING_SIZE, 0);
    // Eleven events, although the header above counts 10. Each call sees one resource only, so the
    // two are not compared.
    std::vector<u8> events(8 * 11, 0);

    struct Case
    {
        const char* what;
        int offset;
        std::vector<u8> bytes;
        const char* problem; // null: accepted
    };
    // Takes the vector by value, so a change stays in that row and the good tables can be used
    // again by later rows.
    auto with = [](std::vector<u8> v, const std::function<void(std::vector<u8>&)>& change)
    {
        change(v);
        return v;
    };
    // The offset picks the kind of table, and the positions are record size times record number
    // plus field offset: 27 * 5 + 1 is the class of object 5, and 30 + 2 is the next link of trap
    // 1. Limits are tried on both sides where that helps: 64 animations pass and 65 fail, 2048
    // note bytes pass and 2049 fail. An object is checked even when its active byte is 0. A trap
    // owner may carry the bit 0x8000 above its object number, here 871.
    const Case cases[] = {
        {"good header", 2, header, nullptr},
        {"element size", 2, with(header, [&](std::vector<u8>& v) { put32(v, 45, 7); }), "element_size is 7"},
        {"count over capacity", 2, with(header, [&](std::vector<u8>& v) { put32(v, 41, 257); }),
         "count is 257"},
        {"capacity", 2, with(header, [&](std::vector<u8>& v) { put32(v, 37, 300); }), "capacity is 300"},
        {"good objects", 6, objects, nullptr},
        {"short objects", 6, std::vector<u8>(objects.begin(), objects.end() - 1), "expected 23544 bytes"},
        {"empty objects", 6, std::vector<u8>(), "expected 23544 bytes, but only 0"},
        {"class", 6, with(objects, [&](std::vector<u8>& v) { v[27 * 5 + 1] = 15; }),
         "object record 5: class is 15"},
        {"SpecId", 6, with(objects, [&](std::vector<u8>& v) { v[1] = 5, put16(v, 3, 8); }), "SpecId is 8"},
        {"next", 6, with(objects, [&](std::vector<u8>& v) { put16(v, 7, 872); }), "next is 872"},
        {"first ref", 6, with(objects, [&](std::vector<u8>& v) { put16(v, 5, 1600); }), "ref is 1600"},
        {"good refs", 7, refs, nullptr},
        {"tile", 7, with(refs, [&](std::vector<u8>& v) { put16(v, 10 * 3, 64); }), "tile_x is 64"},
        {"unlinked tile", 7, with(refs, [&](std::vector<u8>& v) { put16(v, 2, -1); }), nullptr},
        {"ref ObjID", 7, with(refs, [&](std::vector<u8>& v) { put16(v, 4, -3); }), "ObjID is -3"},
        {"tile ref", 3, with(tiles, [&](std::vector<u8>& v) { put16(v, 16 * 9 + 4, 1600); }),
         "first_ref is 1600"},
        {"trap link", 17, with(traps, [&](std::vector<u8>& v) { put16(v, 30 + 2, 64); }),
         "class 9 record 1: next is 64"},
        {"trap owner", 17, with(traps, [&](std::vector<u8>& v) { put16(v, 0, 0x8000 | 871); }), nullptr},
        {"default record", 32, resource(*vd_layout_class[9], 1), nullptr},
        {"animation ObjID", 49, with(anims, [&](std::vector<u8>& v) { put16(v, 15, 900); }), "ObjID is 900"},
        {"animations in use", 50, with(count16, [&](std::vector<u8>& v) { put16(v, 0, 65); }), "65"},
        {"64 animations", 50, with(count16, [&](std::vector<u8>& v) { put16(v, 0, 64); }), nullptr},
        {"note bytes", 45, with(count32, [&](std::vector<u8>& v) { put32(v, 0, 2049); }), "2049"},
        {"all note bytes", 45, with(count32, [&](std::vector<u8>& v) { put32(v, 0, 2048); }), nullptr},
        {"notes", 44, notes, nullptr},
        {"short notes", 44, std::vector<u8>(100), "expected 2048 bytes"},
        {"events", 4, events, nullptr},
        {"part of an event", 4, std::vector<u8>(12), "schedule event resource: 12 bytes"},
        {"too many events", 4, std::vector<u8>(8 * 257), "schedule event resource"},
        {"unknown offset", 46, std::vector<u8>(4), "Unknown level archive resource offset 46"},
    };
    for (const Case& c : cases)
    {
        zulStr problem;
        // The length passed is the vector's own, so short and empty tables are judged by size
        // before a record could be read past the end.
        const bool ok = vd_check_level_resource(c.offset, c.bytes.data(), (i32)c.bytes.size(), &problem);
        EXPECT_EQ(ok, c.problem == nullptr) << c.what << ": " << problem.CStr();
        if (c.problem)
        {
            EXPECT_NE(std::string(problem.CStr()).find(c.problem), std::string::npos)
                << c.what << ": " << problem.CStr();
        }
    }

    // Read low byte first these are 0x4444, 0x2222 and 0x1111. The first two are accepted; the
    // third is reported in decimal, 4369. The problem argument may be null, also when the check
    // fails, as the last call shows: three bytes are too few even for a good marker.
    const u8 markers[][4] = {{0x44, 0x44, 0, 0}, {0x22, 0x22, 0, 0}, {0x11, 0x11, 0, 0}};
    EXPECT_TRUE(vd_check_archive_marker(markers[0], 4, nullptr));
    EXPECT_TRUE(vd_check_archive_marker(markers[1], 4, nullptr));
    zulStr problem;
    EXPECT_FALSE(vd_check_archive_marker(markers[2], 4, &problem));
    EXPECT_NE(std::string(problem.CStr()).find("4369"), std::string::npos);
    EXPECT_FALSE(vd_check_archive_marker(markers[0], 3, nullptr));
}

TEST(VdSaveLevel, WholeResourcesFillTheirTables)
{
    std::vector<ObjRecord> objs(NUM_OBJECTS);
    std::vector<u8> packed((size_t)NUM_OBJECTS * 27, 0);
    // Uses object 871, the last one, so a loop that stops early or steps by the wrong size would
    // leave these fields unset.
    packed[27 * 871] = 1;
    packed[27 * 871 + 1] = 14;
    packed[27 * 871 + 3] = 63; // SpecId
    EXPECT_EQ(unpack_level_resource(6, objs.data(), packed.data(), (i32)packed.size()), NUM_OBJECTS);
    EXPECT_EQ(objs[871].active, 1);
    EXPECT_EQ(objs[871].obj_class, 14);
    EXPECT_EQ(objs[871].specID, 63);

    std::vector<ScheduleEvent> events(LEVEL_SCHEDULE_CAPACITY);
    // Two events of 8 bytes. The second starts at byte 8 with 7, 0 for time 7, and the final byte
    // 12 is its data[3]. The return value is the number of events read, not the size of the table.
    const u8 two[16] = {1, 0, 2, 0, 3, 4, 5, 6, 7, 0, 8, 0, 9, 10, 11, 12};
    EXPECT_EQ(unpack_level_resource(4, events.data(), two, 16), 2);
    EXPECT_EQ(events[1].time, 7);
    EXPECT_EQ(events[1].data[3], 12);
}

namespace
{
typedef std::map<int, std::vector<u8>> FakeSave;

// Serves as the lookup callback of the save checks, with user pointing to a FakeSave. It uses find
// because operator[] would add the missing entry. A missing id gives false, but an empty resource
// gives true with size 0, and the two are judged differently. The data pointer belongs to the
// vector and is valid only until that entry is changed or erased.
bool LookUp(void* user, i32 id, const u8** data, i32* size)
{
    FakeSave& save = *(FakeSave*)user;
    auto it = save.find(id);
    if (it == save.end())
        return false;
    *data = it->second.data();
    *size = (i32)it->second.size();
    return true;
}

// A save with the player record, the global schedule, the marker and one
// visited level (level 1) of zeroed tables.
FakeSave MakeSave()
{
    FakeSave save;
    save[4001] = std::vector<u8>(1429, 0);
    save[590] = std::vector<u8>(21, 0);
    // Capacity 64 and element size 8, laid out like the schedule at byte 37 of a map header. That
    // is why resource 591 holds 64 * 8 = 512 bytes.
    save[590][0] = 64;
    save[590][8] = 8;
    save[591] = std::vector<u8>(512, 0);
    save[3999] = {0x44, 0x44, 0, 0};
    // Each level has a block of 100 ids starting at 4002, so level 1 starts at 4102 and its object
    // table, offset 6, is resource 4108.
    const int base = 4002 + 100;
    auto sized = [&](int offset, const vdRecordLayout& layout, int count)
    { save[base + offset] = std::vector<u8>((size_t)(vd_layout_packed_size(layout) * count), 0); };
    sized(2, vd_layout_map_info, 1);
    save[base + 2][37] = 0; // capacity 256
    save[base + 2][38] = 1;
    save[base + 2][45] = 8; // element size
    sized(3, vd_layout_map_tile, MAP_TILES);
    save[base + 4] = {}; // no events queued
    sized(5, vd_layout_i16, 54);
    sized(6, vd_layout_object, NUM_OBJECTS);
    sized(7, vd_layout_object_ref, NUM_REF_OBJECTS);
    // Offsets 8 to 22 hold the full table of each class, and 23 to 37 hold a single default record
    // for each.
    for (int c = 0; c < 15; c++)
    {
        sized(8 + c, *vd_layout_class[c], obj_class_counts[c]);
        sized(23 + c, *vd_layout_class[c], 1);
    }
    sized(40, vd_layout_rec7, 4);
    sized(41, vd_layout_i16, 8);
    sized(42, vd_layout_i16, 8);
    sized(43, vd_layout_level_state, 1);
    save[base + 44] = std::vector<u8>(2048, 0);
    save[base + 45] = std::vector<u8>(4, 0);
    sized(47, vd_layout_rec28, 16);
    sized(48, vd_layout_i16, 1);
    sized(49, vd_layout_effect, MAX_ANIMATIONS);
    sized(50, vd_layout_i16, 1);
    sized(51, vd_layout_rec4, 16);
    return save;
}
} // namespace

TEST(VdSaveLevel, WholeSaveCheck)
{
    // The save must pass unchanged first; otherwise the rows below could fail for a reason other
    // than their own damage.
    FakeSave good = MakeSave();
    zulStr problem;
    EXPECT_TRUE(vd_check_save(LookUp, &good, &problem)) << problem.CStr();

    // Each row makes one change and names the resource to be blamed, which is not always the one
    // that changed: without the events in 591 the complaint is about the schedule in 590. The
    // player record may have 1429 bytes or, in the DOS form, 1397, but not 1428.
    struct Case
    {
        const char* what;
        std::function<void(FakeSave&)> damage;
        const char* problem;
    } cases[] = {
        {"no player", [](FakeSave& s) { s.erase(4001); }, "Resource 4001: the player record is missing"},
        {"player size", [](FakeSave& s) { s[4001].resize(1428); },
         "Resource 4001: Unknown player structure size: 1428"},
        {"DOS player", [](FakeSave& s) { s[4001].resize(1397); }, nullptr},
        {"marker", [](FakeSave& s) { s[3999][0] = 0x45; }, "Resource 3999: Unknown level archive version"},
        {"global schedule", [](FakeSave& s) { s[590][0] = 65; },
         "Resource 590: Bad global schedule: capacity 65"},
        {"global events", [](FakeSave& s) { s.erase(591); }, "Resource 590: Deserialization length mismatch"},
        {"lost tables", [](FakeSave& s) { s.erase(4102 + 17); }, "Resource 4119: level 1's archive lacks"},
        {"short tiles", [](FakeSave& s) { s[4102 + 3].resize(100); },
         "Resource 4105: Deserialization length"},
        {"bad object", [](FakeSave& s) { s[4102 + 6][1] = 20; },
         "Resource 4108: Bad object record 0: class is 20"},
    };
    for (const Case& c : cases)
    {
        // A fresh save for each row, so that damage does not add up.
        FakeSave save = MakeSave();
        c.damage(save);
        zulStr why;
        EXPECT_EQ(vd_check_save(LookUp, &save, &why), c.problem == nullptr) << c.what << ": " << why.CStr();
        if (c.problem)
        {
            // Position 0 means that the message has to begin with the expected text, resource
            // number included.
            EXPECT_EQ(std::string(why.CStr()).find(c.problem), 0u) << c.what << ": " << why.CStr();
        }
    }
}

// The check record is required by the marker of the saving build: with this
// build's marker a missing, renamed or stale record is damage; with an older
// build's marker any check record is a leftover and is not read. Only the
// markers builds write pass: a changed marker never turns the check off.
TEST(VdSaveLevel, CheckRecordFollowsTheSaveMarker)
{
    // Stores the marker low byte first inside the player record, so changing it also changes
    // resource 4001.
    auto mark = [](FakeSave& s, u32 marker)
    {
        for (int k = 0; k < 4; k++)
            s[4001][VD_SAVE_MARKER_OFFSET + k] = (u8)(marker >> (8 * k));
    };
    // Makes the check record from the save as it is now and stores it under its own id. Later
    // changes to the data are not covered, which is how the rows below create a mismatch.
    auto seal = [](FakeSave& s)
    {
        u8 check[VD_SAVE_CHECK_SIZE];
        vd_make_save_check(LookUp, &s, check);
        s[VD_SAVE_CHECK_ID].assign(check, check + sizeof check);
    };
    struct Case
    {
        const char* what;
        u32 marker;
        std::function<void(FakeSave&)> change; // after the record was made
        const char* problem;
    } cases[] = {
        {"whole", VD_SAVE_MARKER_CHECKED, [](FakeSave&) {}, nullptr},
        {"record gone", VD_SAVE_MARKER_CHECKED, [](FakeSave& s) { s.erase(VD_SAVE_CHECK_ID); },
         "Resource 3998: the check record is missing"},
        {"record gone, data changed", VD_SAVE_MARKER_CHECKED,
         [](FakeSave& s)
         {
             s.erase(VD_SAVE_CHECK_ID);
             s[4001][0] = 'x';
         },
         "Resource 3998: the check record is missing"},
        {"record renamed", VD_SAVE_MARKER_CHECKED,
         [](FakeSave& s)
         {
             s[3997] = s[VD_SAVE_CHECK_ID];
             s.erase(VD_SAVE_CHECK_ID);
         },
         "Resource 3998: the check record is missing"},
        {"data changed", VD_SAVE_MARKER_CHECKED, [](FakeSave& s) { s[4001][0] = 'x'; },
         "Resource 3998: the game data do not match"},
        {"DOS form", VD_SAVE_MARKER_CHECKED, [](FakeSave& s) { s.erase(VD_SAVE_CHECK_ID); },
         "Resource 3998: the check record is missing"},
        {"older build saved it again", VD_SAVE_MARKER_CHECKED,
         [&](FakeSave& s)
         {
             s[4001][0] = 'x';
             mark(s, VD_SAVE_MARKER_OLDER);
         },
         nullptr},
        {"older save", VD_SAVE_MARKER_OLDER, [](FakeSave& s) { s.erase(VD_SAVE_CHECK_ID); }, nullptr},
        {"older save, record damaged", VD_SAVE_MARKER_OLDER, [](FakeSave& s) { s[VD_SAVE_CHECK_ID][0] ^= 1; },
         nullptr},
        {"never saved (a mission file)", VD_SAVE_MARKER_NONE, [](FakeSave& s) { s.erase(VD_SAVE_CHECK_ID); },
         nullptr},
        // A changed marker must not switch the check off.
        {"marker bit flipped, data changed", VD_SAVE_MARKER_CHECKED,
         [&](FakeSave& s)
         {
             s[4001][0] = 'x';
             mark(s, VD_SAVE_MARKER_CHECKED ^ 0x100000);
         },
         "Resource 4001: the save marker 4b530006 is unknown: the save is damaged"},
        {"older marker bit flipped", VD_SAVE_MARKER_OLDER, [&](FakeSave& s) { mark(s, 2); },
         "Resource 4001: the save marker 00000002 is unknown"},
        {"marker all ones", VD_SAVE_MARKER_CHECKED, [&](FakeSave& s) { mark(s, 0xFFFFFFFF); },
         "Resource 4001: the save marker ffffffff is unknown"},
        {"older number in this build's family", VD_SAVE_MARKER_CHECKED,
         [&](FakeSave& s) { mark(s, 0x4B430005); }, "Resource 4001: the save marker 4b430005 is unknown"},
        {"newer build", 0x4B430007, [](FakeSave&) {},
         "Resource 4001: the save was made by a newer build (save marker 4b430007)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FakeSave save = MakeSave();
        // The row is picked by its text, so renaming it would silently turn this into an ordinary
        // "record gone" case.
        if (std::string(c.what) == "DOS form")
            save[4001].resize(1397);
        // The order matters: size first, then the marker, then the check record made from both,
        // and the row's change last. Sealing after the change would make the damaged data match
        // their record.
        mark(save, c.marker);
        seal(save);
        c.change(save);
        zulStr why;
        EXPECT_EQ(vd_check_save(LookUp, &save, &why), c.problem == nullptr) << why.CStr();
        if (c.problem)
            EXPECT_EQ(std::string(why.CStr()).find(c.problem), 0u) << why.CStr();
    }
}
