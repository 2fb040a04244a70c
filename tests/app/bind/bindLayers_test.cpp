// The program's start-up wiring (app/bindLayers.cpp): after BindLayers every
// setting and console command of the engine and every setting of the game's
// libraries is registered, from the binds alone (the libraries link as
// usual, nothing whole), the back ends built into this program have
// adapters, and binding again changes nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/bindLayers.h"
#include "tests/support/stateReset.h"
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
// Checked in one direction: a name listed here that is not registered fails the test, while a
// registered command missing from the list goes unnoticed. A new engine command therefore needs
// its own entry to be covered.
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
// Every setting of the game's libraries and of the program, by library.
const char* const kGameCvars[] = {
    // lib_ui, lib_snd
    "double_click", "stereo_reverse", "music_driver", "digi_interp",
    // lib_present
    "head_bob", "rigid_neck", "invert_freelook_y_axis", "all_fire_frames", "dos_shade_table",
    "persistent_freelook", "freelook_smoothing", "freelook_sensitivity", "sensitivity", "r_smoothvp",
    "ui_motion_cursors", "cutscene_type", "ui_scale_cursor_pos", "pickup_show", "scan_show", "vr_device",
    "pickup_width", "scan_width", "parallel_zoom_boxes", "vmail_freeze", "popup_cursors", "terseness",
    "detail", "gamma", "online_help", "r_view_radius_cyber", "r_view_radius_real", "r_antialiasing",
    "r_filter", "r_software", "stereo_view", "volumetric_voxels", "skip_last_pixels", "r_sprite_blend",
    "r_atlas_width", "r_atlas_height", "test_scenecapture", "test_scenecapturefile", "ui_xscale", "ui_yscale",
    // tarvo_sound, tarvo_objects, tarvo_gamesys
    "music_vol", "digi_vol", "audiolog_vol", "audiolog_setting", "dos_compatible_savegames",
    "load_all_critters",
    // lib_enhanced, lib_menu, the program's state report
    "language", "mission", "script_dir", "midi_device", "g_showintromovie", "test_report", "test_frametimes"};

// Those of the Windows build, whose "d3d11" back end has a factory.
const char* const kWindowsCvars[] = {"d3d11_adapter", "d3d11_compileShaders", "d3d11_noAltEnter",
                                     "win_allowmanualaffinitymask", "win_numanode"};
// Kept apart from the shared lists because the Windows names are checked in both directions:
// present when the "d3d11" back end has a factory, absent otherwise.
const char* const kWindowsCommands[] = {"buildDX11ShaderArchive", "dxgi_listadapters"};

// Walks the command list from its head and compares with strcmp, so the match is exact and case
// counts: "Quit" does not find "quit". The result reflects the registry at the moment of the call,
// so BindLayers has to run first.
bool HasCommand(const char* name)
{
    for (zulConsoleCommand* c = Cmd_First(); c; c = c->Next())
    {
        if (strcmp(c->GetName(), name) == 0)
            return true;
    }
    return false;
}

// Copies the names in list order and keeps duplicates. Comparing two such snapshots therefore
// shows a command registered twice or a changed order, not just a missing name, and the copies
// stay as they were when the registry changes later.
std::vector<std::string> CommandNames()
{
    std::vector<std::string> names;
    for (zulConsoleCommand* c = Cmd_First(); c; c = c->Next())
        names.push_back(c->GetName());
    return names;
}

// The same walk over the settings. A name held by two list entries appears twice here, which a
// lookup through Cvar_Find could not show.
std::vector<std::string> CvarNames()
{
    std::vector<std::string> names;
    for (zulCvar* c = Cvar_First(); c; c = c->Next())
        names.push_back(c->GetName());
    return names;
}

// The settings registered before any bind ran (taken by the shared entry
// before the first test, once the static objects exist).
std::vector<std::string> s_beforeBinds;
// Declared ahead because the initializer of s_taken needs the address before the body appears.
void TakeCvarsBeforeBinds();
// The variable exists only for its initializer, which hands over the function's address while
// static objects are being constructed. The names must not be read at this point, since settings
// that are static objects of other source files may not be constructed yet and would be missed.
// s_beforeBinds is defined above in the same file, so it exists by the time the function fills it.
[[maybe_unused]] const bool s_taken = zultest::AddBind(&TakeCvarsBeforeBinds);

// Decides from the back-end table instead of a preprocessor test. A "d3d11" entry may be present
// without a factory, and that counts as no, just like a missing entry; the pointer is tested first
// so that a missing entry is not dereferenced.
bool IsWindowsBuild()
{
    const zulRenderBackEnd* d3d11 = zulPlatform::FindRenderBackEnd("d3d11");
    return d3d11 && d3d11->factory;
}
void TakeCvarsBeforeBinds()
{
    // Has to run before the first BindLayers call: afterwards the registry holds the bound
    // settings too, and RegistersEveryGameSetting, which expects this list to be empty, would
    // fail.
    s_beforeBinds = CvarNames();
}
} // namespace

// Like the other tests here it calls BindLayers itself, so it can run alone or in any order. The
// registry outlives a test within one run, so this call may well be a repeated one; that it then
// changes nothing is what BindingAgainRegistersNothingMore checks.
TEST(BindLayers, RegistersEveryEngineSettingAndCommand)
{
    BindLayers();
    // EXPECT rather than ASSERT keeps the loop going after a failure, so one run names every
    // missing setting.
    for (const char* name : kEngineCvars)
        EXPECT_NE(Cvar_Find(name), nullptr) << name;
    for (const char* name : kEngineCommands)
        EXPECT_TRUE(HasCommand(name)) << name;
    // Compares two truth values instead of skipping the list elsewhere: with a "d3d11" factory
    // both sides must be true, without one both must be false, so a stray "d3d11_adapter" on
    // another platform fails as well.
    for (const char* name : kWindowsCvars)
        EXPECT_EQ(Cvar_Find(name) != nullptr, IsWindowsBuild()) << name;
    for (const char* name : kWindowsCommands)
        EXPECT_EQ(HasCommand(name), IsWindowsBuild()) << name;
}

// Checks three things: each game setting can be found, none was registered before the binds, and a
// name shared with the engine leads to the game's cvar. The second uses the early snapshot because
// the live registry is already filled by now. Its failure message calls front(), which GoogleTest
// evaluates only when the check fails, so an empty list is never asked for its first element.
TEST(BindLayers, RegistersEveryGameSetting)
{
    BindLayers();
    for (const char* name : kGameCvars)
        EXPECT_NE(Cvar_Find(name), nullptr) << name;
    // None joins the registry by being constructed: the binds name them all.
    EXPECT_TRUE(s_beforeBinds.empty()) << s_beforeBinds.front() << " registered before the binds";
    // The engine's post-process keeps a cvar of the game renderer's name for
    // itself; the options and "-setvar" must reach the game's one, the one
    // registered last.
    zulCvar* antialiasing = Cvar_Find("r_antialiasing");
    // ASSERT ends the test here on null, since the next lines dereference the pointer.
    ASSERT_NE(antialiasing, nullptr);
    // "r_antialiasing" stands in both kEngineCvars and kGameCvars, so finding the name does not
    // tell which cvar answered. The range does: the expected one has a range with maximum 4.
    // Changing that range in the game means changing it here, and the exact comparison works
    // because 4 is exact in a float.
    EXPECT_TRUE(antialiasing->HasRange());
    EXPECT_EQ(antialiasing->GetMax(), 4.f);
}

TEST(BindLayers, GivesEveryBackEndBuiltHereAnAdapter)
{
    BindLayers();
    const zulRenderBackEnd* opengl = zulPlatform::FindRenderBackEnd("opengl");
    const zulRenderBackEnd* vulkan = zulPlatform::FindRenderBackEnd("vulkan");
    // Both pointers are dereferenced below, so a missing table entry has to stop the test.
    ASSERT_TRUE(opengl && vulkan);
    EXPECT_TRUE(opengl->factory);
    EXPECT_TRUE(vulkan->factory);
    // Holds for each entry in the table, whatever the platform: a back end with a factory must
    // have an adapter under its name, and one listed without a factory must have none.
    for (const zulRenderBackEnd& b : zulPlatform::RenderBackEnds())
        EXPECT_EQ(zulRHI::HasAdapter(b.name), b.factory != nullptr) << b.name;
}

// Takes the state after a first bind as the reference, so the result does not depend on whether an
// earlier test has already bound the layers.
TEST(BindLayers, BindingAgainRegistersNothingMore)
{
    BindLayers();
    const std::vector<std::string> cvars = CvarNames();
    const std::vector<std::string> commands = CommandNames();
    // Adapters are compared by number only, so a replaced adapter would pass, while an added one,
    // say 3 after 2, fails.
    const int adapters = (int)zulRHI::Adapters().Count();
    BindLayers();
    // Whole vectors are compared, so names, order and repeats must all match the first snapshot.
    EXPECT_EQ(CvarNames(), cvars);
    EXPECT_EQ(CommandNames(), commands);
    EXPECT_EQ((int)zulRHI::Adapters().Count(), adapters);
}
