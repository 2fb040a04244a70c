// The demo package made at build time, played through the shell: languages,
// the base mission and the example mod fill the resource table, and the
// mod's patch wins over the game's strings once the mod is enabled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <vector>
#include <sstream>
#include <string>
#include <utility>

#include "source/enhanced/vdGameLoop.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/enhanced/vdGameLoopPackages.h"
#include "source/enhanced/vdMission.h"
#include "source/enhanced/vdResTable.h"
#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "source/tarvo/gamesys/cutscene/cutscene.h"
#include "source/libraries/tw/datapath.h"
#include "source/present/vdVoxManager.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/core/gameSystemHooks.h"
#include "source/tarvo/objects/objectArt.h"
#include "source/tarvo/objects/objectNames.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/critterHooks.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "tests/source/enhanced/shellTestEnv.h"
#include "tests/support/sourceText.h"
#include "tools/levelwriter/levelWriter.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/framework/actions.h"
#include "zulEngine/source/core/zpf.h"
#include "zulEngine/source/script/scriptSystem.h"
#include "tests/support/tableSaver.h"
#include "tests/support/tarvoTables.h"

#ifdef VD_DEMO_PACKAGE
class DemoPackage : public shelltest::ShellTest
{
protected:
    void StartDemo()
    {
        std::ifstream in(VD_DEMO_PACKAGE, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        ASSERT_FALSE(bytes.str().empty()) << VD_DEMO_PACKAGE;
        base.Write("vantor.zpf", bytes.str());
        ASSERT_TRUE(zul::cPakFile->LoadZipFile("vantor.zpf", ZPF_KIND_MAIN, true));
        zul::cScriptManager->Init();
        datapath_add_list(datapath_find("base_res"), 0, "res/enhanced");
        vd_classic_shell_init();
    }
    std::string String(u16 id, u16 index) { return (const char*)ResGetRefPtr(RES_REF(id, index)); }
    // The object properties from the mission's folder of the package.
    void LoadProperties()
    {
        static struct PackageFiles : ObjectShellNone
        {
            i32 ReadDataFile(const char* item, u8* buffer, i32 capacity) override
            {
                void* data = nullptr;
                const i64 size = zul::cPakFile->ReadFile(
                    (std::string("missions/archive/res/") + item).c_str(), &data, zulTag_Static);
                if (size < 0)
                    return -1;
                if (buffer)
                    std::memcpy(buffer, data, (size_t)std::min<i64>(size, capacity));
                zulTaggedMemory::Free(data, __FILE__, __LINE__);
                return (i32)size;
            }
        } files;
        tarvo::Install(&files);
        load_object_properties();
    }
};

TEST_F(DemoPackage, LanguageMissionAndModFillTheResourceTable)
{
    StartDemo();
    EXPECT_EQ(vd::ResTable().GetPackageCount(), 1);
    EXPECT_STREQ(vd::Mission().GetPackageTitle(0), "Vantor Deep");
    ASSERT_EQ(vd::Mod().GetPackageCount(), 1);
    EXPECT_FALSE(vd::Mod().IsEnabled(0));

    vd::Mission().LoadMission();
    EXPECT_STREQ(vd::ResTable().GetBaseFile("strings"), "strings.res");
    EXPECT_STREQ(vd::ResTable().GetBaseFile("obj3d"), "obj3d.res");
    EXPECT_EQ(vd::ResTable().GetCutsceneTag(), (u32)('E' | 'N' << 8 | 'G' << 16 | 'L' << 24));
    EXPECT_GE(vd::Mission().Slot("obj3d"), 0);
    int slot = vd::ResTable().Open("strings", true);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(String(0x868, 0), "Welcome aboard.");
    // Text 2177 is one resource for two readers: the end text, which stops
    // at "^E" before item 7, and the ware titles from item 7 on.
    EXPECT_FALSE(capture.app.Warned("RESOURCE ID COLLISION"));
    int end = -1;
    for (int item = 0; item < 7 && end < 0; item++)
        if (String(2177, (u16)item) == "^E")
            end = item;
    EXPECT_GE(end, 0) << "the end text runs into the ware titles";
    EXPECT_EQ(String(2177, 7 + 5 * 9), "Lantern");
    ResCloseResFile(slot, true);

    vd::Mod().ToggleEnabled(0);
    vd::Mod().SaveList();
    vd::Mission().LoadMission();
    slot = vd::ResTable().Open("strings", true);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(String(0x868, 0), "Welcome aboard, and mind the lights.");
    ResCloseResFile(slot, true);
    EXPECT_TRUE(user.Exists("mods.cfg"));
    EXPECT_TRUE(user.Exists("savegame/archive"));
}

// Every resource the death and the intro cutscenes reach in each of their
// forms (the movies, the scenes with their checks, palettes and subtitles),
// by the cutscene table the game plays them from; and the credits' texts.
TEST_F(DemoPackage, CutsceneDataOfTheDeathTheIntroAndTheCredits)
{
    StartDemo();
    vd::Mission().LoadMission();
    const int strings = vd::ResTable().Open("strings", true);
    const int fonts = vd::ResTable().Open("gamefont", true);
    const int palettes = vd::ResTable().Open("cutspal", true);
    ASSERT_GE(strings, 0);
    ASSERT_GE(fonts, 0);
    ASSERT_GE(palettes, 0);
    for (int number : {0, 1})
    {
        SCOPED_TRACE(number == 0 ? "the death" : "the intro");
        const CutsceneInfo* info = cutscene_info(number);
        ASSERT_NE(info, nullptr);
        for (const char* item : {info->hires_item, info->lowres_item})
        {
            const int movie = vd::ResTable().Open(item, false);
            ASSERT_GE(movie, 0) << item;
            EXPECT_TRUE(ResExists((ResId)info->movie_resource)) << item;
            ResCloseResFile(movie, true);
        }
        const int scenes = vd::ResTable().Open(info->scene_item, true);
        ASSERT_GE(scenes, 0) << info->scene_item;
        int palette = info->palette_base;
        EXPECT_TRUE(ResExists((ResId)palette)) << "palette " << palette;
        for (int i = 0; i < info->scene_count; i++)
        {
            EXPECT_TRUE(ResExists((ResId)(info->first_scene + i))) << "scene " << i;
            if (info->palette_change[i])
                EXPECT_TRUE(ResExists((ResId)++palette)) << "palette " << palette << " of scene " << i;
        }
        for (int i = 0; i < info->hold[0]; i++)
            EXPECT_TRUE(ResExists((ResId)(info->check_base + i))) << "check " << info->check_base + i;
        EXPECT_EQ(String(info->subtitles, 0), "^S5");
        ResCloseResFile(scenes, true);
    }
    EXPECT_EQ(String(2172, 0).substr(0, 1), "^");
    for (int id : {2177, 611, 613})
        EXPECT_TRUE(ResExists((ResId)id)) << id;
    for (int slot : {fonts, strings, palettes})
        ResCloseResFile(slot, true);
}

// The texture properties of the demo: texture 14 is sky, texture 10 steps
// through animation group 1 (records of 11 bytes after the version).
TEST_F(DemoPackage, TheTexturePropertiesGiveASkyAndAnAnimatedTexture)
{
    StartDemo();
    void* data = nullptr;
    const i64 size = zul::cPakFile->ReadFile("missions/archive/res/textprop", &data, zulTag_Static);
    ASSERT_GE(size, 4 + 11 * 15);
    const u8* b = (const u8*)data;
    EXPECT_EQ(b[4 + 11 * 14 + 8], 1) << "texture 14 is drawn flat as sky";
    EXPECT_EQ(b[4 + 11 * 10 + 9], 1) << "texture 10 animates in group 1";
    EXPECT_EQ(b[4 + 11 * 11 + 9], 0);
    zulTaggedMemory::Free(data, __FILE__, __LINE__);
}

// Colours the MFD games draw alone on the screens' black (colour 1) stand
// out from it: the paddles (61), the duel's ball and result lines (214),
// star combat's briefings (215) and the menu's texts (55, 92).
namespace
{
// The demo's game palette (resource 700 of "gamepal.res"), open while the
// object lives.
struct DemoPalette
{
    int slot = ResOpenResFile("gamepal.res", RES_OPEN_READ, true, false);
    const u8* rgb = slot >= 0 ? (const u8*)ResGetPtr(700) : nullptr;
    ~DemoPalette()
    {
        if (slot >= 0)
            ResCloseResFile(slot, true);
    }
    int Luma(int c) const { return (rgb[3 * c] * 30 + rgb[3 * c + 1] * 59 + rgb[3 * c + 2] * 11) / 100; }
};
} // namespace

TEST_F(DemoPackage, TheMfdGamesColoursAreBrightOnTheScreensBlack)
{
    StartDemo();
    const DemoPalette pal;
    ASSERT_NE(pal.rgb, nullptr);
    for (int c : {61, 214, 215, 55, 92})
        EXPECT_GE(pal.Luma(c) - pal.Luma(1), 100) << "colour " << c;
}

// Colour 75 is the MFDs' text on their black: the item pages' names and
// descriptions, the ammunition overview's heads over its lines (90, 94 and
// the chosen 76), the weapon panel's words. It reads as well as those
// lines do.
TEST_F(DemoPackage, TheMfdTextColourReadsOnTheScreensBlack)
{
    StartDemo();
    const DemoPalette pal;
    ASSERT_NE(pal.rgb, nullptr);
    EXPECT_GE(pal.Luma(75) - pal.Luma(1), 100);
    EXPECT_GE(pal.Luma(75), pal.Luma(90));
}

// Colour 76 marks the chosen one among lines in colour 90 (the selected
// inventory line, the current weapon of the ammunition overview): on the
// screens' black it must stand out more than the plain lines, and in a
// hue of its own.
TEST_F(DemoPackage, TheChosenLineOutshinesThePlainOnes)
{
    StartDemo();
    const DemoPalette pal;
    ASSERT_NE(pal.rgb, nullptr);
    EXPECT_GE(pal.Luma(76) - pal.Luma(1), 100);
    EXPECT_GT(pal.Luma(76), pal.Luma(90) + 20);
    int apart = 0;
    for (int k = 0; k < 3; k++)
        apart += std::abs(pal.rgb[3 * 76 + k] - pal.rgb[3 * 90 + k]);
    EXPECT_GE(apart, 150) << "76 and 90 differ in hue, not only in brightness";
}

// The MFD games draw their background (resource 601 item 2) under the menu
// and every game: a picture of the whole MFD. An empty item there would
// draw the next item's picture (the items share its offset).
TEST_F(DemoPackage, TheMfdGamesBackgroundFillsTheMfd)
{
    StartDemo();
    vd::Mission().LoadMission();
    const int slot = vd::ResTable().Open("gamescr", true);
    ASSERT_GE(slot, 0);
    ResBitmapItem item;
    const u8* p = (const u8*)ResFindRefPtr(RES_REF(0x259, 2));
    ASSERT_NE(p, nullptr);
    std::memcpy(&item, p, sizeof item);
    EXPECT_EQ(item.bm.w, 74);
    EXPECT_EQ(item.bm.h, 58);
    ResCloseResFile(slot, true);
}

// The pointers act where a player sees their tips: the rim is the screens'
// black (colour 1), unseen on the HUD's panels and the menus' dark blue, so
// the hot spot lies on the first pixel of the fill, the top of the arrow's
// white. On the rim's tip a click acted a few pixels above and left of the
// tip seen (on a list line's letters, on the line above them; on a menu
// word's top rows, nothing).
static void ExpectHotSpotAtTheTipOfTheFill(u32 ref)
{
    SCOPED_TRACE(ref);
    const u8* p = (const u8*)ResFindRefPtr(ref);
    ASSERT_NE(p, nullptr);
    ResBitmapItem item;
    std::memcpy(&item, p, sizeof item);
    ASSERT_EQ(item.bm.type, GFX_BMT_FLAT8);
    const int hx = (i16)item.extra[0], hy = (i16)item.extra[1];
    ASSERT_TRUE(hx >= 0 && hy >= 0 && hx < item.bm.w && hy < item.bm.h) << hx << " " << hy;
    auto at = [&](int x, int y) { return item.bm.bits[y * item.bm.row + x]; };
    const u8 fill = at(hx, hy);
    EXPECT_NE(fill, 0) << "see-through";
    EXPECT_NE(fill, 1) << "the rim";
    for (int y = 0; y <= hy; ++y)
        for (int x = 0; x < item.bm.w; ++x)
            if (y < hy || x != hx)
                EXPECT_NE(at(x, y), fill) << "fill above or beside the hot spot at " << x << " " << y;
}

TEST_F(DemoPackage, ThePointersActAtTheTipOfTheirFill)
{
    StartDemo();
    vd::Mission().LoadMission();
    const int slot = vd::ResTable().Open("gamescr", true);
    ASSERT_GE(slot, 0);
    ExpectHotSpotAtTheTipOfTheFill(RES_REF(1362, 9));
    ResCloseResFile(slot, true);
    const int menus = ResOpenResFile("new_intro.res", RES_OPEN_READ, true, false);
    ASSERT_GE(menus, 0);
    ExpectHotSpotAtTheTipOfTheFill(RES_REF(620, 8));
    ResCloseResFile(menus, true);
}

// The enhanced layout binds no turn keys: the mouse turns, once the middle
// button has switched mouse look on; the classic layout turns with the
// arrow keys.
TEST_F(DemoPackage, EachKeyboardLayoutLeavesThePlayerAWayToTurn)
{
    StartDemo();
    auto keys = [](const char* command)
    {
        zulStrArray list;
        zulActions::GetKeysForCommand(list, command, false);
        std::string names;
        for (const zulStr& k : list)
            names += std::string(k.CStr()) + ",";
        return names;
    };
    zulActions::UnbindAll();
    ASSERT_TRUE(capture.app.ExecConfigFile("enhanced.cfg", 0));
    EXPECT_EQ(keys("toggle_freelook"), "mouse_middle,");
    EXPECT_EQ(keys("rotateleft"), "");
    zulActions::UnbindAll();
    ASSERT_TRUE(capture.app.ExecConfigFile("classic.cfg", 0));
    EXPECT_EQ(keys("rotateleft"), "left,");
    EXPECT_EQ(keys("rotateright"), "right,");
    EXPECT_EQ(keys("toggle_freelook"), "");
    zulActions::UnbindAll();
}
// The package's configuration files are console command text, which knows
// no comments: none holds a line the console would take for a command "//".
// The first mission load (with its language change) finds every hook
// function the scripts are asked for.
TEST_F(DemoPackage, ConfigurationsHoldNoNotesAndTheScriptsEveryHook)
{
    StartDemo();
    for (const char* name :
         {"enhanced.cfg", "classic.cfg", "bindings.cfg", "gpu_high.cfg", "gpu_low.cfg", "gpu_safemode.cfg"})
    {
        SCOPED_TRACE(name);
        zulActions::UnbindAll();
        capture.app.Clear();
        ASSERT_TRUE(capture.app.ExecConfigFile(name, 0));
        EXPECT_EQ(capture.app.warnings.find("Unknown command: /"), std::string::npos) << capture.app.warnings;
    }
    zulActions::UnbindAll();
    capture.app.Clear();
    vd::Mission().LoadMission();
    EXPECT_EQ(capture.app.warnings.find("No function declared"), std::string::npos) << capture.app.warnings;
}

// Both shipped layouts give a key to every command of the options page's
// binding groups that a player needs; Escape opens the in-game menu (from
// the automap too) and Tab the automap, whose own keys the game adds.
TEST_F(DemoPackage, EachKeyboardLayoutBindsWhatAPlayerNeeds)
{
    StartDemo();
    static const char* const kNeeded[] = {
        // Walking, postures, leaning, the eye and the drugs.
        "forward", "back", "slideleft", "slideright", "jump", "stand", "crouch", "prone", "leanup",
        "leanleft", "leanright", "eyeup", "eyedown", "leveleye", "speed", "toggle_speed", "use_drug",
        "select_drug",
        // Flying in cyberspace.
        "thrust", "climb", "dive", "bankleft", "bankright", "rollleft", "rollright", "use_misc_soft",
        "select_misc_soft",
        // Weapons.
        "fire", "reload_weapon 0", "reload_weapon 1", "arm_grenade", "select_grenade", "cycle_weapons 1",
        "cycle_weapons -1",
        // The interface and the views.
        "click1", "click2", "+quickpickup", "map_view", "normal_view", "full_view", "clear_fullscreen",
        "toggle_olh", "toggle_view", "hud_color", "audiolog_cancel",
        // Wares, inventory, MFDs, keypads.
        "side_icon 0", "side_icon 9", "lantern_change_setting", "shield_change_setting", "invent_page 0",
        "invent_page 1", "mfd_button 0", "mfd_button 9", "keypad 0", "keypad 9",
        // Menus, saving, loading, pause, music, gamma, quitting.
        "toggle_options", "save_game", "load_game", "pause", "toggle_music", "change_gamma -1",
        "change_gamma 1", "quit",
        // The automap's own keys.
        "amap_quit", "amap_zoomin", "amap_zoomout", "amap_recenter"};
    auto keys = [](const char* command)
    {
        zulStrArray list;
        zulActions::GetKeysForCommand(list, command, false);
        std::string names;
        for (const zulStr& k : list)
            names += std::string(k.CStr()) + ",";
        return names;
    };
    for (const char* layout : {"enhanced.cfg", "classic.cfg"})
    {
        SCOPED_TRACE(layout);
        zulActions::UnbindAll();
        capture.app.warnings.clear();
        ASSERT_TRUE(capture.app.ExecConfigFile(layout, 0));
        vd_bind_automap_defaults();
        for (const char* command : kNeeded)
            EXPECT_NE(keys(command), "") << command;
        EXPECT_EQ(keys("toggle_options"), "escape,");
        EXPECT_EQ(keys("map_view"), "tab,");
        // A map key that also left the map would close it at once: the
        // automap reads its quit key while it is held.
        EXPECT_EQ(keys("amap_quit"), "q,");
        EXPECT_EQ(capture.app.warnings.find("isn't a valid key"), std::string::npos) << capture.app.warnings;
        EXPECT_EQ(capture.app.warnings.find("already binded"), std::string::npos) << capture.app.warnings;
    }
    zulActions::UnbindAll();
}

// The intro movie's chunks come in time order (the player reads them in
// file order), so each subtitle is shown while its frames play.
TEST_F(DemoPackage, TheIntroMovieChunksRunInTimeOrder)
{
    StartDemo();
    vd::Mission().LoadMission();
    const int movie = vd::ResTable().Open("lowres_intro", true);
    ASSERT_GE(movie, 0);
    const u8* m = (const u8*)ResGetPtr(3030);
    ASSERT_NE(m, nullptr);
    auto u32at = [m](size_t at)
    { return (u32)m[at] | (u32)m[at + 1] << 8 | (u32)m[at + 2] << 16 | (u32)m[at + 3] << 24; };
    const u32 entries = u32at(8) / 8;
    u32 last = 0, texts = 0, framesBeforeLastText = 0, frames = 0;
    for (u32 i = 0; i < entries; i++)
    {
        const u32 info = u32at(1024 + 8 * i), time = info & 0xFFFFFF, type = info >> 24 & 7;
        EXPECT_GE(time, last) << "chunk " << i;
        last = time;
        if (type == 3)
        {
            texts++;
            framesBeforeLastText = frames;
        }
        frames += type == 1;
    }
    EXPECT_EQ(texts, 4u) << "the area and three subtitles";
    EXPECT_GT(framesBeforeLastText, 0u);
    EXPECT_LT(framesBeforeLastText, frames);
    ResCloseResFile(movie, true);
}

// Every text font of the package draws letters: a glyph covers well under
// its cell and letters differ (a block font fills each cell alike).
TEST_F(DemoPackage, TextFontsDrawLettersNotBlocks)
{
    StartDemo();
    vd::Mission().LoadMission();
    if (!gfx_device_table)
        gfx_init(nullptr);
    struct Case
    {
        const char* file;
        bool item;
        std::vector<int> fonts;
    };
    // The menu fonts live in the menu font file only: the front end's art
    // file is open at the same time, and a second copy there would collide.
    const Case cases[] = {{"menufont.unicode.res", false, {621, 622, 623}},
                          {"gamefont", true, {611, 613, 603, 605, 606, 607}}};
    for (const Case& c : cases)
    {
        const int slot =
            c.item ? vd::ResTable().Open(c.file, true) : ResOpenResFile(c.file, RES_OPEN_READ, true, false);
        ASSERT_GE(slot, 0) << c.file;
        for (int id : c.fonts)
        {
            SCOPED_TRACE(testing::Message() << c.file << " font " << id);
            GfxFont* font = (GfxFont*)ResGetPtr((ResId)id);
            ASSERT_NE(font, nullptr);
            std::set<int> coverages;
            for (const char* letter : {"A", "O", "i", "m", "W", "e"})
            {
                i32 w = 0, h = 0;
                font_string_size(font, letter, &w, &h);
                ASSERT_GT(w * h, 0) << letter;
                std::vector<u8> pixels((size_t)(w * h), 0);
                GfxCanvas canvas;
                canvas_init(&canvas, pixels.data(), GFX_BMT_FLAT8, w, w, h);
                canvas_push(&canvas);
                canvas.colour = 7;
                GFX_ENTRY(CANVAS_OP_STRING_CLIPPED, GfxStringFn)(font, letter, 0, 0);
                canvas_pop();
                // The canvas lives on this stack: never leave it current.
                if (gfx_cur_canvas == &canvas)
                    gfx_cur_canvas = nullptr;
                const int drawn = (int)std::count(pixels.begin(), pixels.end(), 7);
                EXPECT_GT(drawn, 0) << letter;
                EXPECT_LT(drawn, w * h * 6 / 10) << letter << " fills its " << w << " x " << h << " cell";
                coverages.insert(drawn);
            }
            EXPECT_GE(coverages.size(), 4u) << "the letters look alike";
        }
        ResCloseResFile(slot, true);
    }
}

// The menus' scaled font (621) is drawn 2 x 2.4 times its size on the page:
// a save's name, 16 units down its 40-unit slot, must end inside the slot,
// and the font must keep enough rows for its letters to stay apart.
TEST_F(DemoPackage, TheScaledMenuFontFitsTheSaveSlots)
{
    StartDemo();
    const int slot = ResOpenResFile("menufont.unicode.res", RES_OPEN_READ, true, false);
    ASSERT_GE(slot, 0);
    const GfxFont* font = (const GfxFont*)ResGetPtr(621);
    ASSERT_NE(font, nullptr);
    i32 w = 0, h = 0;
    font_string_size(font, "Saved Game 7", &w, &h);
    EXPECT_LE(h * 12, 24 * 5) << "a line of " << h << " rows, 2.4 units each";
    EXPECT_GE(h, 8);
    EXPECT_LE(w * 2, 336 - 40) << "the name runs out of its slot";
    ResCloseResFile(slot, true);
}

namespace
{
}

// The demo's voxel type: its depth frame is registered as a voxel key when
// the object art loads, and its colour and depth frames build a mesh of
// cubes that rise to the middle.
TEST_F(DemoPackage, AVoxelTypeBuildsItsCubes)
{
    StartDemo();
    vd::Mission().LoadMission();
    LoadProperties();
    i32 voxel_type = -1;
    for (i32 t = 0; t < NUM_OBJ_TYPES && voxel_type < 0; t++)
        if (obj_common_props[t].render_kind == RENDER_KIND_VOXEL &&
            ((obj_common_props[t].art >> 12) & 7) == 1)
            voxel_type = t;
    ASSERT_GE(voxel_type, 0) << "no voxel type with a depth frame";
    vdVoxManagerLocal voxels;
    vdVoxManagerLocal* const savedVoxels = vd::cVoxManager;
    vd::cVoxManager = &voxels;
    load_object_art();
    vd::cVoxManager = savedVoxels;
    const i32 colour = obj_art_base(voxel_type);
    EXPECT_EQ(voxels.KeyCount(), 1);
    GfxBitmap colours = art_frame_header(obj_art_frames[colour].frame).bm;
    GfxBitmap depths = art_frame_header(obj_art_frames[colour + 1].frame).bm;
    vdTarvoVoxImp vox(0);
    ASSERT_TRUE(vox.BuildMesh(&colours, &depths));
    ASSERT_FALSE(vox.Vertices().empty());
    f32 low = 1e9f, high = -1e9f;
    for (const vdVoxVertex& v : vox.Vertices())
    {
        low = std::min(low, v.z);
        high = std::max(high, v.z);
    }
    EXPECT_GE(high - low, 8.f) << "a dome, not a flat sheet";
    UninstallObjectSeams();
}

// The HUD's panels are laid out in classic widths and drawn at twice the
// width in the 640-wide UI modes, where 1840 and 1842 draw the texts of 603
// and 607: every object name fits in twice its classic width, give or take
// the two units a hinted 7-pixel letter (T, r) may lose (and its line in
// the classic line's height scaled), so no column cuts or overlaps it.
// The on-line help names what the player points at with these texts; an
// empty one leaves the line from its box pointing at nothing.
TEST_F(DemoPackage, EveryLookAtTextSaysSomething)
{
    StartDemo();
    vd::Mission().LoadMission();
    const int strings = vd::ResTable().Open("strings", true);
    ASSERT_GE(strings, 0);
    ASSERT_TRUE(ResExists(0x87F));
    for (u16 i = 0; i <= 17; i++)
    {
        SCOPED_TRACE(testing::Message() << "item " << i);
        const char* found = (const char*)ResFindRefPtr(RES_REF(0x87F, i));
        ASSERT_NE(found, nullptr);
        const std::string text = found;
        EXPECT_FALSE(text.empty());
        // One name at most: the format gets the object's name alone.
        EXPECT_LE(std::count(text.begin(), text.end(), '%'), 1);
    }
    ResCloseResFile(strings, true);
}

// Every object of the demo's levels that is drawn, and so can be pointed at,
// is named by the look texts and the labels with a name of its own: not
// empty, not a numbered stand-in for its class ("Item 18"), no format left
// in it; its short name (the inventory's) as well.
TEST_F(DemoPackage, EveryObjectInTheLevelsHasAName)
{
    StartDemo();
    vd::Mission().LoadMission();
    LoadProperties();
    const int strings = vd::ResTable().Open("strings", true);
    ASSERT_GE(strings, 0);
    // The names are the package's strings (the game's string lookup is a
    // layer above this library).
    struct PackageStrings : GameSystemsNone
    {
        const char* GetStringByRef(u32 ref, char* dst, size_t size) override
        {
            const char* found = (const char*)ResFindRefPtr(ref);
            std::snprintf(dst, size, "%s", found ? found : "");
            return dst;
        }
    } packageStrings;
    InstalledSaver<GameSystems> saved;
    tarvo::Install(&packageStrings);
    const std::regex standIn("(Projectile|Fixture|Item|Panel|Door|Effect|Marker|Container|Critter) [0-9]+");
    auto named = [&](const std::string& name)
    { return !name.empty() && !std::regex_match(name, standIn) && name.find('%') == std::string::npos; };
    int checked = 0;
    for (const char* level : {ZUL_DEMO_LEVEL1, ZUL_DEMO_LEVEL2})
    {
        std::string why;
        ASSERT_TRUE(build_level(zultest::SourceTreeText(level), &why)) << level << ": " << why;
        for (const i16 id : built_level_objects())
        {
            if (id <= 0 || !objs[id].active || obj_common_props[obj_type_index(objs[id])].render_kind == 7)
                continue;
            char name[200];
            get_object_long_name(id, name, sizeof name);
            const i32 triple = obj_triple(objs[id]);
            SCOPED_TRACE(testing::Message()
                         << level << ": object " << id << ", type 0x" << std::hex << triple);
            EXPECT_TRUE(named(name)) << "\"" << name << "\"";
            const std::string shortName = String(0x86D, (u16)triple_type_index(triple));
            EXPECT_TRUE(named(shortName)) << "\"" << shortName << "\"";
            checked++;
        }
    }
    EXPECT_GT(checked, 30);
    reset_object_store();
    UninstallObjectSeams();
    ResCloseResFile(strings, true);
}

TEST_F(DemoPackage, HighResolutionHudFontsFitTheClassicLayout)
{
    StartDemo();
    vd::Mission().LoadMission();
    const int fonts = vd::ResTable().Open("gamefont", true);
    const int strings = vd::ResTable().Open("strings", true);
    ASSERT_GE(fonts, 0);
    ASSERT_GE(strings, 0);
    std::vector<std::string> texts;
    for (u16 i = 0; i < NUM_OBJ_TYPES; i++)
        texts.push_back(String(0x86D, i));
    for (const auto& pair : {std::pair<int, int>{603, 1840}, {607, 1842}})
    {
        const GfxFont* small = (const GfxFont*)ResGetPtr((ResId)pair.first);
        const GfxFont* large = (const GfxFont*)ResGetPtr((ResId)pair.second);
        ASSERT_NE(small, nullptr);
        ASSERT_NE(large, nullptr);
        int wide = 0;
        for (const std::string& t : texts)
        {
            i32 sw = 0, sh = 0, lw = 0, lh = 0;
            font_string_size(small, t.c_str(), &sw, &sh);
            font_string_size(large, t.c_str(), &lw, &lh);
            if (lw > 2 * sw + 4 && wide++ < 3)
                ADD_FAILURE() << pair.second << ": \"" << t << "\" is " << lw << " pixels, " << pair.first
                              << " gives it " << sw << " units";
            EXPECT_LE(lh * 5, sh * 12) << pair.second << " is taller than " << pair.first << "'s line";
        }
        EXPECT_EQ(wide, 0) << pair.second;
    }
    ResCloseResFile(strings, true);
    ResCloseResFile(fonts, true);
}
#endif
