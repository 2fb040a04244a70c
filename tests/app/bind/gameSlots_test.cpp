// The start-up wiring (app/bindLayers.cpp): once every library is bound, no
// slot of the game's tables or of the engine's own is empty but those no
// part of the program fills, and binding again changes nothing.
#include "app/bindLayers.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "source/host/vdGameHooks.h"
#include "source/host/vdResourceItems.h"
#include "source/tarvo/physics/physTerrain.h"
#include "source/tarvo/core/gameSystemHooks.h"
#include "source/tarvo/core/shellHooks.h"
#include "source/tarvo/core/menuHooks.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/core/trapHooks.h"
#include "source/tarvo/objects/critterHooks.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "tests/support/recordingApp.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/common/platformHooks.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/engineHooks.h"
#include "zulEngine/source/core/hookSlots.h"
#include "zulEngine/source/network/netLobby.h"
#include "zulEngine/source/platform/input.h"
#include "zulEngine/source/platform/video.h"

namespace
{
// A table of function pointers, seen as its words.
struct Table
{
    const char* name;
    const void* data;
    size_t size;
};

const Table kTables[] = {
    {"vdGameHooks", &vd::GameHooks(), sizeof(vdGameHooks)},
    {"player_interface_hooks", &player_interface_hooks, sizeof(PlayerInterfaceHooks)},
    {"world_object_hooks", &world_object_hooks, sizeof(WorldObjectHooks)},
    {"object_store_hooks", &object_store_hooks, sizeof(ObjectStoreHooks)},
    {"critter_hooks", &critter_hooks, sizeof(CritterHooks)},
    {"game_system_hooks", &game_system_hooks, sizeof(GameSystemHooks)},
    {"shell_hooks", &shell_hooks, sizeof(ShellHooks)},
    {"menu_hooks", &menu_hooks, sizeof(MenuHooks)},
    {"trap_hooks", &trap_hooks, sizeof(TrapHooks)},
    {"phys_terrain_hooks", &phys_terrain_hooks, sizeof(PhysTerrainHooks)},
    // The engine's own tables, which its upper libraries fill.
    {"zulEngineHooks", &zul::EngineHooks(), sizeof(zulEngineHooks)},
    {"zulPlatformHooks", &zulPlatform::Hooks(), sizeof(zulPlatformHooks)},
    {"RestartHookSet", &zulPlatform::RestartHooks(), sizeof(zulPlatform::RestartHookSet)},
    {"InputRHIHooks", &zulPlatform::RHIHooks(), sizeof(zulPlatform::InputRHIHooks)},
    {"VideoRHIHooks", &zulPlatform::VideoHooks(), sizeof(zulPlatform::VideoRHIHooks)},
    {"zulCvarSessionHooks", &Cvar_SessionHooks(), sizeof(zulCvarSessionHooks)},
    {"zulNetLobbyHooks", &zul::NetLobbyHooks(), sizeof(zulNetLobbyHooks)},
};

struct Unfilled
{
    const char* table;
    const char* slot;
    size_t offset;
};
#define ZUL_UNFILLED(table, Type, member)                                                                    \
    Unfilled                                                                                                 \
    {                                                                                                        \
        table, #member, offsetof(Type, member)                                                               \
    }

// The slots no part of the program fills (none today): the start-up report
// names them, e.g. ZUL_UNFILLED("object_store_hooks", ObjectStoreHooks, object_collision).
const std::vector<Unfilled> kUnfilled = {};

// The engine's slots whose own default serves when no library fills them
// (the job system, the null audio and music drivers, the primary social
// manager): left empty on purpose, and not reported.
const std::vector<Unfilled> kDefaulted = {
    ZUL_UNFILLED("zulEngineHooks", zulEngineHooks, jobsInit),
    ZUL_UNFILLED("zulEngineHooks", zulEngineHooks, audioInit),
    ZUL_UNFILLED("zulEngineHooks", zulEngineHooks, jobsShutdown),
    ZUL_UNFILLED("zulEngineHooks", zulEngineHooks, audioShutdown),
    ZUL_UNFILLED("zulEngineHooks", zulEngineHooks, socialShutdown),
    ZUL_UNFILLED("zulEngineHooks", zulEngineHooks, socialUpdate),
    ZUL_UNFILLED("zulEngineHooks", zulEngineHooks, musicGetVolume),
    ZUL_UNFILLED("zulEngineHooks", zulEngineHooks, musicSetVolume),
};

bool IsUnfilled(const char* table, size_t offset)
{
    for (const std::vector<Unfilled>* list : {&kUnfilled, &kDefaulted})
        for (const Unfilled& u : *list)
            if (std::strcmp(u.table, table) == 0 && u.offset == offset)
                return true;
    return false;
}

// "Hook slot <table>.<slot> is not installed..." of the game's tables, as
// "<table>.<slot>".
std::set<std::string> ReportedGameSlots(const std::vector<std::string>& warnings)
{
    std::set<std::string> named;
    const std::string head = "Hook slot ";
    for (const std::string& w : warnings)
    {
        if (w.compare(0, head.size(), head) != 0)
            continue;
        const std::string slot = w.substr(head.size(), w.find(' ', head.size()) - head.size());
        for (const Table& t : kTables)
            if (slot.compare(0, std::strlen(t.name) + 1, std::string(t.name) + ".") == 0)
                named.insert(slot);
    }
    return named;
}
} // namespace

// Every word of every table is a function pointer (each table's slot list
// checks its size); a null one is a slot no bind filled.
TEST(BindLayers, EverySlotOfTheGamesTablesIsFilled)
{
    BindLayers();
    for (const Table& t : kTables)
    {
        ASSERT_EQ(t.size % sizeof(void*), 0u) << t.name;
        const auto* words = static_cast<const unsigned char*>(t.data);
        for (size_t at = 0; at < t.size; at += sizeof(void*))
        {
            void* word;
            std::memcpy(&word, words + at, sizeof word);
            if (!IsUnfilled(t.name, at))
                EXPECT_NE(word, nullptr) << t.name << ": the slot at byte " << at << " is empty";
        }
    }
    EXPECT_NE(vd::ResourceItems(), nullptr);
    EXPECT_NE(zul::EngineHooks().afterInputEvents, nullptr);
}

// The start-up report names the empty slots by name: of the game's tables,
// exactly the ones no part fills.
TEST(BindLayers, TheReportNamesOnlyTheSlotsNoPartFills)
{
    BindLayers();
    zultest::ScopedRecordingApp capture;
    zul::ReportMissingHookSlots(true);
    std::set<std::string> expected;
    for (const Unfilled& u : kUnfilled)
        expected.insert(std::string(u.table) + "." + u.slot);
    EXPECT_EQ(ReportedGameSlots(capture.app.warningList), expected);
}

TEST(BindLayers, BindingAgainLeavesTheGamesTablesAsTheyWere)
{
    BindLayers();
    std::vector<std::vector<unsigned char>> before;
    for (const Table& t : kTables)
    {
        const auto* bytes = static_cast<const unsigned char*>(t.data);
        before.emplace_back(bytes, bytes + t.size);
    }
    zultest::ScopedRecordingApp capture;
    const int missing = zul::ReportMissingHookSlots(true);
    BindLayers();
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(std::memcmp(before[i].data(), kTables[i].data, kTables[i].size), 0) << kTables[i].name;
    // The needed slots are declared once: the report does not grow.
    EXPECT_EQ(zul::ReportMissingHookSlots(true), missing);
}
