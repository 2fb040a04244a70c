// New games from a mission archive made by the mission-archive writer,
// saving into slots and loading them back, and damaged slots refused with
// the working archive kept.
#include <cerrno>
#include <cstdio>
#include <cstring>
#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <future>
#include <gtest/gtest.h>

#include "source/tarvo/core/gameState.h"
#include <string>
#include <vector>

#include "gameResTestSupport.h"
#include "source/enhanced/menu/menuPages.h"
#include "source/host/vdGameHooks.h"
#include "source/tarvo/core/vdInterpolation.h"
#include "source/tarvo/objects/vdSaveLevel.h"
#include "source/tarvo/objects/vdSaveRecords.h"
#include "source/tarvo/critters/pathFind.h"
#include "source/tarvo/gamesys/classicCommands.h"
#include "source/tarvo/gamesys/gameThreadQueue.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/gamesys/gameViewTick.h"
#include "source/tarvo/gamesys/levelArchive.h"
#include "source/tarvo/gamesys/levelChange.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/gamesys/saveGame.h"
#include "source/tarvo/gamesys/saveSlots.h"
#include "source/tarvo/gamesys/trapActions.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/critterHooks.h"
#include "source/tarvo/objects/damage.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/playerOps.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/viewEffects.h"
#include "tools/levelwriter/missionWriter.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/cvar.h"
#include "tests/support/hostTables.h"
#include "tests/support/tarvoTables.h"

namespace
{
// Two small levels: open floor around the start tile (30, 22) and a crate.
std::string LevelText(int crateX)
{
    std::string text = "height_shift 3\n";
    for (int y = 18; y <= 26; y++)
        text += "row " + std::to_string(y) + " " + std::string(20, '#') + std::string(20, '.') +
                std::string(24, '#') + "\n";
    text += "object 0x070300 " + std::to_string(crateX) + " 20\n";
    return text;
}

std::vector<u8> PackedPlayer()
{
    std::vector<u8> out(VD_PLAYER_RECORD_SIZE);
    u8* cursor = out.data();
    out.resize((size_t)pack_player_state(&cursor, player));
    return out;
}

// The mission archive with its player record replaced.
resw::Writer MissionWithRecord(const std::string& record)
{
    resw::Writer full, out;
    std::string why;
    EXPECT_TRUE(write_mission_archive(full, {{1, LevelText(25)}, {2, LevelText(35)}}, 1, &why)) << why;
    for (const resw::Entry& e : full.Entries())
        out.Add(e.id, e.type, e.id == VD_SAVE_PLAYER_ID ? record : e.data, e.flags);
    return out;
}

class SaveGame : public GameResFiles
{
protected:
    void SetUp() override
    {
        GameResFiles::SetUp();
        datapath_add_one(datapath_find("savegame"), 1, (dir.Path() + "/save").c_str());
        dir.Write("save/.keep", "");
        std::memset(&player_state, 0, sizeof player_state);
        std::strcpy(player_state.name, "Ana");
        player_state.difficulty[1] = 2;
        resw::Writer w;
        std::string why;
        ASSERT_TRUE(write_mission_archive(w, {{1, LevelText(25)}, {2, LevelText(35)}}, 1, &why)) << why;
        Write("archive.dat", w);
        vd::ResTable().SetBase("mission", "archive.dat");
        reset_object_store();
        game_request_flags = 0;
        menu_saved_slots = 0;
        // The start-up's global schedule.
        if (!global_schedule.storage)
            schedule_init(&global_schedule, GLOBAL_SCHEDULE_CAPACITY);
        global_schedule.count = 0;
        // Loading snaps the view, as the game loop's start set it up.
        vd::cInterpolation->Start();
    }
    void TearDown() override
    {
        dos_compatible_savegames.Set("0");
        vd::cInterpolation->Shutdown();
        // Other tests of this program reset the level map wholesale.
        schedule_free(&level_map.schedule);
        schedule_free(&global_schedule);
        GameResFiles::TearDown();
    }
    ObjID Player() const { return (ObjID)player->player_obj; }
    i32 TileX() const { return objs[Player()].loc.x >> 8; }
    i32 TileY() const { return objs[Player()].loc.y >> 8; }
    i32 CratesAt(i32 x) const
    {
        i32 n = 0;
        for (const ObjRecord& o : objs)
            if (o.active && o.obj_class == 7 && (o.loc.x >> 8) == x)
                n++;
        return n;
    }
};
} // namespace

TEST_F(SaveGame, NewGameStartsOnTheMissionsFirstLevelAtTheStartTile)
{
    freelook_toggle = true; // left on in the last game
    ASSERT_EQ(load_game_from_slot(SAVE_SLOT_NEW_GAME), 0);
    EXPECT_EQ(player->level, 1);
    ASSERT_NE(Player(), 0);
    EXPECT_EQ(TileX(), 30);
    EXPECT_EQ(TileY(), 22);
    EXPECT_EQ(CratesAt(25), 1);
    EXPECT_STREQ(player->name, "Ana");
    EXPECT_EQ(player->quest_vars[13], 2);
    EXPECT_EQ(std::string(player->version_stamp, 6), "vF1.6C");
    EXPECT_FALSE(freelook_toggle) << "mouse look starts off";
    // The game view is asked for, and the working archive holds both levels.
    EXPECT_EQ(loop_requested, LOOP_NORMAL);
    EXPECT_NE(game_request_flags & LOOP_CHANGE_PENDING, 0u);
    EXPECT_EQ(dir.Read("save/currsave.dat"), dir.Read("base/archive.dat"));
}

namespace
{
i32 s_mfdInitCalls = 0;
} // namespace

// A mission record without a body is not taken over: the game starts from a
// fresh record, which must still hold the start-up's MFD slots (an empty
// slot shows the empty panel), and the MFDs' own state is set up anew at
// every start and load.
TEST_F(SaveGame, NewGameAndLoadSetUpTheMfds)
{
    s_mfdInitCalls = 0;
    struct Mfds : PlayerMfdsNone
    {
        void InitState() override { s_mfdInitCalls++; }
    } mfds;
    InstalledSaver<PlayerMfds> kept;
    tarvo::Install(&mfds);
    player->mfd_slot_status[2] = 1;
    ASSERT_EQ(load_game_from_slot(SAVE_SLOT_NEW_GAME), 0);
    const u8 functions[5] = {5, 1, 2, 3, 0};
    for (int s = 0; s < 5; ++s)
    {
        EXPECT_EQ(player->mfd_slot_func[s], functions[s]) << s;
        EXPECT_EQ(player->mfd_slot_status[s], 2) << s;
    }
    EXPECT_GE(s_mfdInitCalls, 1);

    // A saved game keeps the slots it was saved with.
    player->mfd_slot_func[1] = 15;
    ASSERT_TRUE(make_save_file_name(2));
    ASSERT_EQ(save_game_to_slot("mfd"), 0);
    const i32 before = s_mfdInitCalls;
    player->mfd_slot_func[1] = 1;
    menu_saved_slots = 1u << 2;
    ASSERT_EQ(load_game_from_slot(2), 0) << save_load_problem;
    EXPECT_EQ(player->mfd_slot_func[1], 15);
    EXPECT_EQ(s_mfdInitCalls, before + 1);
}

TEST_F(SaveGame, MissingMissionArchiveStartsNothing)
{
    vd::ResTable().SetBase("mission", "gone.dat");
    std::remove(dir.File("base/archive.dat").c_str());
    game_request_flags = LOOP_CHANGE_PENDING;
    EXPECT_EQ(load_game_from_slot(SAVE_SLOT_NEW_GAME), SAVE_GAME_CANNOT_OPEN);
    EXPECT_EQ(game_request_flags & LOOP_CHANGE_PENDING, 0u);
    EXPECT_FALSE(dir.Exists("save/currsave.dat"));
}

TEST_F(SaveGame, SavedGameLoadsBackByteForByte)
{
    ASSERT_EQ(load_game_from_slot(SAVE_SLOT_NEW_GAME), 0);
    ObjLoc moved = objs[Player()].loc;
    moved.x = 32 * 256 + 64;
    move_object_to(Player(), &moved, true);
    player->hit_points = 77;
    ASSERT_TRUE(make_save_file_name(3));
    ASSERT_EQ(save_game_to_slot("Before the reactor"), 0);
    // After saving the player stands where it stood.
    EXPECT_EQ(TileX(), 32);
    const std::vector<u8> record = PackedPlayer();
    std::vector<ObjRecord> objects(objs, objs + NUM_OBJECTS);
    std::vector<MapTile> tiles(level_tiles, level_tiles + MAP_TILES);

    // The slot holds no player object in its level archive, and the comment.
    const std::string slot = dir.Read("save/savgam03.dat");
    EXPECT_NE(slot.find("Before the reactor"), std::string::npos);

    player->hit_points = 5;
    reset_object_store();
    menu_saved_slots = 1u << 3;
    ASSERT_EQ(load_game_from_slot(3), 0) << save_load_problem;
    EXPECT_EQ(PackedPlayer(), record);
    EXPECT_EQ(player->hit_points, 77);
    EXPECT_EQ(TileX(), 32);
    EXPECT_EQ(std::memcmp(objects.data(), objs, sizeof objs), 0);
    EXPECT_EQ(std::memcmp(tiles.data(), level_tiles, sizeof level_tiles), 0);
    EXPECT_EQ(dir.Read("save/currsave.dat"), slot);
}

namespace
{
std::vector<std::string> s_effects;
struct EffectsInterface : PlayerInterfaceNone
{
    void DrugsSwitchOff(u8 a) override { s_effects.push_back("drugs off " + std::to_string(a)); }
    void WaresReactivateAll(u8 a) override { s_effects.push_back("wares off " + std::to_string(a)); }
    void DrugsReapply() override { s_effects.push_back("drugs on"); }
    void WaresSwitchOnActive(u8 a) override { s_effects.push_back("wares on " + std::to_string(a)); }
    void MessageLineClear() override { s_effects.push_back("message cleared"); }
};

void RecordEffects()
{
    static EffectsInterface s_interface;
    tarvo::Install(&s_interface);
}
} // namespace

// The drugs and the active wares are taken down around a save and put up
// again after it; a load takes the running game's down (with the view's
// part) and puts the loaded record's up, and clears the message line.
TEST_F(SaveGame, DrugsAndWaresComeBackAfterASaveAndALoad)
{
    ASSERT_EQ(load_game_from_slot(SAVE_SLOT_NEW_GAME), 0);
    PlayerInterfaceTablesSaver kept;
    RecordEffects();
    s_effects.clear();
    ASSERT_TRUE(make_save_file_name(4));
    ASSERT_EQ(save_game_to_slot("effects"), 0);
    EXPECT_EQ(s_effects, (std::vector<std::string>{"drugs off 0", "wares off 0", "drugs on", "wares on 0"}));

    s_effects.clear();
    menu_saved_slots = 1u << 4;
    ASSERT_EQ(load_game_from_slot(4), 0) << save_load_problem;
    EXPECT_EQ(s_effects, (std::vector<std::string>{"drugs off 1", "wares off 1", "drugs on", "wares on 1",
                                                   "message cleared"}));
}

// A level change takes the running effects down (with the view's part of a
// light dose) before it puts them up again, so none applies twice.
TEST_F(SaveGame, LevelChangeTakesTheEffectsDownBeforePuttingThemUp)
{
    ASSERT_EQ(load_game_from_slot(SAVE_SLOT_NEW_GAME), 0);
    PlayerInterfaceTablesSaver kept;
    RecordEffects();
    s_effects.clear();
    ASSERT_EQ(change_level(2), 0);
    EXPECT_EQ(s_effects, (std::vector<std::string>{"drugs off 1", "wares off 1", "drugs on", "wares on 1"}));
}

// A teleport trap to a level the archive lacks refuses and leaves the
// player; to one it holds, it changes level and places the player there.
TEST_F(SaveGame, TeleportTrapChangesToALevelTheArchiveHolds)
{
    ASSERT_EQ(load_game_from_slot(SAVE_SLOT_NEW_GAME), 0);
    const ObjLoc before = objs[Player()].loc;
    EXPECT_EQ(trap_action_table[TRAP_TELEPORT](32, 22, 0x4000, 5), 6);
    EXPECT_EQ(player->level, 1);
    EXPECT_EQ(objs[Player()].loc.x, before.x);
    EXPECT_EQ(CratesAt(25), 1);

    EXPECT_EQ(trap_action_table[TRAP_TELEPORT](32, 22, 0x4000, 2), 0);
    EXPECT_EQ(player->level, 2);
    EXPECT_EQ(CratesAt(35), 1);
    EXPECT_EQ(TileX(), 32);
    EXPECT_EQ(TileY(), 22);
    EXPECT_EQ(level_change_destination.x, 32 * 256 + 128);
    EXPECT_EQ(level_change_destination.y, 22 * 256 + 128);
}

TEST_F(SaveGame, LevelArchiveNeverHoldsThePlayer)
{
    ASSERT_EQ(load_game_from_slot(SAVE_SLOT_NEW_GAME), 0);
    const ObjID me = Player();
    ASSERT_EQ(write_level_archive(level_archive_base(1)), 0);
    EXPECT_TRUE(objs[Player()].active);
    EXPECT_EQ(TileX(), 30);
    // Read back without a player: the archive brings no class-14 player.
    remove_object(Player());
    player->player_obj = 0;
    ASSERT_EQ(read_level_archive(level_archive_base(1), 0), 0);
    for (const ObjRecord& o : objs)
        EXPECT_FALSE(o.active && o.obj_class == 14) << "a player object came back";
    (void)me;
}

// The busy cursor shows for the length of each archive write and read, and
// a route still waiting is computed before the level goes out.
TEST_F(SaveGame, ArchiveWriteAndReadShowTheBusyCursorAndFinishWaitingRoutes)
{
    ASSERT_EQ(load_game_from_slot(SAVE_SLOT_NEW_GAME), 0);
    static std::vector<bool> s_busy;
    s_busy.clear();
    HostTablesSaver kept;
    vd::SetBusyCursor([](bool show) { s_busy.push_back(show); });
    reset_path_slots();
    const u8 slot = request_path(path_tile(28, 22), path_tile(31, 22), 0, 0, false);
    ASSERT_NE(slot, PATH_NO_SLOT);
    ASSERT_EQ(path_steps(slot), PATH_WAITING);
    path_next_time = 0;
    player->game_time = 100;
    ASSERT_EQ(write_level_archive(level_archive_base(1)), 0);
    EXPECT_EQ(s_busy, (std::vector<bool>{true, false}));
    EXPECT_NE(path_steps(slot), PATH_WAITING);
    ASSERT_EQ(read_level_archive(level_archive_base(1), 0), 0);
    EXPECT_EQ(s_busy, (std::vector<bool>{true, false, true, false}));
    reset_path_slots();
}

TEST_F(SaveGame, DosFormAndSchedules)
{
    ASSERT_EQ(load_game_from_slot(SAVE_SLOT_NEW_GAME), 0);
    dos_compatible_savegames.Set("1");
    // Three level events write four slots; the header says 64 at most.
    for (u16 k = 0; k < 3; k++)
    {
        ScheduleEvent e = {(u16)(100 + k), SCHED_LANTERN_CHECK, {1, 2, 3, 4}};
        schedule_insert(&level_map.schedule, &e);
    }
    ScheduleEvent g = {500, SCHED_DELIVER_MESSAGE, {9, 0, 0, 0}};
    schedule_insert(&global_schedule, &g);
    ASSERT_TRUE(make_save_file_name(1));
    ASSERT_EQ(save_game_to_slot("dos"), 0);
    EXPECT_EQ(level_map.schedule.capacity, LEVEL_SCHEDULE_CAPACITY);
    const i32 globalCount = global_schedule.count;

    level_map.schedule.count = 0;
    global_schedule.count = 0;
    menu_saved_slots = 1u << 1;
    ASSERT_EQ(load_game_from_slot(1), 0) << save_load_problem;
    EXPECT_EQ(level_map.schedule.count, 3);
    EXPECT_EQ(level_map.schedule.capacity, LEVEL_SCHEDULE_CAPACITY);
    EXPECT_EQ(global_schedule.count, globalCount);
    bool found = false;
    for (i32 k = 0; k < level_map.schedule.count; k++)
        found |= level_map.schedule.storage[k].time == 101;
    EXPECT_TRUE(found);
}

TEST_F(SaveGame, DamagedOrUnmarkedSlotsLoadNothing)
{
    ASSERT_EQ(load_game_from_slot(SAVE_SLOT_NEW_GAME), 0);
    const std::string working = dir.Read("save/currsave.dat");
    player->hit_points = 42;

    // The save list found slot 5 empty: nothing is done, and the load fails
    // (a success would run the level's entry triggers with no load).
    dir.Write("save/savgam05.dat", working);
    EXPECT_NE(load_game_from_slot(5), 0);
    EXPECT_EQ(player->hit_points, 42);

    struct Case
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"truncated", working.substr(0, working.size() / 3)},
        {"not a resource file", "text, not a save"},
        {"empty", ""},
    };
    menu_saved_slots = 1u << 2;
    for (const Case& c : cases)
    {
        dir.Write("save/savgam02.dat", c.bytes);
        EXPECT_NE(load_game_from_slot(2), 0) << c.what;
        EXPECT_NE(std::strstr(save_load_problem, "savgam02.dat"), nullptr)
            << c.what << ": " << save_load_problem;
        EXPECT_EQ(dir.Read("save/currsave.dat"), working) << c.what;
        EXPECT_EQ(player->hit_points, 42) << c.what;
    }
}

namespace
{
// The file offset of a resource's stored bytes in a resource file.
size_t StoredAt(const std::string& file, int id)
{
    auto u16 = [&](size_t at) { return (size_t)(u8)file[at] | (size_t)(u8)file[at + 1] << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    const size_t dir = u32(124), count = u16(dir);
    size_t offset = u32(dir + 2);
    for (size_t k = 0; k < count; k++)
    {
        const size_t e = dir + 6 + 10 * k;
        if ((int)u16(e) == id)
            return offset;
        offset += ((u32(e + 6) & 0xFFFFFF) + 3) & ~(size_t)3;
    }
    return std::string::npos;
}
} // namespace

// A refused load comes before the running game is touched: the game goes
// on on its level, and a later save writes that level and loads back.
TEST_F(SaveGame, RefusedLoadLeavesTheRunningGameAsItWas)
{
    ASSERT_EQ(load_game_from_slot(SAVE_SLOT_NEW_GAME), 0);
    ASSERT_TRUE(make_save_file_name(2));
    ASSERT_EQ(save_game_to_slot("kept"), 0);
    const std::string slot = dir.Read("save/savgam02.dat");
    const std::string working = dir.Read("save/currsave.dat");
    dir.Write("save/savgam02.dat", slot.substr(0, slot.size() / 2));
    menu_saved_slots = 1u << 2;
    player->hit_points = 42;
    EXPECT_NE(load_game_from_slot(2), 0);
    EXPECT_EQ(player->level, 1);
    ASSERT_NE(Player(), 0);
    EXPECT_EQ(TileX(), 30);
    EXPECT_EQ(player->hit_points, 42);
    EXPECT_EQ(dir.Read("save/currsave.dat"), working);

    ASSERT_TRUE(make_save_file_name(3));
    ASSERT_EQ(save_game_to_slot("after"), 0) << save_load_problem;
    menu_saved_slots = 1u << 3;
    player->hit_points = 5;
    ASSERT_EQ(load_game_from_slot(3), 0) << save_load_problem;
    EXPECT_EQ(player->hit_points, 42);
    EXPECT_EQ(player->level, 1);

    // No level in place: nothing is written under ids outside the table.
    const std::string before = dir.Read("save/currsave.dat");
    EXPECT_EQ(write_level_archive(level_archive_base(255)), LEVEL_ARCHIVE_CANNOT_OPEN);
    player->level = 255;
    EXPECT_EQ(save_game_to_slot("none"), SAVE_GAME_CANNOT_OPEN);
    EXPECT_NE(std::strstr(save_load_problem, "level 255"), nullptr) << save_load_problem;
    EXPECT_EQ(dir.Read("save/currsave.dat"), before);
    player->level = 1;
}

// A save carries a check value over its game data: a changed byte that the
// record checks cannot see is found, and a save without one (the mission
// archive's form, older saves) loads as before.
TEST_F(SaveGame, CheckValueFindsChangedGameDataAndOlderSavesLoad)
{
    ASSERT_EQ(load_game_from_slot(SAVE_SLOT_NEW_GAME), 0);
    ASSERT_TRUE(make_save_file_name(2));
    ASSERT_EQ(save_game_to_slot("checked"), 0);
    std::string slot = dir.Read("save/savgam02.dat");
    ASSERT_NE(StoredAt(slot, VD_SAVE_CHECK_ID), std::string::npos) << "the save holds its check value";
    const std::string working = dir.Read("save/currsave.dat");
    menu_saved_slots = 1u << 2 | 1u << 4;
    // A floor tile's byte of level 1 (the tiles are stored as they are).
    const size_t tiles = StoredAt(slot, level_archive_base(1) + 3);
    ASSERT_NE(tiles, std::string::npos);
    slot[tiles + 16 * (20 * 64 + 30) + 1] ^= 0x04;
    dir.Write("save/savgam02.dat", slot);
    player->hit_points = 42;
    EXPECT_NE(load_game_from_slot(2), 0);
    EXPECT_NE(std::strstr(save_load_problem, "damaged"), nullptr) << save_load_problem;
    EXPECT_NE(std::strstr(save_load_problem, "savgam02.dat"), nullptr) << save_load_problem;
    EXPECT_EQ(dir.Read("save/currsave.dat"), working);
    EXPECT_EQ(player->hit_points, 42);
    EXPECT_EQ(player->level, 1);

    dir.Write("save/savgam04.dat", dir.Read("base/archive.dat"));
    ASSERT_EQ(StoredAt(dir.Read("save/savgam04.dat"), VD_SAVE_CHECK_ID), std::string::npos);
    EXPECT_EQ(load_game_from_slot(4), 0) << save_load_problem;
}

// A save of this build says so in its player record's save marker, so one
// whose check record is gone or renamed is damaged, not an older save. A
// save an older build loaded and saved again has that build's marker and
// the check record left over beside changed data: it loads.
TEST_F(SaveGame, TheMarkerSaysWhetherTheCheckRecordMustBeThere)
{
    ASSERT_EQ(load_game_from_slot(SAVE_SLOT_NEW_GAME), 0);
    ASSERT_TRUE(make_save_file_name(2));
    ASSERT_EQ(save_game_to_slot("checked"), 0);
    const std::string saved = dir.Read("save/savgam02.dat");
    const size_t record = StoredAt(saved, VD_SAVE_PLAYER_ID);
    ASSERT_NE(record, std::string::npos);
    auto marker = [&](const std::string& file)
    {
        u32 v = 0;
        std::memcpy(&v, file.data() + record + VD_SAVE_MARKER_OFFSET, 4);
        return v;
    };
    EXPECT_EQ(marker(saved), (u32)VD_SAVE_MARKER_CHECKED);
    // The directory entry of a resource, to give it another id.
    auto entry = [](const std::string& file, int id)
    {
        auto u16 = [&](size_t at) { return (size_t)(u8)file[at] | (size_t)(u8)file[at + 1] << 8; };
        const size_t dir = u16(124) | u16(126) << 16;
        for (size_t k = 0, count = u16(dir); k < count; k++)
            if ((int)u16(dir + 6 + 10 * k) == id)
                return dir + 6 + 10 * k;
        return std::string::npos;
    };
    const size_t check = entry(saved, VD_SAVE_CHECK_ID);
    ASSERT_NE(check, std::string::npos);
    struct Case
    {
        const char* what;
        bool renameCheck;
        bool olderMarker;
        bool changeData;
        bool loads;
    } cases[] = {
        {"as saved", false, false, false, true},
        {"check record renamed", true, false, false, false},
        {"check record renamed, data changed", true, false, true, false},
        {"data changed", false, false, true, false},
        {"saved again by an older build", false, true, true, true},
        {"an older save", true, true, false, true},
    };
    menu_saved_slots = 1u << 2;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string slot = saved;
        if (c.renameCheck)
            slot[check] = (char)(VD_SAVE_CHECK_ID - 1);
        if (c.olderMarker)
        {
            const u32 older = VD_SAVE_MARKER_OLDER;
            std::memcpy(&slot[record + VD_SAVE_MARKER_OFFSET], &older, 4);
        }
        if (c.changeData)
            slot[record] ^= 0x01; // the player's name
        dir.Write("save/savgam02.dat", slot);
        const i32 result = load_game_from_slot(2);
        EXPECT_EQ(result == 0, c.loads) << save_load_problem;
        if (!c.loads)
            EXPECT_NE(std::strstr(save_load_problem, "damaged"), nullptr) << save_load_problem;
    }
}

// A save the disk cannot take fails with its reason, logged and kept for
// the player's message; every file keeps what it held and the game goes on.
// A link left at a temporary's name is replaced, never written through.
TEST_F(SaveGame, SaveOnAFullDiskFailsWithItsReasonAndKeepsEveryFile)
{
#ifdef _WIN32
    GTEST_SKIP() << "the disk is made full through the file size limit";
#else
    ASSERT_EQ(load_game_from_slot(SAVE_SLOT_NEW_GAME), 0);
    ASSERT_TRUE(make_save_file_name(1));
    ASSERT_EQ(save_game_to_slot("first"), 0);
    dir.Write("outside", "keep");
    for (const char* temporary : {"save/currsave.dat.tmp", "save/savgam01.dat.tmp"})
    {
        for (const bool fifo : {false, true})
        {
            SCOPED_TRACE(std::string(temporary) + (fifo ? " a FIFO" : " a link"));
            const std::string path = dir.File(temporary);
            if (fifo)
                ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            else
                ASSERT_EQ(symlink(dir.File("outside").c_str(), path.c_str()), 0);
            // A save that waits for a reader freezes the game: bounded here.
            auto save = std::async(std::launch::async, [] { return save_game_to_slot("linked"); });
            if (save.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
            {
                ADD_FAILURE() << "the save waits for a reader";
                const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
                save.wait();
                close(reader);
                continue;
            }
            EXPECT_EQ(save.get(), 0) << save_load_problem;
            EXPECT_EQ(dir.Read("outside"), "keep");
            EXPECT_FALSE(dir.Exists(temporary));
        }
    }
    const std::string linked = dir.Read("save/savgam01.dat");

    // No file may grow past a few bytes: every write of the save fails.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit tiny = old;
    tiny.rlim_cur = 64;
    void (*oldSignal)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    app.warningList.clear();
    const i32 result = save_game_to_slot("second");
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldSignal);
    EXPECT_EQ(result, SAVE_GAME_CANNOT_OPEN);
    EXPECT_NE(std::strstr(save_load_problem, std::strerror(EFBIG)), nullptr) << save_load_problem;
    bool logged = false;
    for (const std::string& w : app.warningList)
        logged |= w.find("Saving the game in savgam01.dat failed") != std::string::npos &&
                  w.find(std::strerror(EFBIG)) != std::string::npos;
    EXPECT_TRUE(logged);
    EXPECT_EQ(dir.Read("save/savgam01.dat"), linked);
    EXPECT_EQ(player->level, 1);
    EXPECT_EQ(save_game_to_slot("third"), 0) << save_load_problem;
    menu_saved_slots = 1u << 1;
    EXPECT_EQ(load_game_from_slot(1), 0) << save_load_problem;
#endif
}

TEST_F(SaveGame, LevelNotesGoOutAsCodePageAndComeBack)
{
    ASSERT_EQ(load_game_from_slot(SAVE_SLOT_NEW_GAME), 0);
    const char notes[] = "reactor \xC3\xA9tage\0door code 451";
    std::memcpy(level_notes, notes, sizeof notes);
    level_notes_used = (i32)sizeof notes;
    ASSERT_EQ(write_level_archive(level_archive_base(1)), 0);
    std::memset(level_notes, 0, sizeof level_notes);
    level_notes_used = 0;
    ASSERT_EQ(load_level(1, 0), 0);
    EXPECT_STREQ(level_notes, "reactor \xC3\xA9tage");
    EXPECT_STREQ(level_notes + std::strlen(level_notes) + 1, "door code 451");
    EXPECT_EQ(level_notes_used, (i32)sizeof notes);
}

TEST_F(SaveGame, MissionRecordForms)
{
    // The oldest form, 1357 bytes: read as the DOS form padded with zeros.
    PlayerRecord start = {};
    reset_player_record(&start);
    start.level = 2;
    dos_compatible_savegames.Set("1");
    std::vector<u8> dos(VD_PLAYER_RECORD_SIZE);
    u8* cursor = dos.data();
    dos.resize((size_t)pack_player_state(&cursor, &start));
    dos_compatible_savegames.Set("0");
    Write("archive.dat", MissionWithRecord(std::string((const char*)dos.data(), 1357)));
    ASSERT_EQ(load_game_from_slot(SAVE_SLOT_NEW_GAME), 0) << save_load_problem;
    EXPECT_EQ(player->level, 2);
    EXPECT_EQ(CratesAt(35), 1);
    EXPECT_EQ(TileX(), 30);

    // A record with a body state starts where the record keeps the player.
    start.level = 1;
    start.respawn_records[0] = 30 << 16;
    start.cyber_return_loc = {33 * 256 + 128, 21 * 256 + 128, 0, 0, 0, 0};
    std::vector<u8> full(VD_PLAYER_RECORD_SIZE);
    cursor = full.data();
    full.resize((size_t)pack_player_state(&cursor, &start));
    Write("archive.dat", MissionWithRecord(std::string((const char*)full.data(), full.size())));
    ASSERT_EQ(load_game_from_slot(SAVE_SLOT_NEW_GAME), 0) << save_load_problem;
    EXPECT_EQ(TileX(), 33);
    EXPECT_EQ(TileY(), 21);
    EXPECT_STREQ(player->name, "Ana");
}

TEST_F(SaveGame, DamagedMissionArchiveIsRefusedAndTheWorkingArchiveKept)
{
    ASSERT_EQ(load_game_from_slot(SAVE_SLOT_NEW_GAME), 0);
    const std::string working = dir.Read("save/currsave.dat");
    const std::string good = dir.Read("base/archive.dat");
    dir.Write("base/archive.dat", good.substr(0, good.size() / 2));
    EXPECT_EQ(load_game_from_slot(SAVE_SLOT_NEW_GAME), SAVE_GAME_CANNOT_OPEN);
    EXPECT_NE(std::strstr(save_load_problem, "archive.dat"), nullptr) << save_load_problem;
    EXPECT_EQ(dir.Read("save/currsave.dat"), working);
    Write("archive.dat", MissionWithRecord(std::string(1000, '\0')));
    EXPECT_EQ(load_game_from_slot(SAVE_SLOT_NEW_GAME), SAVE_GAME_CANNOT_OPEN);
    EXPECT_NE(std::strstr(save_load_problem, "4001"), nullptr) << save_load_problem;
    EXPECT_EQ(dir.Read("save/currsave.dat"), working);
}

TEST_F(SaveGame, LevelChangeCarriesItemsUnderNewIds)
{
    ASSERT_EQ(load_game_from_slot(SAVE_SLOT_NEW_GAME), 0);
    ObjID items[3];
    for (i32 k = 0; k < 3; k++)
    {
        items[k] = create_object(0x070300);
        ASSERT_NE(items[k], 0);
        player->general_items[k] = (u16)items[k];
    }
    // An inactive item is cleared before the change.
    player->general_items[5] = 700;
    EXPECT_EQ(change_level(2), 0);
    EXPECT_EQ(player->level, 2);
    EXPECT_EQ(CratesAt(35), 1);
    EXPECT_EQ(player->general_items[5], 0);
    for (i32 k = 0; k < 3; k++)
    {
        const ObjID id = (ObjID)player->general_items[k];
        ASSERT_NE(id, 0);
        EXPECT_TRUE(objs[id].active);
        EXPECT_EQ(obj_triple(objs[id]), 0x070300);
    }
    EXPECT_TRUE(objs[Player()].active);
    EXPECT_EQ(TileX(), 30);

    // Level 1's archive keeps its crate and none of the carried items.
    ASSERT_EQ(change_level(1), 0);
    EXPECT_EQ(CratesAt(25), 1);
    i32 crates = 0;
    for (const ObjRecord& o : objs)
        crates += o.active && o.obj_class == 7;
    EXPECT_EQ(crates, 1 + 3);
}

namespace
{
// Types a command into the real command system (main thread), then drains
// the game-thread queue in the game view's context.
void Type(const char* text)
{
    Cmd_ExecuteString(text);
}
void RunGameThread()
{
    hotkey_context = HOTKEY_CONTEXT_GAME;
    run_posted_calls();
}
} // namespace

TEST_F(SaveGame, TypedCommandsRunOnTheGameThread)
{
    ASSERT_EQ(load_game_from_slot(SAVE_SLOT_NEW_GAME), 0);
    Cvar_Find("developer")->Set("1");

    // Usage texts: a missing or bad argument posts nothing.
    struct Usage
    {
        const char* typed;
        const char* usage;
    } usages[] = {
        {"level", "level <number> [elevator]\n"},
        {"level 14", "level <number> [elevator]\n"},
        {"level -1", "level <number> [elevator]\n"},
        {"objdump", "usage: objdump <ObjID>\n"},
        {"objdump 872", "usage: objdump <ObjID>\n"},
        {"summon_obj", "summon_obj <triple>\n"},
        {"summon_obj 0f0000", "summon_obj <triple>\n"},
        {"keypad", "keypad <number>\n"},
        {"change_gamma", "usage: change_gamma <amount>\n"},
        {"show_string", "show_string <ref>\n"},
        {"keypad 12", "keypad <number>\n"},
        {"use_drug 7", "use_drug <number>\n"},
        {"use_drug -1", "use_drug <number>\n"},
        {"use_drug x", "use_drug <number>\n"},
    };
    for (const Usage& u : usages)
    {
        app.printed.clear();
        Type(u.typed);
        EXPECT_EQ(app.printed, u.usage) << u.typed;
    }
    app.printed.clear();
    RunGameThread();
    EXPECT_EQ(app.printed, "");

    // player_pos runs only on the game thread, in the game view.
    Type("player_pos");
    EXPECT_EQ(app.printed, "");
    RunGameThread();
    EXPECT_NE(app.printed.find("level 1, pos = (30.50, 22.50"), std::string::npos) << app.printed;
    EXPECT_NE(app.printed.find("-- tile = (30, 22)"), std::string::npos) << app.printed;
    EXPECT_EQ(player->quest_vars[QV_CHEATS_USED], CHEATS_USED_MARK);

    // level 1 3: an empty elevator entry falls back to entry 0, (15, 37).
    Type("level 1 3");
    RunGameThread();
    EXPECT_EQ(TileX(), 15);
    EXPECT_EQ(TileY(), 37);

    // A level the game lacks is named, and nothing changes.
    app.printed.clear();
    Type("level 6 5");
    RunGameThread();
    EXPECT_NE(app.printed.find("Level 6 is not part of this game"), std::string::npos) << app.printed;
    EXPECT_EQ(player->level, 1);
    EXPECT_EQ(TileX(), 15);
    // level 2 goes through the level change to elevator 0 of level 2.
    Type("level 2");
    RunGameThread();
    EXPECT_EQ(player->level, 2);
    EXPECT_EQ(TileX(), 33);
    EXPECT_EQ(TileY(), 17);
    Type("level 1 0");
    RunGameThread();
    EXPECT_EQ(player->level, 1);

    // summon_obj by name and by hex: one object each beside the player.
    const i32 before = CratesAt(15) + CratesAt(16) + CratesAt(14);
    Type("summon_obj 070300");
    RunGameThread();
    EXPECT_EQ(CratesAt(15) + CratesAt(16) + CratesAt(14), before + 1);
    Type("summon_obj cyber_vessak");
    RunGameThread();
    i32 vessaks = 0;
    for (const ObjRecord& o : objs)
        vessaks += o.active && obj_triple(o) == 0x0E0305;
    EXPECT_EQ(vessaks, 1);

    // objdump 0 dumps the player's object.
    app.printed.clear();
    Type("objdump 0");
    RunGameThread();
    EXPECT_NE(app.printed.find("Class: (14, 0, 6)"), std::string::npos) << app.printed;

    // Developer bodies do nothing with developer off.
    Cvar_Find("developer")->Set("0");
    app.printed.clear();
    Type("player_pos");
    RunGameThread();
    EXPECT_EQ(app.printed, "");
}

namespace
{
std::vector<i32> s_numbers;
} // namespace

// The interface commands that take a number pass it on as typed.
TEST_F(SaveGame, TypedNumbersReachTheInterface)
{
    ASSERT_EQ(load_game_from_slot(SAVE_SLOT_NEW_GAME), 0);
    PlayerInterfaceTablesSaver saved;
    struct Mfds : PlayerMfdsNone
    {
        bool ButtonCommand(i32 n) override
        {
            s_numbers.push_back(n);
            return true;
        }
    } mfds;
    InstalledSaver<PlayerMfds> keptMfds;
    tarvo::Install(&mfds);
    static struct : PlayerInterfaceNone
    {
        bool SideIconToggle(i32 n) override
        {
            s_numbers.push_back(100 + n);
            return true;
        }
        bool InventoryCyclePage(i32 n) override
        {
            s_numbers.push_back(200 + n);
            return true;
        }
        bool InventoryCycleWeapon(i32 n) override
        {
            s_numbers.push_back(300 + n);
            return true;
        }
    } s_interface2;
    tarvo::Install(&s_interface2);
    s_numbers.clear();
    for (const char* typed : {"mfd_button 7", "mfd_button 4", "side_icon 3", "side_icon 70000",
                              "invent_page 1", "invent_page 0", "cycle_weapons -1", "cycle_weapons 1"})
    {
        Type(typed);
        RunGameThread();
    }
    EXPECT_EQ(s_numbers, (std::vector<i32>{7, 4, 103, 70100, 201, 200, 299, 301}));
}

namespace
{
i32 s_mfdSlotCalls = 0;
void CountMfdSlot(u8 function, u8 slot, u8 forced, u8 status, u8 show)
{
    if (function == 0 && slot == 4 && forced == 1 && status == 2 && show == 1)
        s_mfdSlotCalls++;
}
} // namespace

namespace
{
i32 s_returns = 0, s_returnLevel = -1, s_returnSpace = -1;
void CountReturn()
{
    s_returns++;
    s_returnLevel = player->level;
    s_returnSpace = level_map.cyberspace;
}
i32 ObjectsOf(i32 triple)
{
    i32 n = 0;
    for (const ObjRecord& o : objs)
        if (o.active && obj_triple(o) == triple)
            n++;
    return n;
}
} // namespace

// Both ways the passage shows static and ends the view effects running;
// going in leaves the paused effects alone, coming out takes the visit's
// guardian out of the cyberspace level and hands the return to the player
// interface once real space is read.
TEST_F(SaveGame, RealSpaceToCyberspaceAndBack)
{
    constexpr i32 kGuardian = 0x0E0100;
    resw::Writer w;
    std::string why;
    ASSERT_TRUE(write_mission_archive(w, {{1, LevelText(25)}, {10, LevelText(35) + "cyberspace\n"}}, 1, &why))
        << why;
    Write("archive.dat", w);
    ASSERT_EQ(load_game_from_slot(SAVE_SLOT_NEW_GAME), 0);
    PlayerInterfaceTablesSaver kept;
    RecordEffects();
    struct Mfds : PlayerMfdsNone
    {
        void SetSlotFunction(u8 function, u8 slot, u8 forced, u8 status, u8 show) override
        {
            CountMfdSlot(function, slot, forced, status, show);
        }
    } mfds;
    InstalledSaver<PlayerMfds> keptMfds;
    tarvo::Install(&mfds);
    static struct : EffectsInterface
    {
        void CyberspaceReturn() override { CountReturn(); }
    } s_interface3;
    tarvo::Install(&s_interface3);
    s_mfdSlotCalls = s_returns = 0;
    s_effects.clear();

    for (const i32 to : {10, 1})
    {
        SCOPED_TRACE(to);
        render_extra_flags = VIEW_CUSTOM_COLOUR | 3u;
        trap_view_effects.shake = 500;
        trap_view_effects.duration = 300;
        trap_view_effects.flash_timer = 60;
        player->game_time = 5000;
        if (to == 1)
        {
            // The guardian came while the player was there; leaving cancels
            // the next one.
            cyberspace_guardian = create_object(kGuardian);
            ASSERT_NE(cyberspace_guardian, 0);
            effect_timer = player->game_time + 1000;
        }
        EXPECT_EQ(change_level(to), to == 10 ? 1 : 0);
        EXPECT_EQ(player->level, to);
        EXPECT_EQ(level_map.cyberspace, to == 10 ? 1 : 0);
        EXPECT_EQ(render_extra_flags & VIEW_CUSTOM_MASK, VIEW_CUSTOM_NOISE);
        EXPECT_EQ(render_extra_flags & 7u, 3u) << "the effect code stays";
        EXPECT_EQ(transition_static_end, 5080);
        EXPECT_EQ(trap_view_effects.shake, 0);
        EXPECT_EQ(trap_view_effects.duration, 0);
        EXPECT_EQ(trap_view_effects.flash_timer, 0);
    }
    EXPECT_EQ(s_effects, std::vector<std::string>{}) << "the visit pauses and resumes the effects itself";
    EXPECT_EQ(effect_timer, 0u);
    EXPECT_EQ(cyberspace_guardian, 0);
    EXPECT_EQ(s_mfdSlotCalls, 1);
    EXPECT_EQ(s_returns, 1);
    EXPECT_EQ(s_returnLevel, 1) << "the return runs in the real-space level";
    EXPECT_EQ(s_returnSpace, 0);
    EXPECT_EQ(CratesAt(25), 1);
    // The next visit finds no guardian of the last one.
    EXPECT_EQ(change_level(10), 1);
    EXPECT_EQ(ObjectsOf(kGuardian), 0);
}

// The level's surveillance links travel with its archive (cameras and
// monitors as two lists), and destroying either object cuts its pair.
TEST_F(SaveGame, SurveillanceLinksComeWithTheLevelAndDieWithTheirObjects)
{
    resw::Writer w;
    std::string why;
    const std::string linked = LevelText(25) + "object 0x070300 26 20\nobject 0x070300 27 20\n"
                                               "link 2 @0 @1\nlink 5 @2 @1\nlink 7 @2 @0\n";
    ASSERT_TRUE(write_mission_archive(w, {{1, linked}, {2, LevelText(35)}}, 1, &why)) << why;
    Write("archive.dat", w);
    std::memset(surveillance_links, 0, sizeof surveillance_links);
    ASSERT_EQ(load_game_from_slot(SAVE_SLOT_NEW_GAME), 0);
    const ObjID a = surveillance_links[2].camera, monitor = surveillance_links[2].monitor,
                b = surveillance_links[5].camera;
    ASSERT_TRUE(a > 0 && monitor > 0 && b > 0);
    EXPECT_TRUE(objs[a].active && objs[monitor].active && objs[b].active);
    EXPECT_EQ(surveillance_links[5].monitor, monitor);
    EXPECT_EQ(surveillance_links[7].camera, b);
    EXPECT_EQ(surveillance_links[7].monitor, a);
    EXPECT_EQ(surveillance_links[0].camera, 0);

    // Out to level 2 (no links) and back: level 1's links return.
    EXPECT_EQ(change_level(2), 0);
    for (const SurveillanceLink& l : surveillance_links)
        EXPECT_EQ(l.camera | l.monitor, 0);
    EXPECT_EQ(change_level(1), 0);
    EXPECT_EQ(surveillance_links[2].camera, a);
    EXPECT_EQ(surveillance_links[5].camera, b);

    // The monitor of pairs 2 and 5 breaks: both pairs go, pair 7 stays.
    destroy_object(monitor);
    EXPECT_EQ(surveillance_links[2].camera | surveillance_links[2].monitor, 0);
    EXPECT_EQ(surveillance_links[5].camera | surveillance_links[5].monitor, 0);
    EXPECT_EQ(surveillance_links[7].camera, b);
    EXPECT_EQ(surveillance_links[7].monitor, a);
}

#include "source/tarvo/objects/objectAnimation.h"

// The level's texture animation groups travel with its archive.
TEST_F(SaveGame, TextureAnimationGroupsComeWithTheLevel)
{
    resw::Writer w;
    std::string why;
    const std::string animated = LevelText(25) + "texture_anim 1 140 2\ntexture_anim 3 70 4 1\n";
    ASSERT_TRUE(write_mission_archive(w, {{1, animated}, {2, LevelText(35)}}, 1, &why)) << why;
    Write("archive.dat", w);
    std::memset(level_texture_anims, 0, sizeof level_texture_anims);
    ASSERT_EQ(load_game_from_slot(SAVE_SLOT_NEW_GAME), 0);
    EXPECT_EQ(level_texture_anims[1].period, 140);
    EXPECT_EQ(level_texture_anims[1].frame_count, 2);
    EXPECT_EQ(level_texture_anims[3].period, 70);
    EXPECT_EQ(level_texture_anims[3].frame_count, 4);
    EXPECT_EQ(level_texture_anims[3].flags, 1);
    EXPECT_EQ(level_texture_anims[0].frame_count, 0);
    EXPECT_EQ(change_level(2), 0);
    EXPECT_EQ(level_texture_anims[1].frame_count, 0) << "level 2 has none";
}

#include "source/tarvo/objects/objprops.h"
#include "source/tarvo/physics/physics.h"

// A level read places its objects again with the bodies their types keep:
// a critter walks and thinks only with one. A body the type does not keep
// (an item at rest) is dropped again at once, and an object of no physics
// kind gets none. The same holds for a level entered again.
TEST_F(SaveGame, ALevelReadGivesBackTheBodiesTheTypesKeep)
{
    const struct
    {
        i32 triple;
        u8 kind;
        u16 flags;
        bool body;
    } types[] = {
        {0x0E0100, 2, 0x0006, true},  // a critter, walking
        {0x080000, 1, 0x8002, true},  // an item that keeps its body
        {0x080001, 1, 0x0000, false}, // an item that lets it go at rest
        {0x070300, 0, 0x030A, false}, // no physics
    };
    std::vector<ObjCommonProps> saved;
    for (const auto& t : types)
    {
        ObjCommonProps& p = obj_common_props[triple_type_index(t.triple)];
        saved.push_back(p);
        p.physics_kind = t.kind;
        p.flags = t.flags;
        p.size = 40;
        p.mass = 240;
    }
    resw::Writer w;
    std::string why;
    const std::string level =
        LevelText(25) + "object 0x0E0100 28 22\nobject 0x080000 27 21\nobject 0x080001 27 23\n";
    ASSERT_TRUE(write_mission_archive(w, {{1, level}, {2, LevelText(35)}}, 1, &why)) << why;
    Write("archive.dat", w);
    auto check = [&](const char* when)
    {
        for (const auto& t : types)
        {
            ObjID found = 0;
            for (ObjID id = 1; id < NUM_OBJECTS && !found; id++)
                if (objs[id].active && obj_triple(objs[id]) == t.triple)
                    found = id;
            ASSERT_NE(found, 0) << when << std::hex << t.triple;
            const bool body = obj_has_body(objs[found]) && phys_row_of(objs[found].ph) >= 0;
            EXPECT_EQ(body, t.body) << when << std::hex << " triple " << t.triple;
            if (body)
                EXPECT_EQ(obj_body_table[objs[found].ph], found) << when;
            if (body && t.kind == 2)
                EXPECT_EQ(phys_params[phys_row_of(objs[found].ph)].w[PHYS_W_TAG], PHYS_TAG_WALKER) << when;
        }
    };
    ASSERT_EQ(load_game_from_slot(SAVE_SLOT_NEW_GAME), 0);
    check("new game: ");
    ASSERT_EQ(change_level(2), 0);
    ASSERT_EQ(change_level(1), 0);
    check("entered again: ");
    for (size_t i = 0; i < saved.size(); i++)
        obj_common_props[triple_type_index(types[i].triple)] = saved[i];
}

// A second new game in the same run places the level's loose things as the
// first did: they come down from where the level put them alike, however many
// steps the physics has run in this program before.
TEST_F(SaveGame, EveryNewGameLetsTheLooseThingsFallAlike)
{
    const i32 triples[] = {0x080000, 0x000000};
    std::vector<ObjCommonProps> saved;
    for (i32 triple : triples)
    {
        ObjCommonProps& p = obj_common_props[triple_type_index(triple)];
        saved.push_back(p);
        p.physics_kind = 1;
        p.flags = PROP_FLAG_PLACE_BODY;
        p.size = 16;
        p.mass = 24;
    }
    resw::Writer w;
    std::string why;
    const std::string level = LevelText(25) + "object 0x080000 27 21\nobject 0x000000 30 22\n";
    ASSERT_TRUE(write_mission_archive(w, {{1, level}, {2, LevelText(35)}}, 1, &why)) << why;
    Write("archive.dat", w);
    // The bodies' places after a few steps of the physics.
    auto places = [&]()
    {
        const fix dt = 0x7AE;
        for (int k = 0; k < 5; k++)
            phys_run_step(&dt);
        std::vector<fix> out;
        for (i32 triple : triples)
            for (ObjID id = 1; id < NUM_OBJECTS; id++)
                if (objs[id].active && obj_triple(objs[id]) == triple)
                {
                    EXPECT_TRUE(obj_has_body(objs[id]) && phys_row_of(objs[id].ph) >= 0)
                        << std::hex << triple;
                    if (!obj_has_body(objs[id]) || phys_row_of(objs[id].ph) < 0)
                        continue;
                    PhysState b = {};
                    phys_get_state_generic(&b, phys_row_of(objs[id].ph));
                    out.insert(out.end(), {b.pos[0], b.pos[1], b.pos[2]});
                }
        return out;
    };
    ASSERT_EQ(load_game_from_slot(SAVE_SLOT_NEW_GAME), 0);
    const auto first = places();
    ASSERT_EQ(first.size(), 6u);
    ASSERT_EQ(load_game_from_slot(SAVE_SLOT_NEW_GAME), 0);
    EXPECT_EQ(places(), first);
    for (size_t i = 0; i < saved.size(); i++)
        obj_common_props[triple_type_index(triples[i])] = saved[i];
}
