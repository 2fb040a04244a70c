// The record layout engine and the player record's two packed forms.
#include "source/tarvo/objects/vdSaveRecords.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "source/tarvo/objects/bind.h"
#include "source/host/vdText.h"
#include "source/tarvo/objects/player.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/common/platformApp.h"

// Walks tables of field descriptions to turn structs in memory into packed bytes and back. Each
// walk keeps two positions: one in memory, rounded up to the field's alignment, and one in the
// file, which runs on without gaps. Packing and unpacking both go field by field through PackField
// and UnpackField, which call back into the record functions for nested layouts. The player
// functions use the same field code but handle the name themselves and swap in a shorter puzzle
// block for the DOS form, which the writer picks by the cvar and the reader by the stored size.
zulCvar dos_compatible_savegames(zulCvar::kListed, "dos_compatible_savegames", "0",
                                 "DOS-compatible savegames", CVF_BOOL | CVF_HIDDEN, 0.f, 1.f, true);

namespace
{
const i32 ADDR_BYTES = (i32)sizeof(void*);

// Bytes one element takes in memory, which is also the stride between array elements. An address
// has the width of this build's pointers and a LOW32 value takes 8 whatever its table width says,
// so neither can be read from f.width.
i32 MemoryWidth(const vdPackField& f)
{
    switch (f.kind)
    {
        case VD_PACK_ADDR:
            return ADDR_BYTES;
        case VD_PACK_LOW32:
            return 8;
        case VD_PACK_STRUCT:
            return vd_layout_memory_size(*f.sub);
        default:
            return f.width;
    }
}

// Bytes one element takes in the file. It must agree with how far PackField and UnpackField move
// the file position for the same kind, or the computed sizes and offsets part from the real data.
i32 PackedWidth(const vdPackField& f)
{
    switch (f.kind)
    {
        case VD_PACK_ADDR:
        case VD_PACK_LOW32:
            return 4;
        case VD_PACK_STRUCT:
            return vd_layout_packed_size(*f.sub);
        default:
            return f.width;
    }
}

// Declared ahead because Alignment and FieldAlignment call each other for nested layouts.
i32 Alignment(const vdRecordLayout& layout);

// A plain element is aligned to its own width, so a width of 0 in a table would make AlignUp
// divide by zero. A nested record takes the alignment of its widest member, not its total size.
i32 FieldAlignment(const vdPackField& f)
{
    return f.kind == VD_PACK_STRUCT ? Alignment(*f.sub) : MemoryWidth(f);
}

i32 Alignment(const vdRecordLayout& layout)
{
    // Starting at 1 keeps AlignUp's divisor valid for a layout with no fields.
    i32 a = 1;
    for (u32 i = 0; i < layout.fieldCount; i++)
    {
        const i32 fa = FieldAlignment(layout.fields[i]);
        if (fa > a)
            a = fa;
    }
    return a;
}

// Rounds up by integer division: 5 with alignment 4 gives (5 + 3) / 4 * 4 = 8, while 8 gives 11 /
// 4 * 4 = 8 and stays put. Expects a value of 0 or more.
inline i32 AlignUp(i32 value, i32 alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// Shifting the value, rather than copying its bytes, gives the same file on a host of either byte
// order: 0x1234 at width 2 becomes 0x34, 0x12. Bits above the width are dropped.
void PutLE(u8* out, u64 value, i32 width)
{
    for (i32 k = 0; k < width; k++)
        out[k] = (u8)(value >> (8 * k));
}

u64 GetLE(const u8* in, i32 width)
{
    u64 v = 0;
    // The cast comes before the shift because a u8 would otherwise be promoted to int, too narrow
    // for the shifts of a wide value. The result is zero-extended; a signed field gets its bits
    // back when StoreMemory narrows it.
    for (i32 k = 0; k < width; k++)
        v |= (u64)in[k] << (8 * k);
    return v;
}

// Reads in the host's byte order, the counterpart of PutLE's fixed order. memcpy avoids alignment
// and aliasing trouble with a raw byte pointer. Any width other than 1, 2 or 4 reads 8 bytes, so a
// table must not hold odd widths such as 3.
u64 LoadMemory(const u8* p, i32 width)
{
    switch (width)
    {
        case 1:
            return *p;
        case 2:
        {
            u16 v;
            std::memcpy(&v, p, 2);
            return v;
        }
        case 4:
        {
            u32 v;
            std::memcpy(&v, p, 4);
            return v;
        }
        default:
        {
            u64 v;
            std::memcpy(&v, p, 8);
            return v;
        }
    }
}

void StoreMemory(u8* p, u64 value, i32 width)
{
    switch (width)
    {
        case 1:
            *p = (u8)value;
            break;
        case 2:
        {
            const u16 v = (u16)value;
            std::memcpy(p, &v, 2);
            break;
        }
        case 4:
        {
            const u32 v = (u32)value;
            std::memcpy(p, &v, 4);
            break;
        }
        default:
            std::memcpy(p, &value, 8);
            break;
    }
}

// Moves mem by the memory width and out by the packed width, which differ for some kinds: with
// 8-byte pointers, three addresses cover 24 bytes in memory and 12 in the file. The caller's out
// is advanced; its mem is not.
void PackField(const vdPackField& f, const u8* mem, u8*& out)
{
    const i32 mw = MemoryWidth(f);
    for (u32 e = 0; e < f.count; e++, mem += mw)
    {
        switch (f.kind)
        {
            case VD_PACK_ADDR:
                PutLE(out, 0, 4);
                out += 4;
                break;
            case VD_PACK_STRUCT:
                // The nested call counts its offsets from 0 again. That holds because mem is
                // already aligned for the nested record and the stride includes its tail padding.
                vd_pack_record(*f.sub, &out, mem);
                break;
            case VD_PACK_LOW32:
                PutLE(out, LoadMemory(mem, 8), 4);
                out += 4;
                break;
            case VD_PACK_ZERO:
                PutLE(out, 0, f.width);
                out += f.width;
                break;
            // Flags come through here too and are written as they stand in memory; they are
            // brought to 0 or 1 on reading.
            default:
                PutLE(out, LoadMemory(mem, f.width), f.width);
                out += f.width;
                break;
        }
    }
}

void UnpackField(const vdPackField& f, u8* mem, const u8*& in)
{
    const i32 mw = MemoryWidth(f);
    for (u32 e = 0; e < f.count; e++, mem += mw)
    {
        switch (f.kind)
        {
            case VD_PACK_ADDR:
                // Clears the full pointer width although the file supplies four bytes, so no stale
                // upper half survives.
                std::memset(mem, 0, (size_t)mw);
                in += 4;
                break;
            case VD_PACK_STRUCT:
                vd_unpack_record(*f.sub, mem, &in);
                break;
            case VD_PACK_LOW32:
                // The upper half becomes zero, without sign extension: a stored -1 comes back as
                // 4294967295.
                StoreMemory(mem, GetLE(in, 4), 8);
                in += 4;
                break;
            case VD_PACK_BOOL:
                *mem = *in != 0;
                in += 1;
                break;
            // VD_PACK_ZERO has no case of its own here, so a file holding something other than
            // zeros in such a field has those bytes loaded.
            default:
                StoreMemory(mem, GetLE(in, f.width), f.width);
                in += f.width;
                break;
        }
    }
}
} // namespace

i32 vd_layout_packed_size(const vdRecordLayout& layout)
{
    i32 size = 0;
    for (u32 i = 0; i < layout.fieldCount; i++)
        size += PackedWidth(layout.fields[i]) * layout.fields[i].count;
    return size;
}

i32 vd_layout_memory_size(const vdRecordLayout& layout)
{
    i32 offset = 0;
    for (u32 i = 0; i < layout.fieldCount; i++)
    {
        const vdPackField& f = layout.fields[i];
        offset = AlignUp(offset, FieldAlignment(f)) + MemoryWidth(f) * f.count;
    }
    // Rounding the end up gives the stride of an array of these records. A 4-byte field followed
    // by a 1-byte field ends at 5 and is counted as 8, so the next record's first field is aligned
    // again.
    return AlignUp(offset, Alignment(layout));
}

i32 vd_layout_field_offset(const vdRecordLayout& layout, u32 index, bool packed)
{
    i32 mem = 0, file = 0;
    for (u32 i = 0; i < layout.fieldCount; i++)
    {
        const vdPackField& f = layout.fields[i];
        mem = AlignUp(mem, FieldAlignment(f));
        // Tested after the alignment step but before the field's own size is added, so the answer
        // is where the field starts, past any gap.
        if (i == index)
            return packed ? file : mem;
        mem += MemoryWidth(f) * f.count;
        file += PackedWidth(f) * f.count;
    }
    // An index at or past fieldCount ends up here and yields the size of the whole record.
    return packed ? file : AlignUp(mem, Alignment(layout));
}

i32 vd_pack_record(const vdRecordLayout& layout, u8** cursor, const void* record)
{
    const u8* base = (const u8*)record;
    u8* out = *cursor;
    i32 mem = 0;
    for (u32 i = 0; i < layout.fieldCount; i++)
    {
        const vdPackField& f = layout.fields[i];
        // Recomputes where the compiler placed the field, so the table must match the struct
        // exactly. After one byte, a 4-byte field is read from offset 4 while its packed copy goes
        // to offset 1.
        mem = AlignUp(mem, FieldAlignment(f));
        PackField(f, base + mem, out);
        mem += MemoryWidth(f) * f.count;
    }
    const i32 written = (i32)(out - *cursor);
    *cursor = out;
    return written;
}

i32 vd_unpack_record(const vdRecordLayout& layout, void* record, const u8** cursor)
{
    u8* base = (u8*)record;
    const u8* in = *cursor;
    i32 mem = 0;
    for (u32 i = 0; i < layout.fieldCount; i++)
    {
        const vdPackField& f = layout.fields[i];
        const i32 at = AlignUp(mem, FieldAlignment(f));
        // Alignment gaps in memory are cleared so equal records compare equal.
        if (at > mem)
            std::memset(base + mem, 0, (size_t)(at - mem));
        UnpackField(f, base + at, in);
        mem = at + MemoryWidth(f) * f.count;
    }
    // Bytes after the last field up to the padded size are cleared as well, which means the
    // destination must have room for the full memory size.
    const i32 end = vd_layout_memory_size(layout);
    if (end > mem)
        std::memset(base + mem, 0, (size_t)(end - mem));
    const i32 consumed = (i32)(in - *cursor);
    *cursor = in;
    return consumed;
}

void vd_save_length_error(i32 consumed, i32 available)
{
    zulStr text;
    vd_length_problem(&text, consumed, available);
    zulPlatform::cApp->Error("%s\n", text.CStr());
    // Keeps the [[noreturn]] promise towards the compiler, for which returning would be undefined
    // behaviour.
    std::abort(); // Error does not return
}

bool vd_length_problem(zulStr* problem, i32 expected, i32 available)
{
    if (problem)
        problem->Format("Deserialization length mismatch: expected %d bytes, but only %d bytes available",
                        expected, available);
    return false;
}

// ---------------------------------------------------------------------------
// The player record

namespace
{
// The order, widths and counts must follow PlayerRecord after its name, since both memory and file
// offsets are derived from them; one wrong row shifts what follows. Neighbouring members of equal
// width may share a row because no gap can fall between them. The first three rows make 1 + 4 + 3
// = 8 bytes, so game_time starts at 8 without padding.
const vdPackField s_playerFields[] = {
    {"cyber_return_level", 1, 1, VD_PACK_INT},
    {"difficulty", 1, 4, VD_PACK_INT},
    {"spare_bytes", 1, 3, VD_PACK_INT},
    {"game_time", 4, 1, VD_PACK_INT},
    {"time_field_1", 4, 1, VD_PACK_INT},
    {"last_drug_tick", 4, 1, VD_PACK_INT},
    {"last_ware_tick", 4, 1, VD_PACK_INT},
    {"last_anim_tick", 4, 1, VD_PACK_INT},
    {"time_field_2", 4, 1, VD_PACK_INT},
    {"tick_delta", 4, 1, VD_PACK_INT},
    {"detail_level", 1, 1, VD_PACK_INT},
    {"level", 1, 1, VD_PACK_INT},
    {"level_initial_security", 2, NUM_LEVELS, VD_PACK_INT},
    {"move_state", 1, 6, VD_PACK_INT},
    {"player_obj", 2, 1, VD_PACK_INT},
    {"cyber_return_loc.x", 2, 2, VD_PACK_INT},
    {"cyber_return_loc.z", 1, 4, VD_PACK_INT},
    {"save_field_1", 4, 1, VD_PACK_INT},
    {"general_items", 2, 14, VD_PACK_INT},
    {"move_state_2[0]", 1, 1, VD_PACK_INT},
    {"move_state_2[1]", 1, 1, VD_PACK_BOOL},
    {"move_state_2[2]", 1, 2, VD_PACK_INT},
    {"move_field", 2, 1, VD_PACK_INT},
    {"hit_points", 1, 1, VD_PACK_INT},
    {"cyber_integrity", 1, 1, VD_PACK_INT},
    {"regen_rate", 2, 1, VD_PACK_INT},
    {"damage_over_time", 1, 8, VD_PACK_INT},
    {"trap_field_1", 2, 2, VD_PACK_INT},
    {"energy", 1, 1, VD_PACK_INT},
    {"energy_drain", 1, 1, VD_PACK_INT},
    {"status_byte_1", 1, 1, VD_PACK_INT},
    {"status_byte_2", 1, 1, VD_PACK_BOOL},
    {"status_word", 2, 1, VD_PACK_INT},
    {"cyber_time_left", 4, 1, VD_PACK_INT},
    {"quest_bits", 1, NUM_QUEST_BIT_BYTES, VD_PACK_INT},
    {"quest_vars", 2, NUM_QUEST_VARS, VD_PACK_INT},
    {"hud_flags", 4, 1, VD_PACK_INT},
    {"hud_byte", 1, 1, VD_PACK_BOOL},
    {"fatigue", 4, 1, VD_PACK_INT},
    {"fatigue_rate", 2, 4, VD_PACK_INT}, // and body_field_1..3
    {"body_byte", 1, 4, VD_PACK_INT},    // and the shield and lantern bytes
    {"mfd_slot_map", 1, 10, VD_PACK_INT},
    {"mfd_slot_status", 1, 7, VD_PACK_INT},
    {"mfd_slot_func", 1, 7, VD_PACK_INT},
    {"mfd_func_state", 1, 32, VD_PACK_INT},
    {"mfd_func_data", 1, 256, VD_PACK_INT},
    {"mfd_current_slot", 1, 4, VD_PACK_INT}, // and mfd_default_func
    {"puzzle_state", 1, PLAYER_PUZZLE_STATE_SIZE, VD_PACK_INT},
    {"mfd_saved_slot", 1, 2, VD_PACK_INT},
    {"hardware_version", 1, 34, VD_PACK_INT}, // and software_version
    {"ammo_clips", 1, 30, VD_PACK_INT},       // and ammo_loose
    {"drug_count", 1, 14, VD_PACK_INT},       // and grenade_count
    {"message_state", 1, 308, VD_PACK_INT},   // and message_group_count
    {"weapon_slots", 1, 5 * NUM_WEAPON_SLOTS, VD_PACK_INT},
    {"hardware_status", 1, 34, VD_PACK_INT}, // and software_status
    {"body_state_byte", 1, 47, VD_PACK_INT}, // to drug_aux
    {"grenade_timer", 2, 7, VD_PACK_INT},
    {"spare_word", 2, 1, VD_PACK_INT},
    {"panel_field", 2, 1, VD_PACK_INT},
    {"target_obj", 2, 1, VD_PACK_INT},
    {"last_fire_time", 4, 1, VD_PACK_INT},
    {"auto_fire_rate", 2, 1, VD_PACK_INT},
    {"current_weapon", 1, 10, VD_PACK_INT}, // and current_selection
    {"level_field", 2, 1, VD_PACK_INT},
    {"open_panel_obj", 2, 1, VD_PACK_INT},
    {"stat_counters", 4, 5, VD_PACK_INT},
    {"view_pitch", 4, 1, VD_PACK_INT},
    {"respawn_records", 4, 12, VD_PACK_INT},
    {"sel_byte", 1, 2, VD_PACK_INT},
    {"message_field", 2, 1, VD_PACK_INT},
    {"version_stamp", 1, 6, VD_PACK_INT},
    {"dead", 1, 1, VD_PACK_BOOL},
    {"move_field_2", 2, 2, VD_PACK_INT},
    {"mfd_save_byte", 1, 1, VD_PACK_INT},
    {"last_trigger_press", 4, 2, VD_PACK_INT}, // and move_field_4
    {"spare_byte", 1, 1, VD_PACK_BOOL},
    {"sway_time", 4, 1, VD_PACK_INT},
    {"tail", 1, 9, VD_PACK_INT},
};

// The special slot's function that keeps its DOS state as it is.
const u8 MINI_GAMES_FUNCTION = 27;
// The DOS form is shorter by exactly what this leaves out of the 64-byte block: 1429 - 1397 = 64 -
// 32.
const i32 DOS_PUZZLE_BYTES = 32;

// The DOS game's puzzle state packs two bytes as bit fields.
void ExpandDosPuzzleState(u8* memory, const u8* dos)
{
    memory[0] = dos[0];
    memory[1] = dos[1];
    // Two 3-bit values share this byte: 0x1D splits into 5 here and 3 in the next line.
    memory[2] = dos[2] & 7;
    memory[3] = (dos[2] >> 3) & 7;
    std::memcpy(memory + 4, dos + 3, 4);
    memory[8] = dos[7] & 7;
    memory[9] = (dos[7] >> 3) & 7;
    memory[10] = (dos[7] >> 6) & 1;
    // Index 11 is skipped and keeps the zero set by the caller. The 32 packed bytes thus spread
    // over the first 36 bytes of memory.
    std::memcpy(memory + 12, dos + 8, 24);
}
} // namespace

const vdRecordLayout vd_player_layout = {"player", s_playerFields,
                                         sizeof s_playerFields / sizeof s_playerFields[0]};

namespace
{
u32 FindField(const vdRecordLayout& layout, const char* name)
{
    for (u32 i = 0; i < layout.fieldCount; i++)
        if (std::strcmp(layout.fields[i].name, name) == 0)
            return i;
    return layout.fieldCount;
}

// Must be defined after the layout it searches. The match is by text: if the row were renamed,
// this would become fieldCount, an index the loops don't reach, and the DOS branches would
// silently stop applying.
const u32 PUZZLE_FIELD = FindField(vd_player_layout, "puzzle_state");
} // namespace

// Table offsets are counted from the end of the name, so they agree with the compiler's only while
// the name's length is a multiple of the widest field, 4 bytes.
static_assert(offsetof(PlayerRecord, cyber_return_level) == PLAYER_NAME_SIZE, "player record layout");

i32 pack_player_state(u8** cursor, const PlayerRecord* record)
{
    const bool dos = dos_compatible_savegames.GetBool();
    u8* start = *cursor;
    u8* out = start;

    // The extra byte holds a terminator, because a name filling its whole field has none.
    char name[PLAYER_NAME_SIZE + 1];
    std::memcpy(name, record->name, PLAYER_NAME_SIZE);
    name[PLAYER_NAME_SIZE] = 0;
    // Zeroed first, so whatever the conversion leaves unwritten goes into the save as zeros rather
    // than stack contents.
    char packed[PLAYER_NAME_SIZE] = {};
    vd_utf8_to_cp(packed, name, PLAYER_NAME_SIZE);
    std::memcpy(out, packed, PLAYER_NAME_SIZE);
    out += PLAYER_NAME_SIZE;

    const u8* base = (const u8*)record + PLAYER_NAME_SIZE;
    for (u32 i = 0; i < vd_player_layout.fieldCount; i++)
    {
        const vdPackField& f = vd_player_layout.fields[i];
        const u8* mem = base + vd_layout_field_offset(vd_player_layout, i, false);
        // Writing the short block here is what makes the total 1397 instead of 1429, and that
        // total is all the reader has to tell the forms apart.
        if (i == PUZZLE_FIELD && dos)
        {
            std::memcpy(out, mem, DOS_PUZZLE_BYTES);
            out += DOS_PUZZLE_BYTES;
            continue;
        }
        PackField(f, mem, out);
    }
    *cursor = out;
    return (i32)(out - start);
}

i32 unpack_player_state(PlayerRecord* record, const u8** cursor, i32 size)
{
    if (size != VD_PLAYER_RECORD_SIZE && size != VD_PLAYER_RECORD_SIZE_DOS)
        zulPlatform::cApp->Error("Unknown player structure size: %d bytes\n", size);
    const bool dos = size == VD_PLAYER_RECORD_SIZE_DOS;
    const u8* start = *cursor;
    const u8* in = start;

    char name[PLAYER_NAME_SIZE + 1];
    std::memcpy(name, in, PLAYER_NAME_SIZE);
    name[PLAYER_NAME_SIZE] = 0;
    in += PLAYER_NAME_SIZE;
    // Cleared before converting, so no remains of a longer earlier name stay behind the new one.
    std::memset(record->name, 0, PLAYER_NAME_SIZE);
    vd_cp_to_utf8(record->name, name, PLAYER_NAME_SIZE);

    u8* base = (u8*)record + PLAYER_NAME_SIZE;
    i32 mem = 0;
    for (u32 i = 0; i < vd_player_layout.fieldCount; i++)
    {
        const vdPackField& f = vd_player_layout.fields[i];
        const i32 at = vd_layout_field_offset(vd_player_layout, i, false);
        if (at > mem)
            std::memset(base + mem, 0, (size_t)(at - mem));
        if (i == PUZZLE_FIELD && dos)
        {
            // Either DOS path fills just part of the block, 32 or 36 of its bytes, so the whole of
            // it is cleared first.
            std::memset(record->puzzle_state, 0, sizeof record->puzzle_state);
            // Relies on mfd_slot_func standing before puzzle_state in the table: by now it holds
            // the value from this save, not the one the record had before.
            if (record->mfd_slot_func[4] == MINI_GAMES_FUNCTION)
                std::memcpy(record->puzzle_state, in, DOS_PUZZLE_BYTES);
            else
                ExpandDosPuzzleState(record->puzzle_state, in);
            in += DOS_PUZZLE_BYTES;
        }
        else
        {
            UnpackField(f, base + at, in);
        }
        // Steps over the full field in memory even when the DOS branch read fewer bytes, so the
        // next gap is measured from the right place.
        mem = at + MemoryWidth(f) * f.count;
    }
    // Taken from the real struct rather than the layout, so everything behind the last described
    // field is cleared too.
    const i32 end = (i32)sizeof(PlayerRecord) - PLAYER_NAME_SIZE;
    if (end > mem)
        std::memset(base + mem, 0, (size_t)(end - mem));

    const i32 consumed = (i32)(in - start);
    // Catches a table whose widths no longer add up to the declared sizes. It runs after the
    // record has been filled but before the caller's cursor moves.
    if (size != 0 && size != consumed)
        vd_save_length_error(consumed, size);
    *cursor = in;
    return consumed;
}

bool vd_check_player_resource(const u8* data, i32 size, zulStr* problem)
{
    (void)data;
    // Accepts the same two sizes as unpack_player_state and must change along with it, or a loader
    // would pass a record that then ends the program.
    if (size == VD_PLAYER_RECORD_SIZE || size == VD_PLAYER_RECORD_SIZE_DOS)
        return true;
    if (problem)
        problem->Format("Unknown player structure size: %d bytes", size);
    return false;
}

void save_records_register_settings()
{
    Cvar_Register({&dos_compatible_savegames});
}
