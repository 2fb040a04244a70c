// The mission-archive writer.
#include "tools/levelwriter/missionWriter.h"

#include <vector>

#include "source/tarvo/objects/vdSaveRecords.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/playerOps.h"
#include "tools/levelwriter/levelWriter.h"
#include "zulEngine/source/core/cvar.h"

namespace
{
// Save-game resources are all of this type.
const u8 kSaveResourceType = 48;

// Writes each value as four bytes, lowest first, whatever the byte order of the machine.
std::string I32s(std::initializer_list<i32> values)
{
    std::string s;
    for (i32 v : values)
        for (int k = 0; k < 4; k++)
            s += (char)((u32)v >> (8 * k) & 0xFF);
    return s;
}
} // namespace

bool write_mission_archive(resw::Writer& writer, const std::vector<MissionLevel>& levels, i32 startLevel,
                           std::string* error)
{
    for (const MissionLevel& l : levels)
    {
        if (l.level < 0 || l.level > 21)
        {
            *error = "level " + std::to_string(l.level) + ": outside 0 to 21";
            return false;
        }
        std::string why;
        if (!build_level(l.text, &why))
        {
            *error = "level " + std::to_string(l.level) + ": " + why;
            return false;
        }
        // Written before the next level is built, because build_level starts by clearing the
        // tables this reads. If a later level fails, the resources added so far stay in the
        // writer.
        write_level_archive(writer, l.level);
    }

    static PlayerRecord player;
    // The record is static and keeps its contents between calls, so it is reset each time before
    // the start level goes in.
    reset_player_record(&player);
    player.level = (u8)startLevel;
    // The DOS form, which every loader accepts.
    const bool wasDos = dos_compatible_savegames.GetBool();
    // The setting belongs to the whole program, so it is switched on only around the packing and
    // then put back.
    dos_compatible_savegames.Set("1");
    std::vector<u8> record(VD_PLAYER_RECORD_SIZE);
    u8* cursor = record.data();
    const i32 size = pack_player_state(&cursor, &player);
    dos_compatible_savegames.Set(wasDos ? "1" : "0");
    writer.Add(4001, kSaveResourceType, std::string((const char*)record.data(), (size_t)size));

    // The global schedule: 64 slots, none in use, 8-byte events.
    writer.Add(590, kSaveResourceType, I32s({64, 0, 8}) + std::string(9, '\0'));
    writer.Add(591, kSaveResourceType, std::string(64 * 8, '\0'));
    // 17476 is 0x4444, so the resource holds the bytes 0x44, 0x44, 0, 0.
    writer.Add(3999, kSaveResourceType, I32s({17476}));
    return true;
}
