// Packed level records: the byte layouts of a level archive's resources (map
// header and tiles, schedule events, object records, tile references, the
// fifteen class tables and their default records, texture animations, level
// state with the automap views, note text, path-finding slots, the
// animation list and the small tables) and their readers, plus the two
// record kinds of the object property file that share them.
//
// Every reader takes (destination, cursor, size), reads one record, advances
// the cursor and returns the bytes consumed. size is the record's share of
// its resource: a non-zero size that is not the record's packed size is the
// fatal length error (checked before reading); 0 skips the check. Fields
// used as indices are checked; a bad one is fatal and names the record and
// field.
//
// A loader first runs vd_check_level_resource over every resource of an
// archive (nothing is written, problems are reported), so a damaged or
// foreign save is refused before anything is overwritten; then it reads each
// resource whole with unpack_level_resource, which requires the exact size.
//
// Usage:
//   zulStr why;
//   if (!vd_check_level_resource(6, data, size, &why)) refuse(why);
//   unpack_level_resource(6, objs, data, size);
#pragma once
#include "source/tarvo/objects/vdSaveRecords.h"
#include "zulEngine/source/common/ztypes.h"

class zulStr;
struct LevelMap;
struct MapTile;
struct ObjRecord;
struct ObjRef;
struct Class0Record;
struct Class1Record;
struct Class2Record;
struct Class3Record;
struct Class5Record;
struct Class6Record;
struct Class7Record;
struct Class9Record;
struct Class10Record;
struct Class11Record;
struct TriggerRecord;
struct Class13Record;
struct Class14Record;
struct TextureAnimRecord;
struct LevelState;
struct PathRequest;
struct AnimListEntry;
struct CritterProps;
struct ObjCommonProps;

enum : i32
{
    VD_LEVEL_STATE_STAMP = 112,
    VD_LEVEL_STATE_STAMP_DOS = 94,
    VD_ARCHIVE_MARKER = 17476,    // 0x4444, written
    VD_ARCHIVE_MARKER_OLD = 8738, // 0x2222, read too
    VD_ARCHIVE_MARKER_ID = 3999,
};

// Layouts, for the archive writer and for tests.
extern const vdRecordLayout vd_layout_map_info, vd_layout_map_tile, vd_layout_schedule_event,
    vd_layout_object, vd_layout_object_ref, vd_layout_rec7, vd_layout_level_state, vd_layout_rec28,
    vd_layout_effect, vd_layout_i16, vd_layout_rec4, vd_layout_u32, vd_layout_objprop75, vd_layout_objprop27;
// Class tables 0 to 14 (classes 1 and 4, 7 and 8 share a layout).
extern const vdRecordLayout* const vd_layout_class[15];

i32 unpack_map_info(LevelMap* dest, const u8** cursor, i32 size);
i32 unpack_map_tile(MapTile* dest, const u8** cursor, i32 size);
i32 unpack_object_record(ObjRecord* dest, const u8** cursor, i32 size);
i32 unpack_object_ref(ObjRef* dest, const u8** cursor, i32 size);
i32 unpack_class0_record(Class0Record* dest, const u8** cursor, i32 size);
i32 unpack_class1_record(Class1Record* dest, const u8** cursor, i32 size);
i32 unpack_class2_record(Class2Record* dest, const u8** cursor, i32 size);
i32 unpack_class3_record(Class3Record* dest, const u8** cursor, i32 size);
i32 unpack_class5_record(Class5Record* dest, const u8** cursor, i32 size);
i32 unpack_class6_record(Class6Record* dest, const u8** cursor, i32 size);
i32 unpack_class7_record(Class7Record* dest, const u8** cursor, i32 size);
i32 unpack_class9_record(Class9Record* dest, const u8** cursor, i32 size);
i32 unpack_class10_record(Class10Record* dest, const u8** cursor, i32 size);
i32 unpack_class11_record(Class11Record* dest, const u8** cursor, i32 size);
i32 unpack_class12_record(TriggerRecord* dest, const u8** cursor, i32 size);
i32 unpack_class13_record(Class13Record* dest, const u8** cursor, i32 size);
i32 unpack_class14_record(Class14Record* dest, const u8** cursor, i32 size);
i32 unpack_rec7(TextureAnimRecord* dest, const u8** cursor, i32 size);
i32 unpack_level_state(LevelState* dest, const u8** cursor, i32 size);
i32 unpack_rec28(PathRequest* dest, const u8** cursor, i32 size);
i32 unpack_effect_record(AnimListEntry* dest, const u8** cursor, i32 size);
i32 unpack_i16_checked(i16* dest, const u8** cursor, i32 size);
i32 unpack_rec4(u8 dest[4], const u8** cursor, i32 size);

// One 16-bit value; checks nothing (callers compare the per-value size).
u16 unpack_u16(const u8** cursor);

// Object property records; bytesLeft is what remains of the file from the
// cursor on, and a record that does not fit is the fatal length error.
i32 unpack_objprop_rec75(CritterProps* dest, const u8** cursor, i32 bytesLeft);
i32 unpack_objprop_rec27(ObjCommonProps* dest, const u8** cursor, i32 bytesLeft);

void pack_class2_record(u8** cursor, const Class2Record* record);
void pack_class14_record(u8** cursor, const Class14Record* record);
// The level state goes out with its size stamp set first (112, or 94 for
// DOS-compatible saves); the stamp is also stored in the record.
i32 pack_level_state(u8** cursor, LevelState* record);

// Offset k of a level archive (base 4002 + 100 x level): checks size and
// index fields without writing anything; false with the problem named.
bool vd_check_level_resource(i32 offset, const u8* data, i32 size, zulStr* problem);
// Resource 3999: 17476 or 8738.
bool vd_check_archive_marker(const u8* data, i32 size, zulStr* problem);

// How the whole-save check reaches a save's resources: true with the
// resource's bytes when the save holds that id.
typedef bool (*vdSaveResourceLookup)(void* user, i32 id, const u8** data, i32* size);

enum : i32
{
    VD_SAVE_PLAYER_ID = 4001,
    VD_SAVE_SCHEDULE_ID = 590, // the global schedule's header; its events follow at 591
    VD_SAVE_LEVEL_BASE = 4002, // level L's archive: 4002 + 100 x L + offset
    VD_SAVE_LEVELS = 22,
    // The save's check value: u32 "VCHK", u32 the CRC-32 below, u32 the
    // number of resources it covers. A side record that older readers load
    // and ignore.
    VD_SAVE_CHECK_ID = 3998,
    VD_SAVE_CHECK_SIZE = 12,
    // Where the player record keeps its save marker (u32), the same in the
    // full and the DOS form.
    VD_SAVE_MARKER_OFFSET = 118,
};

// The save marker every save writes into the player record: older builds
// write 6, and this build one that also says the save carries its check
// record, so a save of this build without the record, or with one that does
// not match, is damaged. The marker is rewritten by every save, the check
// record only by this build: a save an older build wrote again says 6 and
// may carry a check record left over from this build beside its changed
// data, which is then ignored, as in any save marked 6. A record no save
// has written yet (a new game, a mission file) holds 0 and has no check
// record either. Any other marker is damage, except one of this build's
// family with a higher number, which a newer build wrote.
enum : u32
{
    VD_SAVE_MARKER_NONE = 0,
    VD_SAVE_MARKER_OLDER = 6,
    VD_SAVE_MARKER_CHECKED = 0x4B430006, // 6, and "CK" above it
};

// The check value of a save: CRC-32 over every resource the lookup finds
// (ids 0 to 8191 in order, the check record itself left out), each as its
// u16 id, u32 size and bytes, so a changed, lost or added resource changes
// it. *count gets the number of resources covered.
u32 vd_save_check_value(vdSaveResourceLookup lookup, void* user, u32* count);
// The 12 bytes of the check record for the save the lookup reaches.
void vd_make_save_check(vdSaveResourceLookup lookup, void* user, u8 out[VD_SAVE_CHECK_SIZE]);

// Checks every record resource of a save (player record, global schedule,
// archive marker, each level archive present) and, when the save holds one,
// its check value, without writing anything: false with the first problem,
// prefixed with the resource id.
bool vd_check_save(vdSaveResourceLookup lookup, void* user, zulStr* problem);
// Reads the whole resource at offset k into its table (dest: the table's
// first record); its size must be exactly what the table holds (the schedule
// events: whole events, at most 256). Fatal on a bad size or field. Returns
// the number of records read. The note text (44) is not a record table and
// is not read here.
i32 unpack_level_resource(i32 offset, void* dest, const u8* data, i32 size);
