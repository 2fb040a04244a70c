// Level archives in the working save "currsave.dat": leaving a level writes
// every table of the current level as resources 4002 + 100 x level + k,
// entering a level reads them back and re-places the objects. Only one
// level lives in memory; the others exist only as their archives. The
// level tables that no other part of the game owns yet (texture animations,
// the level state with the automap views and notes, path-finding slots, the animation list, schedule side
// records) are kept here.
//
// Usage (game thread):
//   if (write_level_archive(level_archive_base(player->level)) != 0) ...
//   load_level(2, 0);   // read level 2's archive and count its security
#pragma once
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/levelmap.h"
#include "source/tarvo/objects/objects.h"
#include "source/tarvo/objects/surveillanceLinks.h"
#include "zulEngine/source/common/ztypes.h"

enum : i32
{
    // Every resource of a save game has this type.
    SAVE_RESOURCE_TYPE = 48,
    LEVEL_ARCHIVE_FIRST_BASE = 4002,
    // Results of the archive operations.
    LEVEL_ARCHIVE_CANNOT_OPEN = 8,
};

inline i32 level_archive_base(i32 level)
{
    return LEVEL_ARCHIVE_FIRST_BASE + 100 * level;
}

extern u8 schedule_side_records[16][4];

// Writes one resource of a level archive into the open file `slot`: packed
// bytes at `data`, flags 1 to compress. An id outside the resource table is
// refused with a warning and nothing written; a failed write marks the file,
// whose close then fails and leaves it as it was (res_last_error says why).
void write_level_resource(i32 base, i32 offset, const void* data, i32 size, i32 slot, i32 flags);
// Whether a level's archive ids (base + 2 .. base + 51) lie in the table.
bool level_archive_base_valid(i32 base);
// 0 or LEVEL_ARCHIVE_CANNOT_OPEN: the archive could not be opened or written
// (the working archive then keeps its previous contents), or the base is
// outside the table (nothing is opened). The player is never part of the
// archive; it stands where it stood afterwards, whatever the result. A
// schedule longer than the archive holds is cut with a warning when it is
// read.
i32 write_level_archive(i32 base);
// 0 or LEVEL_ARCHIVE_CANNOT_OPEN; a wrong archive marker is critical error
// 0x4005. flag is passed on by callers and not used.
i32 read_level_archive(i32 base, i32 flag);
// Reads the automap notes from resources base + 44 and base + 45 (code-page
// strings converted to UTF-8 with the space left).
void read_level_strings(i32 base, const u8* text, i32 textSize, const u8* used, i32 usedSize);
// Whether the working archive holds the level's archive (every level of a
// mission does; a console command may name one it lacks).
bool level_archive_present(i32 level);
// read_level_archive for the level, then its security count.
i32 load_level(i32 level, i32 flag);
// The player body's six coordinates and six velocities, and the player
// object's location, as the player record keeps them for saving.
i32* player_saved_body();
ObjLoc* player_saved_loc();
