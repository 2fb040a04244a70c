// Level archive records: layouts, readers, index checks and the check-only
// pass over a level archive's resources.
#include "source/tarvo/objects/vdSaveLevel.h"

#include <cstring>
#include <vector>

#include "source/tarvo/objects/levelmap.h"
#include "source/tarvo/objects/objects.h"
#include "source/tarvo/objects/objprops.h"
#include "zulEngine/source/common/hash.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/common/platformApp.h"

// The field count comes from sizeof, so the argument must be the array itself and not a pointer to
// it.
#define LAYOUT(var, name, fields) const vdRecordLayout var = {name, fields, sizeof fields / sizeof fields[0]}
// These three values fill the first six bytes of a class record. The numbers in later field names
// are packed offsets, and these can be odd: class 6 has a single byte at 6 and a 16-bit value at
// 7.
#define CLASS_HEADER                                                                                         \
    {"id", 2, 1, VD_PACK_INT}, {"next", 2, 1, VD_PACK_INT},                                                  \
    {                                                                                                        \
        "prev", 2, 1, VD_PACK_INT                                                                            \
    }

namespace
{
// Each entry gives a name, a size in bytes, a repeat count and a packing kind, in the order of the
// packed bytes. Moving or resizing an entry changes how existing archives are read and what length
// they must have.
const vdPackField s_mapInfo[] = {
    {"header", 4, 5, VD_PACK_INT},       {"tiles", 4, 1, VD_PACK_ADDR},   {"cyberspace", 1, 1, VD_PACK_BOOL},
    {"values", 4, 3, VD_PACK_INT},       {"capacity", 4, 1, VD_PACK_INT}, {"count", 4, 1, VD_PACK_INT},
    {"element_size", 4, 1, VD_PACK_INT}, {"flag", 1, 1, VD_PACK_BOOL},    {"storage", 4, 1, VD_PACK_ADDR},
    {"compare", 4, 1, VD_PACK_ADDR},
};
const vdPackField s_mapTile[] = {
    {"kind", 1, 4, VD_PACK_INT},
    {"first_ref", 2, 1, VD_PACK_INT},
    {"textures", 2, 1, VD_PACK_INT},
    {"bytes", 1, 8, VD_PACK_INT},
};
const vdPackField s_event[] = {{"time", 2, 2, VD_PACK_INT}, {"data", 1, 4, VD_PACK_INT}};
const vdPackField s_object[] = {
    {"active", 1, 1, VD_PACK_BOOL},    {"class", 1, 2, VD_PACK_INT}, {"SpecId", 2, 1, VD_PACK_INT},
    {"ref", 2, 1, VD_PACK_INT},        {"next", 2, 2, VD_PACK_INT},  {"loc.x", 2, 2, VD_PACK_INT},
    {"loc.z", 1, 4, VD_PACK_INT},      {"ph", 1, 1, VD_PACK_ZERO},   {"type", 1, 1, VD_PACK_INT},
    {"hit_points", 2, 1, VD_PACK_INT}, {"bytes", 1, 4, VD_PACK_INT},
};
const vdPackField s_objectRef[] = {
    {"tile", 2, 2, VD_PACK_INT}, {"ObjID", 2, 1, VD_PACK_INT}, {"next", 2, 2, VD_PACK_INT}};
const vdPackField s_class0[] = {CLASS_HEADER, {"b6", 1, 2, VD_PACK_INT}};
const vdPackField s_class1[] = {CLASS_HEADER};
const vdPackField s_class2[] = {CLASS_HEADER,
                                {"w6", 2, 1, VD_PACK_INT},
                                {"d8", 4, 2, VD_PACK_INT},
                                {"w16", 2, 2, VD_PACK_INT},
                                {"b20", 1, 4, VD_PACK_INT},
                                {"w24", 2, 2, VD_PACK_INT},
                                {"b28", 1, 4, VD_PACK_INT},
                                {"w32", 2, 2, VD_PACK_INT},
                                {"b36", 1, 4, VD_PACK_INT}};
const vdPackField s_class3[] = {CLASS_HEADER, {"b6", 1, 2, VD_PACK_INT}, {"w8", 2, 2, VD_PACK_INT}};
const vdPackField s_class5[] = {CLASS_HEADER, {"version", 1, 1, VD_PACK_INT}};
const vdPackField s_class6[] = {CLASS_HEADER, {"b6", 1, 1, VD_PACK_INT}, {"w7", 2, 1, VD_PACK_INT}};
const vdPackField s_class7[] = {CLASS_HEADER, {"w6", 2, 1, VD_PACK_INT}, {"d8", 4, 2, VD_PACK_INT}};
const vdPackField s_class9[] = {
    CLASS_HEADER, {"b6", 1, 2, VD_PACK_INT}, {"d8", 4, 5, VD_PACK_INT}, {"w28", 2, 1, VD_PACK_INT}};
const vdPackField s_class10[] = {
    CLASS_HEADER, {"w6", 2, 1, VD_PACK_INT}, {"b8", 1, 4, VD_PACK_INT}, {"w12", 2, 1, VD_PACK_INT}};
const vdPackField s_class11[] = {CLASS_HEADER, {"b6", 1, 2, VD_PACK_INT}, {"w8", 2, 1, VD_PACK_INT}};
const vdPackField s_class12[] = {CLASS_HEADER,
                                 {"action_type", 1, 2, VD_PACK_INT},
                                 {"condition", 4, 1, VD_PACK_INT},
                                 {"operands", 4, 4, VD_PACK_INT}};
const vdPackField s_class13[] = {
    CLASS_HEADER, {"contents", 4, 2, VD_PACK_INT}, {"b14", 1, 3, VD_PACK_INT}, {"d17", 4, 1, VD_PACK_INT}};
const vdPackField s_class14[] = {CLASS_HEADER,
                                 {"d6", 4, 3, VD_PACK_INT},
                                 {"w18", 2, 2, VD_PACK_INT},
                                 {"d22", 4, 1, VD_PACK_INT},
                                 {"b26", 1, 12, VD_PACK_INT},
                                 {"w38", 2, 2, VD_PACK_INT},
                                 {"d42", 4, 1, VD_PACK_INT}};
const vdPackField s_rec7[] = {{"period", 2, 2, VD_PACK_INT}, {"frame", 1, 3, VD_PACK_INT}};
const vdPackField s_amapView[] = {{"active", 1, 1, VD_PACK_BOOL}, {"zoom", 1, 1, VD_PACK_INT},
                                  {"centre", 4, 2, VD_PACK_INT},  {"values", 2, 7, VD_PACK_INT},
                                  {"byte", 1, 1, VD_PACK_INT},    {"flags", 2, 1, VD_PACK_INT}};
const vdRecordLayout s_amapViewLayout = {"automap view", s_amapView,
                                         sizeof s_amapView / sizeof s_amapView[0]};
// The three views are packed in place through their own layout, 27 bytes each, so their size here
// is 0. size_stamp must stay first, because pack_level_state patches the first two packed bytes.
const vdPackField s_levelState[] = {{"size_stamp", 2, 1, VD_PACK_INT},
                                    {"head", 1, 7, VD_PACK_INT},
                                    {"left_time", 4, 1, VD_PACK_INT},
                                    {"views", 0, 3, VD_PACK_STRUCT, &s_amapViewLayout}};
const vdPackField s_rec28[] = {{"points", 2, 4, VD_PACK_INT}, {"data", 1, 20, VD_PACK_INT}};
const vdPackField s_effect[] = {{"ObjID", 2, 1, VD_PACK_INT},          {"flags", 1, 1, VD_PACK_INT},
                                {"callback_index", 2, 1, VD_PACK_INT}, {"callback_value", 4, 1, VD_PACK_INT},
                                {"user_data", 4, 1, VD_PACK_LOW32},    {"speed", 2, 1, VD_PACK_INT}};
const vdPackField s_i16[] = {{"value", 2, 1, VD_PACK_INT}};
const vdPackField s_u32[] = {{"value", 4, 1, VD_PACK_INT}};
const vdPackField s_rec4[] = {{"bytes", 1, 4, VD_PACK_INT}};
const vdPackField s_objprop75[] = {
    {"b0", 1, 1, VD_PACK_INT},   {"d1", 4, 1, VD_PACK_INT},  {"w5", 2, 1, VD_PACK_INT},
    {"b7", 1, 3, VD_PACK_INT},   {"w10", 2, 1, VD_PACK_INT}, {"b12", 1, 2, VD_PACK_INT},
    {"d14", 4, 3, VD_PACK_INT},  {"w26", 2, 1, VD_PACK_INT}, {"b28", 1, 3, VD_PACK_INT},
    {"w31", 2, 1, VD_PACK_INT},  {"b33", 1, 2, VD_PACK_INT}, {"d35", 4, 2, VD_PACK_INT},
    {"b43", 1, 3, VD_PACK_INT},  {"d46", 4, 1, VD_PACK_INT}, {"flag50", 1, 1, VD_PACK_BOOL},
    {"b51", 1, 14, VD_PACK_INT}, {"d65", 4, 1, VD_PACK_INT}, {"b69", 1, 6, VD_PACK_INT},
};
const vdPackField s_objprop27[] = {
    {"mass", 4, 1, VD_PACK_INT},          {"hit_points", 2, 1, VD_PACK_INT}, {"physics", 1, 8, VD_PACK_INT},
    {"vulnerability", 4, 1, VD_PACK_INT}, {"b18", 1, 2, VD_PACK_INT},        {"flags", 2, 3, VD_PACK_INT},
    {"b26", 1, 1, VD_PACK_INT},
};
} // namespace

LAYOUT(vd_layout_map_info, "map header", s_mapInfo);
LAYOUT(vd_layout_map_tile, "map tile", s_mapTile);
LAYOUT(vd_layout_schedule_event, "schedule event", s_event);
LAYOUT(vd_layout_object, "object", s_object);
LAYOUT(vd_layout_object_ref, "object reference", s_objectRef);
LAYOUT(vd_layout_rec7, "texture animation", s_rec7);
LAYOUT(vd_layout_level_state, "level state", s_levelState);
LAYOUT(vd_layout_rec28, "path-finding slot", s_rec28);
LAYOUT(vd_layout_effect, "animation entry", s_effect);
LAYOUT(vd_layout_i16, "16-bit value", s_i16);
LAYOUT(vd_layout_u32, "32-bit value", s_u32);
LAYOUT(vd_layout_rec4, "schedule side record", s_rec4);
LAYOUT(vd_layout_objprop75, "critter properties", s_objprop75);
LAYOUT(vd_layout_objprop27, "common properties", s_objprop27);

namespace
{
LAYOUT(s_class0Layout, "class 0", s_class0);
LAYOUT(s_class1Layout, "class 1", s_class1);
LAYOUT(s_class2Layout, "class 2", s_class2);
LAYOUT(s_class3Layout, "class 3", s_class3);
// Class 4 shares the fields of class 1, and class 8 those of class 7. They still have layouts of
// their own so that a problem text names the right class.
LAYOUT(s_class4Layout, "class 4", s_class1);
LAYOUT(s_class5Layout, "class 5", s_class5);
LAYOUT(s_class6Layout, "class 6", s_class6);
LAYOUT(s_class7Layout, "class 7", s_class7);
LAYOUT(s_class8Layout, "class 8", s_class7);
LAYOUT(s_class9Layout, "class 9", s_class9);
LAYOUT(s_class10Layout, "class 10", s_class10);
LAYOUT(s_class11Layout, "class 11", s_class11);
LAYOUT(s_class12Layout, "class 12", s_class12);
LAYOUT(s_class13Layout, "class 13", s_class13);
LAYOUT(s_class14Layout, "class 14", s_class14);
} // namespace

// Indexed by class number, and in KindOf by the resource offset less 8 or 23. The order must agree
// with s_classChecks and obj_class_counts.
const vdRecordLayout* const vd_layout_class[15] = {
    &s_class0Layout,  &s_class1Layout,  &s_class2Layout,  &s_class3Layout,  &s_class4Layout,
    &s_class5Layout,  &s_class6Layout,  &s_class7Layout,  &s_class8Layout,  &s_class9Layout,
    &s_class10Layout, &s_class11Layout, &s_class12Layout, &s_class13Layout, &s_class14Layout,
};

namespace
{
// ---------------------------------------------------------------------------
// Index checks: a record is checked in memory after it was read. Each check
// names the first bad field; `row` is the record's place in its table.

bool Bad(zulStr* problem, const vdRecordLayout& layout, i32 row, const char* field, i32 value)
{
    // The result is false with or without a problem string, so a check can return this call
    // directly and a caller that wants no text can pass null.
    if (problem)
        problem->Format("Bad %s record %d: %s is %d", layout.name, row, field, value);
    return false;
}

// The upper bound is excluded. Callers that allow the limit itself, such as a full schedule, pass
// it plus one.
inline bool InRange(i32 value, i32 low, i32 high)
{
    return value >= low && value < high;
}

bool CheckMapInfo(const void* rec, i32 row, zulStr* problem)
{
    const LevelMap& m = *(const LevelMap*)rec;
    const Schedule& s = m.schedule;
    // The stored element size must equal the size of the event struct in memory; a schedule with
    // any other stride is refused.
    if (s.element_size != (i32)sizeof(ScheduleEvent))
        return Bad(problem, vd_layout_map_info, row, "element_size", s.element_size);
    if (!InRange(s.capacity, 0, LEVEL_SCHEDULE_CAPACITY + 1))
        return Bad(problem, vd_layout_map_info, row, "capacity", s.capacity);
    // The capacity was checked first because it bounds the count. A count equal to the capacity, a
    // full schedule, passes.
    if (!InRange(s.count, 0, s.capacity + 1))
        return Bad(problem, vd_layout_map_info, row, "count", s.count);
    return true;
}

bool CheckMapTile(const void* rec, i32 row, zulStr* problem)
{
    const MapTile& t = *(const MapTile*)rec;
    // Of the tile's fields only the reference index is checked. A kind past the tables needs no
    // refusal for the tile walker, since tile_kind_at turns it into solid kind 0.
    if (!InRange(t.first_ref, 0, NUM_REF_OBJECTS))
        return Bad(problem, vd_layout_map_tile, row, "first_ref", t.first_ref);
    return true;
}

bool CheckObject(const void* rec, i32 row, zulStr* problem)
{
    const ObjRecord& o = *(const ObjRecord*)rec;
    // The class must be checked before the next test, which uses it as an index into
    // obj_class_counts. The active flag is not consulted, so unused records must hold valid
    // indices too.
    if (o.obj_class >= NUM_CLASSES)
        return Bad(problem, vd_layout_object, row, "class", o.obj_class);
    if (!InRange(o.specID, 0, obj_class_counts[o.obj_class]))
        return Bad(problem, vd_layout_object, row, "SpecId", o.specID);
    if (!InRange(o.ref, 0, NUM_REF_OBJECTS))
        return Bad(problem, vd_layout_object, row, "ref", o.ref);
    if (!InRange(o.next, 0, NUM_OBJECTS))
        return Bad(problem, vd_layout_object, row, "next", o.next);
    if (!InRange(o.prev, 0, NUM_OBJECTS))
        return Bad(problem, vd_layout_object, row, "prev", o.prev);
    return true;
}

bool CheckObjectRef(const void* rec, i32 row, zulStr* problem)
{
    const ObjRef& r = *(const ObjRef*)rec;
    // Tile coordinates may be -1 as well as a place on the map, while the three indices below
    // start at 0.
    if (!InRange(r.tile_x, -1, MAP_SIZE))
        return Bad(problem, vd_layout_object_ref, row, "tile_x", r.tile_x);
    if (!InRange(r.tile_y, -1, MAP_SIZE))
        return Bad(problem, vd_layout_object_ref, row, "tile_y", r.tile_y);
    if (!InRange(r.obj, 0, NUM_OBJECTS))
        return Bad(problem, vd_layout_object_ref, row, "ObjID", r.obj);
    if (!InRange(r.next_in_tile, 0, NUM_REF_OBJECTS))
        return Bad(problem, vd_layout_object_ref, row, "next_in_tile", r.next_in_tile);
    if (!InRange(r.next_of_obj, 0, NUM_REF_OBJECTS))
        return Bad(problem, vd_layout_object_ref, row, "next_of_obj", r.next_of_obj);
    return true;
}

bool CheckClassRecord(i32 cls, const void* rec, i32 row, zulStr* problem)
{
    const ObjClassHeader& h = *(const ObjClassHeader*)rec;
    const vdRecordLayout& layout = *vd_layout_class[cls];
    // The top bit of the stored id is not part of the object number and is dropped before the
    // range test: 0x8005 is checked as object 5.
    const i32 id = h.id & 0x7FFF;
    if (!InRange(id, 0, NUM_OBJECTS))
        return Bad(problem, layout, row, "ObjID", id);
    if (!InRange(h.next, 0, obj_class_counts[cls]))
        return Bad(problem, layout, row, "next", h.next);
    if (!InRange(h.prev, 0, obj_class_counts[cls]))
        return Bad(problem, layout, row, "prev", h.prev);
    return true;
}

bool CheckEffect(const void* rec, i32 row, zulStr* problem)
{
    const AnimListEntry& e = *(const AnimListEntry*)rec;
    // The object index is the one field checked here; the callback index and the user data pass as
    // stored.
    if (!InRange(e.obj, 0, NUM_OBJECTS))
        return Bad(problem, vd_layout_effect, row, "ObjID", e.obj);
    return true;
}

// Taking the record as an untyped pointer lets one reader serve all record types. Each check casts
// it back, so a check must be paired with the layout of the same record.
typedef bool (*CheckFn)(const void* rec, i32 row, zulStr* problem);

// Reads one record with the length check before a byte is read and the
// index check after; both fatal.
i32 ReadChecked(const vdRecordLayout& layout, CheckFn check, void* dest, const u8** cursor, i32 size)
{
    // A size of 0 means the caller gives no length, and the length test is skipped; the cursor
    // must then have a whole record in front of it.
    const i32 packed = vd_layout_packed_size(layout);
    if (size != 0 && size != packed)
        vd_save_length_error(packed, size);
    vd_unpack_record(layout, dest, cursor);
    zulStr problem;
    // The check runs on the unpacked record, so dest already holds the bad values when the error
    // is raised. The row is reported as 0 because a single record does not know its place in a
    // table.
    if (check && !check(dest, 0, &problem))
        zulPlatform::cApp->Error("%s\n", problem.CStr());
    return packed;
}

// A CheckFn has no parameter for the class, so the class number is built into the function, one
// instance per class.
template <int Class> bool CheckClass(const void* rec, i32 row, zulStr* problem)
{
    return CheckClassRecord(Class, rec, row, problem);
}

// Kept in step with vd_layout_class: both are indexed by the same class number, and a shifted
// entry would test links against another class's table size.
const CheckFn s_classChecks[15] = {
    CheckClass<0>,  CheckClass<1>,  CheckClass<2>,  CheckClass<3>,  CheckClass<4>,
    CheckClass<5>,  CheckClass<6>,  CheckClass<7>,  CheckClass<8>,  CheckClass<9>,
    CheckClass<10>, CheckClass<11>, CheckClass<12>, CheckClass<13>, CheckClass<14>,
};
} // namespace

i32 unpack_map_info(LevelMap* dest, const u8** cursor, i32 size)
{
    return ReadChecked(vd_layout_map_info, CheckMapInfo, dest, cursor, size);
}
i32 unpack_map_tile(MapTile* dest, const u8** cursor, i32 size)
{
    return ReadChecked(vd_layout_map_tile, CheckMapTile, dest, cursor, size);
}
i32 unpack_object_record(ObjRecord* dest, const u8** cursor, i32 size)
{
    return ReadChecked(vd_layout_object, CheckObject, dest, cursor, size);
}
i32 unpack_object_ref(ObjRef* dest, const u8** cursor, i32 size)
{
    return ReadChecked(vd_layout_object_ref, CheckObjectRef, dest, cursor, size);
}
// The class number picks both the layout and the check, while Type only fixes the type of dest.
// The number must therefore belong to that type, since the compiler cannot notice a mismatch
// behind the void pointer.
#define CLASS_READER(fn, Type, cls)                                                                          \
    i32 fn(Type* dest, const u8** cursor, i32 size)                                                          \
    {                                                                                                        \
        return ReadChecked(*vd_layout_class[cls], s_classChecks[cls], dest, cursor, size);                   \
    }
CLASS_READER(unpack_class0_record, Class0Record, 0)
CLASS_READER(unpack_class1_record, Class1Record, 1)
CLASS_READER(unpack_class2_record, Class2Record, 2)
CLASS_READER(unpack_class3_record, Class3Record, 3)
CLASS_READER(unpack_class5_record, Class5Record, 5)
CLASS_READER(unpack_class6_record, Class6Record, 6)
CLASS_READER(unpack_class7_record, Class7Record, 7)
CLASS_READER(unpack_class9_record, Class9Record, 9)
CLASS_READER(unpack_class10_record, Class10Record, 10)
CLASS_READER(unpack_class11_record, Class11Record, 11)
CLASS_READER(unpack_class12_record, TriggerRecord, 12)
CLASS_READER(unpack_class13_record, Class13Record, 13)
CLASS_READER(unpack_class14_record, Class14Record, 14)
#undef CLASS_READER

i32 unpack_rec7(TextureAnimRecord* dest, const u8** cursor, i32 size)
{
    // With a null check only the length is tested, and the field values reach the caller as they
    // were stored.
    return ReadChecked(vd_layout_rec7, nullptr, dest, cursor, size);
}
i32 unpack_level_state(LevelState* dest, const u8** cursor, i32 size)
{
    return ReadChecked(vd_layout_level_state, nullptr, dest, cursor, size);
}
i32 unpack_rec28(PathRequest* dest, const u8** cursor, i32 size)
{
    return ReadChecked(vd_layout_rec28, nullptr, dest, cursor, size);
}
i32 unpack_effect_record(AnimListEntry* dest, const u8** cursor, i32 size)
{
    return ReadChecked(vd_layout_effect, CheckEffect, dest, cursor, size);
}
i32 unpack_i16_checked(i16* dest, const u8** cursor, i32 size)
{
    return ReadChecked(vd_layout_i16, nullptr, dest, cursor, size);
}
i32 unpack_rec4(u8 dest[4], const u8** cursor, i32 size)
{
    return ReadChecked(vd_layout_rec4, nullptr, dest, cursor, size);
}

// Reads low byte first, so the bytes 0x34 0x12 give 0x1234, and moves the cursor on by two. There
// is no length to test here; the caller must know that two bytes remain.
u16 unpack_u16(const u8** cursor)
{
    const u8* p = *cursor;
    *cursor = p + 2;
    return (u16)(p[0] | (p[1] << 8));
}

namespace
{
// Reads one record from a run of bytesLeft; a run shorter than the record is
// fatal.
i32 ReadFromRun(const vdRecordLayout& layout, void* dest, const u8** cursor, i32 bytesLeft)
{
    const i32 packed = vd_layout_packed_size(layout);
    // Unlike ReadChecked, this accepts more bytes than one record needs, so a caller can walk a
    // run of records by passing what is left. Zero or a negative remainder fails.
    if (bytesLeft < packed)
        vd_save_length_error(packed, bytesLeft);
    return vd_unpack_record(layout, dest, cursor);
}
} // namespace

i32 unpack_objprop_rec75(CritterProps* dest, const u8** cursor, i32 bytesLeft)
{
    return ReadFromRun(vd_layout_objprop75, dest, cursor, bytesLeft);
}

i32 unpack_objprop_rec27(ObjCommonProps* dest, const u8** cursor, i32 bytesLeft)
{
    return ReadFromRun(vd_layout_objprop27, dest, cursor, bytesLeft);
}

void pack_class2_record(u8** cursor, const Class2Record* record)
{
    // Writing goes through the same layout as reading, so a changed field list changes both
    // directions together. No index check is made on the way out.
    vd_pack_record(*vd_layout_class[2], cursor, record);
}

void pack_class14_record(u8** cursor, const Class14Record* record)
{
    vd_pack_record(*vd_layout_class[14], cursor, record);
}

// Sets the stamp in the caller's record and packs it. In the DOS-compatible mode the stamp is then
// replaced in the packed bytes alone, so the record in memory keeps the usual value.
i32 pack_level_state(u8** cursor, LevelState* record)
{
    record->size_stamp = VD_LEVEL_STATE_STAMP;
    const i32 written = vd_pack_record(vd_layout_level_state, cursor, record);
    if (dos_compatible_savegames.GetBool())
    {
        // The cursor now stands behind the record, so stepping back by the written length finds
        // its first field, the 16-bit stamp. Its high byte is cleared because the DOS stamp is
        // written as a single byte.
        u8* stamp = *cursor - written;
        stamp[0] = (u8)VD_LEVEL_STATE_STAMP_DOS;
        stamp[1] = 0;
    }
    return written;
}

// ---------------------------------------------------------------------------
// Whole resources of a level archive

namespace
{
// What ReadResource needs to know about one resource: how a row is packed, how many rows there
// must be, and how a row's values are tested.
struct ResourceKind
{
    const vdRecordLayout* layout;
    i32 count; // records; 0 for the schedule events (any whole number up to 256)
    // Null when the rows hold no indices that are checked.
    CheckFn check;
    i32 limit; // single values: the largest value allowed, else -1
};

// Maps an offset within a level's archive to its description. Offsets 8 to 22 are the tables of
// classes 0 to 14 and 23 to 37 their default records, so 10 and 25 both use the layout of class 2.
// Unknown offsets return false and leave kind untouched.
bool KindOf(i32 offset, ResourceKind* kind)
{
    if (offset >= 8 && offset <= 22)
    {
        *kind = {vd_layout_class[offset - 8], obj_class_counts[offset - 8], s_classChecks[offset - 8], -1};
        return true;
    }
    if (offset >= 23 && offset <= 37)
    {
        // A default record's header is not a table row: only its size matters.
        *kind = {vd_layout_class[offset - 23], 1, nullptr, -1};
        return true;
    }
    switch (offset)
    {
        case 2:
            *kind = {&vd_layout_map_info, 1, CheckMapInfo, -1};
            return true;
        case 3:
            *kind = {&vd_layout_map_tile, MAP_TILES, CheckMapTile, -1};
            return true;
        // The count of 0 is a signal to ReadResource to derive the number of events from the
        // resource's size.
        case 4:
            *kind = {&vd_layout_schedule_event, 0, nullptr, -1};
            return true;
        case 5:
            *kind = {&vd_layout_i16, 54, nullptr, -1};
            return true;
        case 6:
            *kind = {&vd_layout_object, NUM_OBJECTS, CheckObject, -1};
            return true;
        case 7:
            *kind = {&vd_layout_object_ref, NUM_REF_OBJECTS, CheckObjectRef, -1};
            return true;
        case 40:
            *kind = {&vd_layout_rec7, 4, nullptr, -1};
            return true;
        case 41:
        case 42:
            *kind = {&vd_layout_i16, 8, nullptr, -1};
            return true;
        case 43:
            *kind = {&vd_layout_level_state, 1, nullptr, -1};
            return true;
        // The limit is inclusive: this value may be as large as the size demanded of the resource
        // at offset 44.
        case 45:
            *kind = {&vd_layout_u32, 1, nullptr, AMAP_STRING_SIZE};
            return true;
        case 47:
            *kind = {&vd_layout_rec28, NUM_PATH_SLOTS, nullptr, -1};
            return true;
        case 48:
            *kind = {&vd_layout_i16, 1, nullptr, -1};
            return true;
        case 49:
            *kind = {&vd_layout_effect, MAX_ANIMATIONS, CheckEffect, -1};
            return true;
        // The limit equals the number of rows in the table at offset 49, so a full table is
        // accepted.
        case 50:
            *kind = {&vd_layout_i16, 1, nullptr, MAX_ANIMATIONS};
            return true;
        case 51:
            *kind = {&vd_layout_rec4, 16, nullptr, -1};
            return true;
        default:
            return false;
    }
}

// Reads (dest given) or only checks (dest null) one resource. false with the
// problem set when the size or a field is wrong; -1 records for an unknown
// offset.
bool ReadResource(i32 offset, void* dest, const u8* data, i32 size, i32* records, zulStr* problem)
{
    *records = 0;
    // This resource has no record layout. Its exact size is the whole test, nothing is copied to
    // dest, and the record count stays 0.
    if (offset == 44)
    {
        return size == AMAP_STRING_SIZE || vd_length_problem(problem, AMAP_STRING_SIZE, size);
    }
    ResourceKind kind;
    if (!KindOf(offset, &kind))
    {
        if (problem)
            problem->Format("Unknown level archive resource offset %d", offset);
        return false;
    }
    const i32 packed = vd_layout_packed_size(*kind.layout);
    i32 count = kind.count;
    // An event packs into 8 bytes, so 24 bytes are three events, 25 bytes are refused, and an
    // empty resource is a valid schedule without events.
    if (count == 0)
    {
        // The schedule events: whole events, no more than the schedule holds.
        count = size >= 0 && size % packed == 0 ? size / packed : -1;
        if (count < 0 || count > LEVEL_SCHEDULE_CAPACITY)
        {
            if (problem)
                problem->Format("Bad %s resource: %d bytes", kind.layout->name, size);
            return false;
        }
    }
    else if (size != count * packed)
        return vd_length_problem(problem, count * packed, size);
    // One record's worth of memory serves all rows when nothing is to be kept. It is made of
    // 64-bit words so that the checks can read it through struct pointers with suitable alignment;
    // a 10-byte record takes two words.
    const i32 memory = vd_layout_memory_size(*kind.layout);
    std::vector<u64> scratch(((size_t)memory + 7) / 8);
    const u8* cursor = data;
    for (i32 row = 0; row < count; row++)
    {
        // Rows in dest lie a memory size apart while the cursor moves by packed sizes. dest must
        // have room for all rows. The size test above has already made sure that the rows use up
        // the data exactly.
        u8* record = dest ? (u8*)dest + (size_t)row * (size_t)memory : (u8*)scratch.data();
        vd_unpack_record(*kind.layout, record, &cursor);
        // The first bad row ends the read. Rows before it, and the bad one itself, have then
        // already been written to dest.
        if (kind.check && !kind.check(record, row, problem))
            return false;
        if (kind.limit >= 0)
        {
            // Limits are used with the 32-bit and 16-bit value layouts alone, so anything else is
            // read as i16. A 32-bit value above 0x7FFFFFFF turns negative in the cast and fails
            // the range test.
            const i32 value =
                kind.layout == &vd_layout_u32 ? (i32) * (const u32*)record : *(const i16*)record;
            if (!InRange(value, 0, kind.limit + 1))
            {
                if (problem)
                    problem->Format("Bad level archive resource %d: %d is out of range", offset, value);
                return false;
            }
        }
    }
    *records = count;
    return true;
}
} // namespace

// A null dest makes ReadResource unpack into its scratch record, so exactly the same tests run as
// in a real load without touching the level in memory.
bool vd_check_level_resource(i32 offset, const u8* data, i32 size, zulStr* problem)
{
    i32 records;
    return ReadResource(offset, nullptr, data, size, &records, problem);
}

bool vd_check_archive_marker(const u8* data, i32 size, zulStr* problem)
{
    if (size != 4)
        return vd_length_problem(problem, 4, size);
    // The bytes are stored low byte first. The top one is widened to u32 before the shift, since
    // as a signed int a value of 0x80 or more would run into the sign bit.
    const i32 marker = (i32)(data[0] | (data[1] << 8) | (data[2] << 16) | ((u32)data[3] << 24));
    if (marker == VD_ARCHIVE_MARKER || marker == VD_ARCHIVE_MARKER_OLD)
        return true;
    if (problem)
        problem->Format("Unknown level archive version %d", marker);
    return false;
}

// The loading counterpart of vd_check_level_resource: the same reader, but a problem goes to the
// application's Error instead of back to the caller. The result is the number of rows read.
i32 unpack_level_resource(i32 offset, void* dest, const u8* data, i32 size)
{
    i32 records;
    zulStr problem;
    if (!ReadResource(offset, dest, data, size, &records, &problem))
        zulPlatform::cApp->Error("%s\n", problem.CStr());
    return records;
}

namespace
{
// The level archive's record resources, in id order.
const i32 s_levelOffsets[] = {2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                              18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33,
                              34, 35, 36, 37, 40, 41, 42, 43, 44, 45, 47, 48, 49, 50, 51};
// The global schedule's event resource has this many entries whatever the count in its header,
// unlike a level's schedule, whose resource may be shorter.
const i32 GLOBAL_SCHEDULE_CAPACITY = 64;

// Puts the resource id in front of the reason. Like Bad, it returns false in all cases and accepts
// a null problem.
bool Fail(zulStr* problem, i32 id, const zulStr& why)
{
    if (problem)
        problem->Format("Resource %d: %s", id, why.CStr());
    return false;
}

bool CheckGlobalSchedule(const u8* header, i32 headerSize, const u8* events, i32 eventsSize, zulStr* why)
{
    // The 21 bytes match the tail of the map header from capacity to compare: three 32-bit values,
    // a flag byte and two 4-byte addresses. Only the three values are examined.
    if (headerSize != 21)
        return vd_length_problem(why, 21, headerSize);
    i32 v[3];
    for (int k = 0; k < 3; k++)
        v[k] = (i32)(header[4 * k] | header[4 * k + 1] << 8 | header[4 * k + 2] << 16 |
                     (u32)header[4 * k + 3] << 24);
    // The capacity is tested before the count it bounds. With capacity 64 a count of 64 passes and
    // 65 does not.
    if (v[2] != (i32)sizeof(ScheduleEvent) || !InRange(v[0], 0, GLOBAL_SCHEDULE_CAPACITY + 1) ||
        !InRange(v[1], 0, v[0] + 1))
    {
        why->Format("Bad global schedule: capacity %d, count %d, element size %d", v[0], v[1], v[2]);
        return false;
    }
    // The size must match the full capacity even if few events are in use. The caller passes -1
    // for a missing resource, which fails here.
    if (eventsSize != GLOBAL_SCHEDULE_CAPACITY * (i32)sizeof(ScheduleEvent))
        return vd_length_problem(why, GLOBAL_SCHEDULE_CAPACITY * (i32)sizeof(ScheduleEvent), eventsSize);
    (void)events;
    return true;
}
} // namespace

// Chains one CRC through the resources in rising id order, so the result does not depend on the
// order in which they were stored. Writer and checker must both see the same set of ids below
// 8192.
u32 vd_save_check_value(vdSaveResourceLookup lookup, void* user, u32* count)
{
    u32 crc = 0;
    *count = 0;
    for (i32 id = 0; id < 8192; id++)
    {
        const u8* data = nullptr;
        i32 size = 0;
        // The check record cannot cover itself, as its content depends on the result. Ids that are
        // absent or have a negative size are left out of both the CRC and the count.
        if (id == VD_SAVE_CHECK_ID || !lookup(user, id, &data, &size) || size < 0)
            continue;
        // The id and size go into the CRC ahead of the data. Without them, bytes moved from one
        // resource to the next, or the same data under another id, could give the same value; id
        // 300 starts with 0x2C 0x01.
        const u8 head[6] = {(u8)id,          (u8)(id >> 8),    (u8)size,
                            (u8)(size >> 8), (u8)(size >> 16), (u8)(size >> 24)};
        crc = zulCRC32::Update(head, sizeof head, crc);
        if (size > 0)
            crc = zulCRC32::Update(data, (u32)size, crc);
        ++*count;
    }
    return crc;
}

// Writes twelve bytes, low byte first in each word, so the record is the same on any machine. It
// has to be made after all other resources are final, since a later change to one of them would
// make the check fail.
void vd_make_save_check(vdSaveResourceLookup lookup, void* user, u8 out[VD_SAVE_CHECK_SIZE])
{
    u32 count = 0;
    const u32 crc = vd_save_check_value(lookup, user, &count);
    const u32 words[3] = {0x4B484356u, crc, count}; // "VCHK"
    for (int w = 0; w < 3; w++)
        for (int k = 0; k < 4; k++)
            out[4 * w + k] = (u8)(words[w] >> (8 * k));
}

namespace
{
bool CheckValue(vdSaveResourceLookup lookup, void* user, u32 marker, zulStr* why)
{
    if (marker != VD_SAVE_MARKER_CHECKED)
        return true; // not written by a build that checks: nothing to compare
                     // (the marker itself was checked first)
    const u8* stored = nullptr;
    i32 size = 0;
    // The marker promises a check record, so its absence counts as damage and not as an older
    // save.
    if (!lookup(user, VD_SAVE_CHECK_ID, &stored, &size))
    {
        why->Format("the check record is missing: the save is damaged");
        return false;
    }
    u8 expected[VD_SAVE_CHECK_SIZE];
    vd_make_save_check(lookup, user, expected);
    // The size is compared first, so the memory comparison cannot run past a short record. Testing
    // the opening word on its own tells a broken check record apart from changed game data.
    if (size != VD_SAVE_CHECK_SIZE || std::memcmp(stored, expected, 4) != 0)
    {
        why->Format("the check record is damaged");
        return false;
    }
    // The opening word matched, so the difference is in the CRC or in the number of resources.
    if (std::memcmp(stored, expected, VD_SAVE_CHECK_SIZE) != 0)
    {
        why->Format("the game data do not match the check value: the save is damaged");
        return false;
    }
    return true;
}
// Only the markers builds really write pass: a changed bit in the marker
// must not switch the check value off, so any other value is damage.
bool CheckMarker(u32 marker, zulStr* why)
{
    if (marker == VD_SAVE_MARKER_NONE || marker == VD_SAVE_MARKER_OLDER || marker == VD_SAVE_MARKER_CHECKED)
        return true;
    // The same upper half with a larger lower half is taken as a later marker of the same series,
    // which gets its own message. Both cases are refused.
    if ((marker >> 16) == (VD_SAVE_MARKER_CHECKED >> 16) &&
        (marker & 0xFFFF) > (VD_SAVE_MARKER_CHECKED & 0xFFFF))
        why->Format("the save was made by a newer build (save marker %08x)", (unsigned)marker);
    else
        why->Format("the save marker %08x is unknown: the save is damaged", (unsigned)marker);
    return false;
}
} // namespace

// Checks a whole save through the lookup without loading any of it, and stops at the first
// problem, which names the resource. The structure is tested before the check value, so a
// malformed resource is reported by its own id where possible.
bool vd_check_save(vdSaveResourceLookup lookup, void* user, zulStr* problem)
{
    const u8* data = nullptr;
    i32 size = 0;
    zulStr why;
    if (!lookup(user, VD_SAVE_PLAYER_ID, &data, &size))
        return Fail(problem, VD_SAVE_PLAYER_ID, "the player record is missing");
    // This must pass before the marker is read below, because the marker is taken from a fixed
    // offset within the player record.
    if (!vd_check_player_resource(data, size, &why))
        return Fail(problem, VD_SAVE_PLAYER_ID, why);
    const u8* m = data + VD_SAVE_MARKER_OFFSET;
    const u32 marker = (u32)m[0] | (u32)m[1] << 8 | (u32)m[2] << 16 | (u32)m[3] << 24;
    if (!CheckMarker(marker, &why))
        return Fail(problem, VD_SAVE_PLAYER_ID, why);

    const u8* events = nullptr;
    i32 eventsSize = 0;
    // A save without a global schedule is accepted, but a header without its events is not.
    if (lookup(user, VD_SAVE_SCHEDULE_ID, &data, &size))
    {
        if (!lookup(user, VD_SAVE_SCHEDULE_ID + 1, &events, &eventsSize))
            eventsSize = -1;
        if (!CheckGlobalSchedule(data, size, events, eventsSize, &why))
            return Fail(problem, VD_SAVE_SCHEDULE_ID, why);
    }
    // The archive marker is optional too; if present it must be one of the two known versions.
    if (lookup(user, VD_ARCHIVE_MARKER_ID, &data, &size) && !vd_check_archive_marker(data, size, &why))
        return Fail(problem, VD_ARCHIVE_MARKER_ID, why);

    for (i32 level = 0; level < VD_SAVE_LEVELS; level++)
    {
        // Each level has a block of 100 ids, so offset 6 of level 3 is the base id plus 306.
        const i32 base = VD_SAVE_LEVEL_BASE + 100 * level;
        // A level never visited has no archive.
        if (!lookup(user, base + 2, &data, &size))
            continue;
        // Once the map header at offset 2 exists the archive must be complete. An offset added to
        // the list becomes required in every stored level and must also be known to ReadResource.
        for (i32 offset : s_levelOffsets)
        {
            if (!lookup(user, base + offset, &data, &size))
            {
                why.Format("level %d's archive lacks its resource at offset %d", level, offset);
                return Fail(problem, base + offset, why);
            }
            if (!vd_check_level_resource(offset, data, size, &why))
                return Fail(problem, base + offset, why);
        }
    }
    // This comes last because it reads every resource again and can only say that something
    // differs, not where.
    if (!CheckValue(lookup, user, marker, &why))
        return Fail(problem, VD_SAVE_CHECK_ID, why);
    return true;
}
