// The start-up wiring (app/bindLayers.cpp): once every library is bound, no
// slot of the game's tables or of the engine's own is empty but those no
// part of the program fills, every interface and callback of the host has
// its provider, and binding again changes nothing.
#include "app/bindLayers.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "source/host/vdGameHooks.h"
#include "tests/support/hostTables.h"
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
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/common/platformHooks.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/engineHooks.h"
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
    {"vdGameShellHooks", &vd::GameShellHooks(), sizeof(vdGameShellHooks)},
    {"player_interface_hooks", &player_interface_hooks, sizeof(PlayerInterfaceHooks)},
    {"player_mfd_hooks", &player_mfd_hooks, sizeof(PlayerMfdHooks)},
    {"game_canvas_hooks", &game_canvas_hooks, sizeof(GameCanvasHooks)},
    {"game_system_hooks", &game_system_hooks, sizeof(GameSystemHooks)},
    {"shell_hooks", &shell_hooks, sizeof(ShellHooks)},
    {"menu_hooks", &menu_hooks, sizeof(MenuHooks)},
    {"trap_hooks", &trap_hooks, sizeof(TrapHooks)},
    // The engine's own tables, which its upper libraries fill.
    {"zulEngineHooks", &zul::EngineHooks(), sizeof(zulEngineHooks)},
    {"zulEngineMovieHooks", &zul::EngineMovieHooks(), sizeof(zulEngineMovieHooks)},
    {"zulEngineGameHooks", &zul::EngineGameHooks(), sizeof(zulEngineGameHooks)},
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

// The slots no part of the program fills (none today), e.g.
// ZUL_UNFILLED("game_canvas_hooks", GameCanvasHooks, game_canvases_create).
const std::vector<Unfilled> kUnfilled = {};

// The providers of the host and the world objects: each interface's
// installed object and each callback, as words (0: none).
struct Provider
{
    const char* name;
    uintptr_t installed;
};

template <class Pointer> uintptr_t Word(Pointer p)
{
    uintptr_t word = 0;
    std::memcpy(&word, &p, sizeof p);
    return word;
}

std::vector<Provider> HostProviders()
{
    return {
        {"vdClassicGame", Word(vd::Installed<vdClassicGame>())},
        {"vdPresentation", Word(vd::Installed<vdPresentation>())},
        {"vdClassicView", Word(vd::Installed<vdClassicView>())},
        {"vdMenuScreen", Word(vd::Installed<vdMenuScreen>())},
        {"MusicRestart", Word(vd::CurrentCallback(vd::SetMusicRestart))},
        {"BusyCursor", Word(vd::CurrentCallback(vd::SetBusyCursor))},
        {"TestReportTick", Word(vd::CurrentCallback(vd::SetTestReportTick))},
        {"TerrainQuery", Word(vd::CurrentCallback(phys_set_terrain_query))},
        {"ObjectCritters", Word(tarvo::Installed<ObjectCritters>())},
        {"ObjectPhysicsDriver", Word(tarvo::Installed<ObjectPhysicsDriver>())},
        {"ObjectGame", Word(tarvo::Installed<ObjectGame>())},
        {"ObjectShell", Word(tarvo::Installed<ObjectShell>())},
        {"ObjectInterface", Word(tarvo::Installed<ObjectInterface>())},
        {"ObjectRender", Word(tarvo::Installed<ObjectRender>())},
        {"CritterBlast", Word(vd::CurrentCallback(tarvo::SetCritterBlast))},
        {"MfdSlotFunction", Word(vd::CurrentCallback(tarvo::SetMfdSlotFunction))},
    };
}

bool IsUnfilled(const char* table, size_t offset)
{
    for (const Unfilled& u : kUnfilled)
        if (std::strcmp(u.table, table) == 0 && u.offset == offset)
            return true;
    return false;
}
} // namespace

// A table holds function pointers only (scripts/hookslots.py fails on any
// other member), so it is walked as words; a null one is a slot no bind
// filled.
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
    for (const Provider& p : HostProviders())
        EXPECT_NE(p.installed, 0u) << p.name << ": no bind installs it";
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
    const std::vector<Provider> providers = HostProviders();
    BindLayers();
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(std::memcmp(before[i].data(), kTables[i].data, kTables[i].size), 0) << kTables[i].name;
    const std::vector<Provider> again = HostProviders();
    for (size_t i = 0; i < providers.size(); ++i)
        EXPECT_EQ(providers[i].installed, again[i].installed) << providers[i].name;
}
