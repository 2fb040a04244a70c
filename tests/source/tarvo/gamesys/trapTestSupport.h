// A small written level for the trap tests: the level writer builds the map
// and objects, the level schedule runs, and the neighbour tables record what
// the traps asked of the interface and the world objects.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "source/host/vdGameHooks.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/gamesys/trapActions.h"
#include "source/tarvo/gamesys/traps.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/damage.h"
#include "source/tarvo/objects/objectAnimation.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/critterHooks.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "tests/support/hostTables.h"
#include "tests/support/tarvoTables.h"
#include "tools/levelwriter/levelWriter.h"

// Holds what the traps asked of the interface, in call order. Each test's fixture owns a fresh
// one, so the lists start empty.
struct TrapRecorder
{
    std::vector<std::string> messages;
    std::vector<u32> info_texts;
    std::vector<u16> mail;
    std::vector<std::pair<u16, i32>> opened_mail;
};
// Points at the running test's recorder between SetUp and TearDown. The interface methods below
// use it unchecked; they reach the recorder this way because the interface object is static and
// outlives each fixture.
inline TrapRecorder* g_traps = nullptr;

struct TrapInterface : PlayerInterfaceNone
{
    void ShowMessageLine(const char* t) override { g_traps->messages.push_back(t); }
    void MfdShowInfoText(ObjID, i32, u32 ref, i32) override { g_traps->info_texts.push_back(ref); }
    void EmailDeliver(u16 id, u8) override { g_traps->mail.push_back(id); }
    void ReadEmailMessage(u16 list, i32 message) override
    {
        g_traps->opened_mail.emplace_back(list, message);
    }
};

class TrapLevelTest : public ::testing::Test
{
protected:
    TrapRecorder rec;
    // The savers are members so that they are built before SetUp replaces the tables and destroyed
    // after TearDown has run.
    HostTablesSaver savedHost;
    PlayerInterfaceTablesSaver savedInterface;
    WorldTablesSaver savedWorld;
    CallbackSaver<ScreenEffectPicturesFn> savedLoader{set_screen_effect_pictures_loader};
    ObjID playerObj = 0;

    void SetUp() override
    {
        g_traps = &rec;
        // Zeroes the level, the clock and the quest state, so a test can read a quest variable as
        // a plain count from 0.
        std::memset(&player_state, 0, sizeof player_state);
        UninstallObjectSeams();
        static TrapInterface s_interface;
        tarvo::Install(&s_interface);
        destroyed_obj_count = 0;
        // trap_schedule_insert refuses an event while this is 0, or when the event falls before a
        // nonzero run limit, so both are set to let events through.
        time_running = 1;
        schedule_run_limit = 0;
        reset_moving_tiles();
        population_triggers_enabled = 1;
        current_trap_object = 0;
        trap_message_shown = 0;
        crt_srand(1);
    }
    void TearDown() override
    {
        schedule_free(&level_map.schedule);
        schedule_free(&global_schedule);
        schedule_level_map = nullptr;
        reset_object_animations(); // the doors and loops the traps started
        UninstallObjectSeams();
        g_traps = nullptr;
    }

    // An open 10 x 10 room at (10..19, 10..19), the player on (12, 12), and
    // the extra statements (objects and triggers) after it. Returns the ids
    // of the extra objects in order.
    std::vector<ObjID> Build(const std::string& extra)
    {
        std::string text;
        for (int y = 10; y <= 19; y++)
            text += "row " + std::to_string(y) + " " + std::string(10, '#') + std::string(10, '.') +
                    std::string(44, '#') + "\n";
        // The player object comes first, which lets the code below take ids.front() as the player
        // and hand back only the extras.
        text += "object 0x0E0000 12 12\n" + extra;
        std::string why;
        EXPECT_TRUE(build_level(text, &why)) << why;
        EXPECT_EQ(schedule_init(&level_map.schedule, LEVEL_SCHEDULE_CAPACITY), 0);
        EXPECT_EQ(schedule_init(&global_schedule, GLOBAL_SCHEDULE_CAPACITY), 0);
        schedule_level_map = &level_map;
        std::vector<ObjID> ids(built_level_objects().begin(), built_level_objects().end());
        playerObj = ids.front();
        player_state.player_obj = (u16)playerObj;
        ids.erase(ids.begin());
        return ids;
    }
    // The destroyed-object queue, in order.
    static std::vector<ObjID> Destroyed() { return {destroyed_objs, destroyed_objs + destroyed_obj_count}; }
    // The cast is valid only for the id of a trigger object.
    static TriggerRecord* Trig(ObjID id) { return (TriggerRecord*)obj_class_record(id); }
    // Runs the level schedule up to game time t.
    static void RunUntil(u32 t)
    {
        // Moves the clock in steps of 16 and finishes on t itself: from 0 to 40 the schedule runs
        // at 0, 16, 32 and 40.
        for (u32 now = player_state.game_time; now <= t; now += 16)
        {
            player_state.game_time = now;
            run_schedule(&level_map.schedule, schedule_now());
        }
        player_state.game_time = t;
        run_schedule(&level_map.schedule, schedule_now());
    }
    void MovePlayer(i32 x, i32 y)
    {
        ObjLoc loc = objs[playerObj].loc;
        // Read before the position is overwritten, since the trigger check takes both the tile
        // left and the tile entered.
        const u8 ox = (u8)(loc.x >> 8), oy = (u8)(loc.y >> 8);
        // The high byte is the tile and the low byte the place within it, so 128 is the middle: x
        // 12 gives 3200. The height stays as it was.
        loc.x = (u16)(x * 256 + 128);
        loc.y = (u16)(y * 256 + 128);
        objs[playerObj].loc = loc;
        check_tile_triggers(ox, oy, (u8)x, (u8)y);
    }
};
