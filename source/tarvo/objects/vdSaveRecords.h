// Packed save records: game structures go into save games and level
// archives field by field in declaration order, little-endian, each at its
// own width, with no alignment gaps; address fields take four zero bytes and
// flags one byte that reads back as 0 or 1. A record is described once as a
// layout (its fields in order); the same description packs, unpacks and
// finds every field's place in memory (natural alignment) and in the file.
//
// The player record has two packed forms: 1429 bytes, and the DOS game's
// 1397 bytes (32 bytes of puzzle state instead of 64), written while the
// cvar dos_compatible_savegames is on.
//
// Usage:
//   u8* out = buffer; pack_player_state(&out, &player);          // 1429 or 1397
//   const u8* in = data; unpack_player_state(&player, &in, size); // fatal on a bad size
//   if (!vd_check_player_resource(data, size, &problem)) refuse the save;
#pragma once
#include "zulEngine/source/common/ztypes.h"

class zulCvar;
class zulStr;
struct PlayerRecord;

enum vdPackKind : u8
{
    VD_PACK_INT,    // little-endian at its width
    VD_PACK_BOOL,   // one byte, read back as 0 or 1
    VD_PACK_ADDR,   // an address in memory: four zero bytes, read back as 0
    VD_PACK_LOW32,  // a 64-bit value of which the low 32 bits are kept
    VD_PACK_STRUCT, // count records of a nested layout
    VD_PACK_ZERO,   // written as 0 at its width, read as stored
};

struct vdRecordLayout;

struct vdPackField
{
    const char* name;
    u8 width; // bytes of one element in the file (INT: 1, 2 or 4)
    u16 count;
    u8 kind;
    const vdRecordLayout* sub = nullptr; // VD_PACK_STRUCT
};

struct vdRecordLayout
{
    const char* name;
    const vdPackField* fields;
    u32 fieldCount;
};

enum : i32
{
    VD_PLAYER_RECORD_SIZE = 1429,
    VD_PLAYER_RECORD_SIZE_DOS = 1397,
};

extern zulCvar dos_compatible_savegames;

// Sizes of the packed record and of the in-memory record (natural alignment).
i32 vd_layout_packed_size(const vdRecordLayout& layout);
i32 vd_layout_memory_size(const vdRecordLayout& layout);
// Offset of field `index` in the file or in memory.
i32 vd_layout_field_offset(const vdRecordLayout& layout, u32 index, bool packed);

// Writes one record at *cursor and advances it; returns the bytes written.
i32 vd_pack_record(const vdRecordLayout& layout, u8** cursor, const void* record);
// Reads one record at *cursor and advances it; returns the bytes consumed.
// No size is checked here: callers check before they read.
i32 vd_unpack_record(const vdRecordLayout& layout, void* record, const u8** cursor);

// The fatal length error of every record reader.
[[noreturn]] void vd_save_length_error(i32 consumed, i32 available);
// The same mismatch as a problem text for the checks that refuse a file
// rather than end the program (problem may be null); always false.
bool vd_length_problem(zulStr* problem, i32 expected, i32 available);

// The player record's layout after the name (the name is converted between
// UTF-8 and the code page on the way).
extern const vdRecordLayout vd_player_layout;

i32 pack_player_state(u8** cursor, const PlayerRecord* record);
// size: the stored record's size, 1429 or 1397; anything else is fatal
// before a byte is read.
i32 unpack_player_state(PlayerRecord* record, const u8** cursor, i32 size);

// The check a loader runs before it touches anything: false with the
// problem in *problem for a record that unpack_player_state would refuse.
bool vd_check_player_resource(const u8* data, i32 size, zulStr* problem);
