// The program's start-up wiring (app/bindLayers.cpp): after BindLayers every
// setting and console command of the engine is registered, from the binds
// alone (the libraries link as usual, nothing whole), the back ends built
// into this program have adapters, and binding again changes nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/bindLayers.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/platform/renderBackEnds.h"
#include "zulEngine/source/rhi/rhiAdapter.h"

namespace
{
// Every setting and command the engine declares on every target.
const char* const kEngineCvars[] = {"cl_connectvoice",
                                    "cl_engineFPS",
                                    "cl_engineHZ",
                                    "cl_engineNoSleep",
                                    "cl_interpolation",
                                    "cl_maxlatetics",
                                    "cl_maxresendqueue",
                                    "cl_saveScreenshotsAsJPEG",
                                    "cl_testFrameDelay",
                                    "con_alwaysShowConsole",
                                    "con_lockout",
                                    "con_showfps",
                                    "dem_compress",
                                    "dem_record",
                                    "developer",
                                    "g_dumpscripts",
                                    "g_language",
                                    "g_vibration",
                                    "g_vibrationVolume",
                                    "gl_forcePipelineSync",
                                    "gl_useBindlessTextures",
                                    "gl_useUniformBuffers",
                                    "in_joystick_laxisdeadzone",
                                    "in_joystick_lookaxis",
                                    "in_joystick_lookinvert",
                                    "in_joystick_raxisdeadzone",
                                    "in_joystick_strafeaxis",
                                    "in_joystick_strafeinvert",
                                    "in_joystick_xaxis",
                                    "in_joystick_xinvert",
                                    "in_joystick_yaxis",
                                    "in_joystick_yinvert",
                                    "in_nojoy",
                                    "in_profilejoybuttons",
                                    "in_skipplayerone",
                                    "jobs_concurrentThreads",
                                    "jobs_enable",
                                    "net_handshakekey",
                                    "playername",
                                    "r_ambientOcclusion",
                                    "r_antialiasing",
                                    "r_fov",
                                    "r_gameThreadRenderCommands",
                                    "r_maxocclusionunit",
                                    "r_motionBlur",
                                    "r_motionBlurShutterSpeed",
                                    "r_motionBlurVisualize",
                                    "r_resolutionscale",
                                    "r_resolutionscale_aggressive",
                                    "r_resolutionscale_fixedscale",
                                    "r_resolutionscale_gooddrawtime",
                                    "r_resolutionscale_increasespeed",
                                    "r_resolutionscale_lowerspeed",
                                    "r_resolutionscale_numframesbeforelowering",
                                    "r_resolutionscale_numframesbeforeraising",
                                    "r_resolutionscale_targetdrawtime",
                                    "r_rhimaxanisotropic",
                                    "r_rhirenderfamily",
                                    "r_visualizeAO",
                                    "script_timelimit",
                                    "snd_hardwarereverb",
                                    "snd_lowpasscutofffreq",
                                    "snd_lowpassfilter",
                                    "snd_lowpassgain",
                                    "snd_musicvolume",
                                    "snd_voicelanguage",
                                    "snd_volume",
                                    "sys_zpfram",
                                    "v_borderless",
                                    "v_displaymonitor",
                                    "v_displayrestart",
                                    "v_height",
                                    "v_refresh",
                                    "v_vsync",
                                    "v_width",
                                    "v_windowed",
                                    "vk_compileShaders",
                                    "vk_enableDebugging",
                                    "vk_waitOnCommandDuringPresentation",
                                    "zf_basepath"};
const char* const kEngineCommands[] = {"bind",
                                       "bugit",
                                       "buildVKShaderArchive",
                                       "call",
                                       "callfile",
                                       "clear",
                                       "connectip",
                                       "dumpvkmemory",
                                       "exec",
                                       "help",
                                       "listbinds",
                                       "listcmds",
                                       "listjoysticks",
                                       "listopenglextensions",
                                       "listresolutions",
                                       "listvars",
                                       "netshutdown",
                                       "quit",
                                       "reloadshaders",
                                       "restart",
                                       "restartrhi",
                                       "screenshot",
                                       "seta",
                                       "spawnipserver",
                                       "stat",
                                       "testerror",
                                       "unbind",
                                       "writeuserconfig"};
// Those of the Windows build, whose "d3d11" back end has a factory.
const char* const kWindowsCvars[] = {"d3d11_adapter", "d3d11_compileShaders", "d3d11_noAltEnter",
                                     "win_allowmanualaffinitymask", "win_numanode"};
const char* const kWindowsCommands[] = {"buildDX11ShaderArchive", "dxgi_listadapters"};

bool HasCommand(const char* name)
{
    for (zulConsoleCommand* c = Cmd_First(); c; c = c->Next())
    {
        if (strcmp(c->GetName(), name) == 0)
            return true;
    }
    return false;
}

std::vector<std::string> CommandNames()
{
    std::vector<std::string> names;
    for (zulConsoleCommand* c = Cmd_First(); c; c = c->Next())
        names.push_back(c->GetName());
    return names;
}

std::vector<std::string> CvarNames()
{
    std::vector<std::string> names;
    for (zulCvar* c = Cvar_First(); c; c = c->Next())
        names.push_back(c->GetName());
    return names;
}

bool IsWindowsBuild()
{
    const zulRenderBackEnd* d3d11 = zulPlatform::FindRenderBackEnd("d3d11");
    return d3d11 && d3d11->factory;
}
} // namespace

TEST(BindLayers, RegistersEveryEngineSettingAndCommand)
{
    BindLayers();
    for (const char* name : kEngineCvars)
        EXPECT_NE(Cvar_Find(name), nullptr) << name;
    for (const char* name : kEngineCommands)
        EXPECT_TRUE(HasCommand(name)) << name;
    for (const char* name : kWindowsCvars)
        EXPECT_EQ(Cvar_Find(name) != nullptr, IsWindowsBuild()) << name;
    for (const char* name : kWindowsCommands)
        EXPECT_EQ(HasCommand(name), IsWindowsBuild()) << name;
}

TEST(BindLayers, GivesEveryBackEndBuiltHereAnAdapter)
{
    BindLayers();
    const zulRenderBackEnd* opengl = zulPlatform::FindRenderBackEnd("opengl");
    const zulRenderBackEnd* vulkan = zulPlatform::FindRenderBackEnd("vulkan");
    ASSERT_TRUE(opengl && vulkan);
    EXPECT_TRUE(opengl->factory);
    EXPECT_TRUE(vulkan->factory);
    for (const zulRenderBackEnd& b : zulPlatform::RenderBackEnds())
        EXPECT_EQ(zulRHI::HasAdapter(b.name), b.factory != nullptr) << b.name;
}

TEST(BindLayers, BindingAgainRegistersNothingMore)
{
    BindLayers();
    const std::vector<std::string> cvars = CvarNames();
    const std::vector<std::string> commands = CommandNames();
    const int adapters = (int)zulRHI::Adapters().Count();
    BindLayers();
    EXPECT_EQ(CvarNames(), cvars);
    EXPECT_EQ(CommandNames(), commands);
    EXPECT_EQ((int)zulRHI::Adapters().Count(), adapters);
}
