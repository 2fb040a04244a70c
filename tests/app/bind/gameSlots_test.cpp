// The start-up wiring (app/bindLayers.cpp): once every library is bound,
// every interface and callback of the host, the engine and the game has its
// provider, and binding again changes nothing.
#include "app/bindLayers.h"

#include <gtest/gtest.h>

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
#include "source/tarvo/mfd/emailMfd.h"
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
// The providers of the host's, the engine's and the game's seams: each
// interface's installed object and each callback, as words (0: none).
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

std::vector<Provider> Providers()
{
    return {
        {"vdClassicGame", Word(vd::Installed<vdClassicGame>())},
        {"vdPresentation", Word(vd::Installed<vdPresentation>())},
        {"vdClassicView", Word(vd::Installed<vdClassicView>())},
        {"vdMenuScreen", Word(vd::Installed<vdMenuScreen>())},
        {"vdGameShell", Word(vd::Installed<vdGameShell>())},
        {"MusicRestart", Word(vd::CurrentCallback(vd::SetMusicRestart))},
        {"BusyCursor", Word(vd::CurrentCallback(vd::SetBusyCursor))},
        {"TestReportTick", Word(vd::CurrentCallback(vd::SetTestReportTick))},
        // The engine's own interfaces and callbacks.
        {"zulVideoRestart", Word(zulInstalled<zulVideoRestart>())},
        {"zulVideoRHI", Word(zulInstalled<zulVideoRHI>())},
        {"zulInputRHI", Word(zulInstalled<zulInputRHI>())},
        {"zulPlatformServices", Word(zulInstalled<zulPlatformServices>())},
        {"zulCvarSession", Word(zulInstalled<zulCvarSession>())},
        {"zulEngineSteps", Word(zulInstalled<zulEngineSteps>())},
        {"zulNetLobby", Word(zulInstalled<zulNetLobby>())},
        {"MovieStop", Word(vd::CurrentCallback(zul::SetMovieStop))},
        {"AfterInputEvents", Word(vd::CurrentCallback(zul::SetAfterInputEvents))},
        {"RenderResize", Word(vd::CurrentCallback(zulPlatform::SetRenderResize))},
        {"ObjectLocations", Word(vd::CurrentCallback(vd::SetObjectLocations))},
        // The game's own interfaces and seams of one function.
        {"GameSystems", Word(tarvo::Installed<GameSystems>())},
        {"PlayerInterface", Word(tarvo::Installed<PlayerInterface>())},
        {"PlayerMfds", Word(tarvo::Installed<PlayerMfds>())},
        {"MfdReader", Word(tarvo::Installed<MfdReader>())},
        {"ClassicMenus", Word(tarvo::Installed<ClassicMenus>())},
        {"ClassicShell", Word(tarvo::Installed<ClassicShell>())},
        {"FreelookSync", Word(vd::CurrentCallback(set_freelook_sync))},
        {"PaletteBrightness", Word(vd::CurrentCallback(set_palette_brightness_callback))},
        {"GameCanvasesCreate", Word(vd::CurrentCallback(set_game_canvases_create))},
        {"ScreenEffectPictures", Word(vd::CurrentCallback(set_screen_effect_pictures_loader))},
        // The world objects' interfaces and seams of one function.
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

} // namespace

// Every interface and callback of the host, the engine and the game has the
// object or function its provider's bind installs.
TEST(BindLayers, EverySeamHasItsProvider)
{
    BindLayers();
    EXPECT_NE(vd::ResourceItems(), nullptr);
    for (const Provider& p : Providers())
        EXPECT_NE(p.installed, 0u) << p.name << ": no bind installs it";
}

TEST(BindLayers, BindingAgainLeavesTheProvidersAsTheyWere)
{
    BindLayers();
    const std::vector<Provider> providers = Providers();
    BindLayers();
    const std::vector<Provider> again = Providers();
    ASSERT_EQ(providers.size(), again.size());
    for (size_t i = 0; i < providers.size(); ++i)
        EXPECT_EQ(providers[i].installed, again[i].installed) << providers[i].name;
}
