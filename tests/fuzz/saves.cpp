// Saved games: the player record, every record resource of a level archive
// and the save's check value over them, checked as a loader checks them
// before it touches anything, then read when the check passes. A save the
// check accepts must read without a fatal error; a damaged one must be
// refused with the resource named. One seed carries a matching check value,
// so changes to its data reach the comparison.
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "source/tarvo/objects/vdSaveLevel.h"
#include "source/tarvo/objects/vdSaveRecords.h"
#include "source/tarvo/objects/levelmap.h"
#include "source/tarvo/objects/objects.h"
#include "source/tarvo/objects/player.h"
#include "tests/fuzz/support/fuzzSupport.h"
#include "tests/fuzz/support/fuzzTarget.h"
#include "zulEngine/source/common/zstring.h"

namespace
{
typedef std::map<i32, std::string> Save;

bool LookUp(void* user, i32 id, const u8** data, i32* size)
{
    const Save& save = *static_cast<const Save*>(user);
    auto it = save.find(id);
    if (it == save.end())
        return false;
    *data = reinterpret_cast<const u8*>(it->second.data());
    *size = (i32)it->second.size();
    return true;
}

// The input is a list of resources: u16 id, u16 length, the bytes.
Save Parse(const u8* data, size_t size)
{
    Save save;
    size_t at = 0;
    while (at + 4 <= size)
    {
        const i32 id = data[at] | data[at + 1] << 8;
        size_t length = data[at + 2] | data[at + 3] << 8;
        at += 4;
        length = std::min(length, size - at);
        save[id] = std::string(reinterpret_cast<const char*>(data + at), length);
        at += length;
    }
    return save;
}

std::string Serialise(const Save& save)
{
    std::string out;
    for (const auto& r : save)
    {
        const size_t n = r.second.size();
        out += char(r.first & 0xFF);
        out += char(r.first >> 8);
        out += char(n & 0xFF);
        out += char(n >> 8);
        out += r.second;
    }
    return out;
}

void Run(const u8* data, size_t size)
{
    zulfuzz::ScopedQuietApp quiet;
    Save save = Parse(data, size);
    zulStr problem;
    const bool whole = vd_check_save(LookUp, &save, &problem);
    if (!whole && problem.Length() == 0)
        std::abort(); // a refusal names the problem
    for (auto& r : save)
    {
        const u8* bytes = reinterpret_cast<const u8*>(r.second.data());
        const i32 length = (i32)r.second.size();
        if (r.first == VD_SAVE_PLAYER_ID && vd_check_player_resource(bytes, length, &problem))
        {
            PlayerRecord player;
            const u8* cursor = bytes;
            if (unpack_player_state(&player, &cursor, length) != length)
                std::abort();
        }
        const i32 offset = (r.first - VD_SAVE_LEVEL_BASE) % 100;
        if (r.first >= VD_SAVE_LEVEL_BASE && offset != 44 &&
            vd_check_level_resource(offset, bytes, length, &problem))
        {
            // Records in memory are never more than eight times their
            // packed size; a table of one record at least.
            std::vector<u64> table(((size_t)length * 8 + 64) / 8);
            unpack_level_resource(offset, table.data(), bytes, length);
        }
    }
}

void Seeds(zulfuzz::Seeds& out)
{
    Save save;
    save[VD_SAVE_PLAYER_ID] = std::string(1429, '\0');
    save[VD_SAVE_SCHEDULE_ID] = std::string(21, '\0');
    save[VD_SAVE_SCHEDULE_ID][0] = 64;
    save[VD_SAVE_SCHEDULE_ID][8] = 8;
    save[VD_SAVE_SCHEDULE_ID + 1] = std::string(512, '\0');
    save[VD_ARCHIVE_MARKER_ID] = std::string("\x44\x44\0\0", 4);
    const i32 base = VD_SAVE_LEVEL_BASE + 100;
    auto sized = [&](i32 offset, const vdRecordLayout& layout, int count)
    { save[base + offset] = std::string((size_t)(vd_layout_packed_size(layout) * count), '\0'); };
    sized(2, vd_layout_map_info, 1);
    save[base + 2][38] = 1; // capacity 256
    save[base + 2][45] = 8; // element size
    save[base + 4] = std::string(16, '\x01');
    sized(5, vd_layout_i16, 54);
    sized(7, vd_layout_object_ref, NUM_REF_OBJECTS);
    for (int c = 0; c < 15; c++)
        sized(23 + c, *vd_layout_class[c], 1);
    sized(40, vd_layout_rec7, 4);
    sized(41, vd_layout_i16, 8);
    sized(43, vd_layout_level_state, 1);
    save[base + 45] = std::string(4, '\0');
    sized(47, vd_layout_rec28, 16);
    sized(51, vd_layout_rec4, 16);
    out.push_back(Serialise(save));
    // This build's save: its marker says the check record must be there.
    for (int k = 0; k < 4; k++)
        save[VD_SAVE_PLAYER_ID][VD_SAVE_MARKER_OFFSET + k] = (char)(VD_SAVE_MARKER_CHECKED >> (8 * k));
    u8 check[VD_SAVE_CHECK_SIZE];
    vd_make_save_check(LookUp, &save, check);
    save[VD_SAVE_CHECK_ID] = std::string((const char*)check, sizeof check);
    zulStr why;
    if (!vd_check_save(LookUp, &save, &why) && std::strstr(why.CStr(), "3998"))
        std::abort(); // the seed's own check value must match
    out.push_back(Serialise(save));
    Save dos;
    dos[VD_SAVE_PLAYER_ID] = std::string(1397, '\x01');
    dos[VD_ARCHIVE_MARKER_ID] = std::string("\x22\x22\0\0", 4);
    out.push_back(Serialise(dos));
}
} // namespace

ZUL_FUZZ_TARGET(saves, Run, Seeds)
