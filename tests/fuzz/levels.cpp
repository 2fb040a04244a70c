// Level archives: a mission archive ("archive.dat" of the resource table)
// starts a new game, which copies it into the working save and reads the
// first level's archive (map, tiles, schedule, textures, objects and their
// references, class records, automap notes...), then leaves for level 2 and
// comes back. A damaged archive is refused with the resource named (a fatal
// error naming it here); a level that reads places its objects inside the
// map.
#include <cstdlib>
#include <cstring>
#include <string>

#include "source/tarvo/core/vdInterpolation.h"
#include "source/enhanced/vdResTable.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/gamesys/levelArchive.h"
#include "source/tarvo/gamesys/saveGame.h"
#include "source/tarvo/gamesys/saveSlots.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/playerState.h"
#include "tests/fuzz/support/fuzzSupport.h"
#include "tests/fuzz/support/fuzzTarget.h"
#include "tests/fuzz/support/resFuzz.h"
#include "tools/levelwriter/missionWriter.h"
#include "zulEngine/source/core/cvar.h"

namespace
{
void Run(const u8* data, size_t size)
{
    zulfuzz::ScopedQuietApp quiet;
    zulfuzz::ScopedResPaths paths;
    zulfuzz::Scratch().Write("base/archive.dat", std::string((const char*)data, size));
    // The classic code finds its resources through the host's items, as
    // the program binds them.
    vd_install_resource_items();
    vd::ResTable().CreateItems();
    vd::ResTable().SetBase("mission", "archive.dat");
    std::memset(&player_state, 0, sizeof player_state);
    std::strcpy(player_state.name, "Ana");
    reset_object_store();
    if (!global_schedule.storage)
        schedule_init(&global_schedule, GLOBAL_SCHEDULE_CAPACITY);
    global_schedule.count = 0;
    vd::cInterpolation->Start();
    try
    {
        if (load_game_from_slot(SAVE_SLOT_NEW_GAME) == 0)
        {
            const i32 level = player->level;
            if (write_level_archive(level_archive_base(level)) == 0 && level_archive_present(2))
            {
                load_level(2, 0);
                if (write_level_archive(level_archive_base(2)) == 0)
                    load_level(level, 0);
            }
        }
    }
    catch (const zultest::FatalError&)
    {
        // A damaged archive is a fatal error naming the resource.
    }
    vd::cInterpolation->Shutdown();
    schedule_free(&level_map.schedule);
    schedule_free(&global_schedule);
}

// Two small levels: open floor around the start tile (30, 22) and a crate.
std::string LevelText(int crateX, bool notes)
{
    std::string text = "height_shift 3\n";
    for (int y = 18; y <= 26; y++)
        text += "row " + std::to_string(y) + " " + std::string(20, '#') + std::string(20, '.') +
                std::string(24, '#') + "\n";
    text += "object 0x070300 " + std::to_string(crateX) + " 20\n";
    if (notes)
        text += "object 0x070300 " + std::to_string(crateX + 1) + " 21\n";
    return text;
}

void Seeds(zulfuzz::Seeds& out)
{
    for (int start : {1, 2})
    {
        resw::Writer w;
        std::string why;
        if (!write_mission_archive(w, {{1, LevelText(25, false)}, {2, LevelText(35, true)}}, start, &why))
            std::abort();
        out.push_back(w.Bytes());
    }
}
} // namespace

ZUL_FUZZ_TARGET(levels, Run, Seeds)
