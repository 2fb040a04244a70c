#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "source/libraries/2d/gfxcolour.h"
#include "source/present/vdAtlas.h"
#include "source/present/vdPalette.h"
#include "source/host/vdGameHooks.h"
#include "source/tarvo/gamesys/classicGameHooks.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/gamesys/startup.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "tests/source/tarvo/gamesys/gameResTestSupport.h"
#include "tests/support/childProcess.h"
#include "zulEngine/source/core/cvar.h"
#include "tests/support/tarvoTables.h"

namespace
{
std::string Palette()
{
    std::string rgb(768, '\0');
    for (int i = 0; i < 256; ++i)
    {
        rgb[3 * i] = (char)i;
        rgb[3 * i + 1] = (char)(255 - i);
        rgb[3 * i + 2] = (char)((i * 7) & 255);
    }
    return rgb;
}

// A raw item holding a w x h bitmap record and its pixels, as the atlas
// reads art.
std::string Bitmap(i16 w, i16 h)
{
    GfxBitmap bm{};
    bm.w = w;
    bm.h = h;
    bm.row = (u16)w;
    return std::string((const char*)&bm, sizeof bm) + std::string((size_t)(w * h), '\x05');
}

struct Startup : GameResFiles
{
    WorldTablesSaver savedWorld;
    void SetUp() override
    {
        GameResFiles::SetUp();
        vd::cAtlas->Clear();
    }
    void TearDown() override
    {
        free_palette_tables();
        vd::cAtlas->Clear();
        vd::cPalette->ResetRemap();
        Cvar_Find("load_all_critters")->Set("1");
        GameResFiles::TearDown();
    }
    void WritePalette(const std::string& rgb)
    {
        resw::Writer w;
        w.Add(700, RES_TYPE_RAW, rgb);
        Write("gamepal.res", w);
        vd::ResTable().SetBase("gamepal", "gamepal.res");
    }
};
} // namespace

TEST_F(Startup, PaletteTablesMatchTheirColours)
{
    WritePalette(Palette());
    dir.Write("base/ipal.dat", std::string(100, '\0')); // too short
    vd::ResTable().SetBase("ipal", "ipal.dat");
    available_memory = AVAILABLE_MEMORY_ALL;
    // A tint left from before: the tables start again from solid colours.
    vd::cPalette->SetTintEntry(10, 0x5000, 0x8000, gfx_pack_colour(255, 0, 0));
    init_palette_tables();
    EXPECT_EQ(std::memcmp(gfx_palette, Palette().data(), 768), 0);
    EXPECT_TRUE(app.Warned("ipal.dat"));
    // Built from the palette instead: pure green finds the greenest colour
    // that is not the transparent 0.
    EXPECT_EQ(gfx_inverse8(0, 255, 0), 1);
    u8 expected[256];
    for (u32 i = 0; i < 16; ++i)
    {
        palette_build_mix_table(expected,
                                (508 + 32 * i) << 0 | (508 + 32 * i) << 11 | (u32)(508 + 32 * i) << 22);
        EXPECT_EQ(std::memcmp(palette_mix_tables + 256 * i, expected, 256), 0) << i;
    }
    palette_build_tint_table(expected, 0x5000, 0x8000, gfx_pack_colour(0, 0, 255));
    EXPECT_EQ(std::memcmp(palette_tint_tables[8], expected, 256), 0);
    EXPECT_EQ(gfx_translucency_tables[253], palette_tint_tables[8]);
    // The game renderer's palette starts from its solid colours and has the
    // translucent entries' tints: the same remap tables as when set by hand.
    std::vector<u8> filter(vd::cPalette->FilterRemap(), vd::cPalette->FilterRemap() + 256);
    std::vector<u8> add(vd::cPalette->AddRemap(), vd::cPalette->AddRemap() + 256);
    vd::cPalette->ResetRemap();
    const struct
    {
        i32 entry;
        u8 r, g, b;
        i32 a, m;
    } tints[] = {{249, 255, 0, 0, 0x3000, 0x6000},     {250, 0, 255, 0, 0x3000, 0x6000},
                 {251, 0, 0, 255, 0x3000, 0x6000},     {248, 170, 170, 170, 0x3000, 0x6000},
                 {252, 240, 240, 240, 0x3000, 0x6000}, {247, 120, 120, 120, 0x3000, 0x6000},
                 {255, 255, 0, 0, 0x5000, 0x8000},     {254, 0, 255, 0, 0x5000, 0x8000},
                 {253, 0, 0, 255, 0x5000, 0x8000}};
    for (const auto& t : tints)
        vd::cPalette->SetTintEntry(t.entry, t.a, t.m, gfx_pack_colour(t.r, t.g, t.b));
    EXPECT_EQ(filter, std::vector<u8>(vd::cPalette->FilterRemap(), vd::cPalette->FilterRemap() + 256));
    EXPECT_EQ(add, std::vector<u8>(vd::cPalette->AddRemap(), vd::cPalette->AddRemap() + 256));
    EXPECT_NE(add[253], 253) << "a tint that changes nothing proves nothing";
    EXPECT_NE(gfx_blend_table, nullptr);

    // A whole inverse table is taken as it stands.
    dir.Write("base/ipal.dat", std::string(32768, '\x07'));
    load_inverse_palette();
    EXPECT_EQ(gfx_inverse8(0, 255, 0), 7);
}

// Each mission load frees the palette tables and builds them again: every
// load, not only every second one, leaves the same blend table in force.
TEST_F(Startup, EveryMissionLoadKeepsTheBlendTable)
{
    WritePalette(Palette());
    available_memory = AVAILABLE_MEMORY_ALL;
    std::vector<u8> first;
    for (int load = 1; load <= 3; ++load)
    {
        vd::cPalette->ResetRemap();
        free_palette_tables();
        init_palette_tables();
        ASSERT_NE(gfx_blend_table, nullptr) << "load " << load;
        if (first.empty())
            first.assign(gfx_blend_table, gfx_blend_table + 65536);
        EXPECT_TRUE(std::equal(first.begin(), first.end(), gfx_blend_table)) << "load " << load;
    }
    // Black entries stand for themselves; the table is not all zero.
    EXPECT_EQ(first[7 * 256 + 7], 7);
    EXPECT_NE(first[40 * 256 + 200], 0);
    free_palette_tables();
    EXPECT_EQ(gfx_blend_table, nullptr);
    EXPECT_EQ(gfx_inverse_table, nullptr);
    // Just below the threshold no table is built.
    available_memory = 2503999;
    init_palette_tables();
    EXPECT_EQ(gfx_blend_table, nullptr);
}

TEST_F(Startup, TheBasePaletteIsPutBackWithTheBrightnessOfTheGammaSetting)
{
    WritePalette(Palette());
    load_game_palette();
    ASSERT_TRUE(game_base_palette_loaded);
    // A menu background loads colours of its own.
    const std::string other(768, '\x11');
    palette_set_entries(0, 256, (const u8*)other.data());
    ASSERT_NE(std::memcmp(gfx_palette, Palette().data(), 768), 0);

    PlayerInterfaceTablesSaver saved;
    static std::vector<i32> levels;
    levels.clear();
    set_palette_brightness_callback([](i32 level) { levels.push_back(level); });
    zulCvar* gamma = Cvar_Find("gamma");
    ASSERT_NE(gamma, nullptr);
    const zulStr before = gamma->GetString();
    gamma->SetInt(37);
    palette_restore_game();
    EXPECT_EQ(std::memcmp(gfx_palette, Palette().data(), 768), 0);
    for (int i : {0, 1, 128, 255})
        EXPECT_EQ(gfx_packed_colours[i],
                  gfx_pack_colour((u8)Palette()[3 * i], (u8)Palette()[3 * i + 1], (u8)Palette()[3 * i + 2]))
            << i;
    EXPECT_EQ(levels, std::vector<i32>{37});
    gamma->Set(before.CStr());
}

TEST_F(Startup, AShortOrMissingPaletteIsCriticalError0x2004)
{
    WritePalette(std::string(700, '\1'));
    std::string out;
    zulPlatform::cApp = m_liveApp;
    EXPECT_EQ(zultest::RunInChild([] { load_game_palette(); }, &out), 3);
    EXPECT_NE(out.find("Could not find palette."), std::string::npos) << out;
}

TEST_F(Startup, PreloadQueuesEachResourceOnceAndSkipsBadIds)
{
    resw::Writer w;
    w.Add(475, RES_TYPE_RAW, Bitmap(4, 4));
    w.AddCompound(79, RES_TYPE_RAW, {Bitmap(2, 2), Bitmap(1, 1)});
    w.Add(1403, RES_TYPE_RAW, Bitmap(3, 2));
    w.Add(2180, RES_TYPE_RAW, Bitmap(5, 5));
    Write("art.res", w);
    ASSERT_GE(ResOpenResFile("art.res", RES_OPEN_READ, true, false), 0);
    Cvar_Find("load_all_critters")->Set("0");
    struct LevelArt : ObjectRenderNone
    {
        i32 LevelArtRefs(u32* out, i32) override
        {
            out[0] = RES_REF(475, 0);
            out[1] = RES_REF(4000, 0); // past the art the atlas keeps flags for
            return 2;
        }
    } art;
    tarvo::Install(&art);
    // Two critters of type index 3 (a spawning trigger's and one in the
    // level) and a spawning trigger whose triple names no critter.
    const ObjClassTable savedTriggers = obj_class_tables[12];
    const std::vector<ObjRecord> savedObjects(objs, objs + NUM_OBJECTS);
    const u16 savedPlayer = player_state.player_obj;
    TriggerRecord triggers[2] = {};
    triggers[0].action_type = triggers[1].action_type = 23;
    triggers[0].operands[0] = 0x0E0003;
    triggers[1].operands[0] = 0x0E0999;
    obj_class_tables[12] = {2, (u8)sizeof(TriggerRecord), triggers};
    std::fill(objs, objs + NUM_OBJECTS, ObjRecord{});
    objs[1].active = 1;
    objs[1].obj_class = 14;
    objs[1].type = 3;
    player_state.player_obj = 0;
    preload_atlas_bitmaps();
    obj_class_tables[12] = savedTriggers;
    std::copy(savedObjects.begin(), savedObjects.end(), objs);
    player_state.player_obj = savedPlayer;
    // The atlas's entries in the order the packs made them, each as its
    // reference with the mip in bit 15; the keyed texture slots end the
    // first pack's part (the second pack sorts them, the largest, first).
    std::vector<u32> first, second;
    int keyed = 0;
    vdAtlasLocal& atlas = *vd::cAtlas;
    for (int i = 2; i < atlas.FixedCount(); ++i)
    {
        const vdAtlasEntry* e = atlas.GetEntryByIndex(i);
        if (e->kind == vdAtlasEntry::KIND_KEYED)
            ++keyed;
        else
            (keyed ? second : first).push_back((u32)e->ref | (u32)e->mip << 15);
    }
    // The level's art and the critter art with the fixed art (475 and its
    // mip twice: from the fixed range and the level's list), then the
    // generated keys and 2180.
    std::sort(first.begin(), first.end());
    std::vector<u32> expected = {RES_REF(475, 0), RES_REF(475, 0) | 1u << 15, RES_REF(79, 0),  RES_REF(79, 1),
                                 RES_REF(475, 0), RES_REF(475, 0) | 1u << 15, RES_REF(1403, 0)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(first, expected);
    EXPECT_EQ(keyed, 54 * 4);
    EXPECT_EQ(second, std::vector<u32>{RES_REF(2180, 0)});
    EXPECT_EQ(atlas.PendingCount(), 0);
    // The first pack opened the first page.
    const vdAtlasEntry* fixed = atlas.GetEntry(RES_REF(475, 0));
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->slot, 0);
    EXPECT_EQ(atlas.GetEntryMip(1, RES_REF(79, 0))->mip, 0) << "no mipmaps asked";
    EXPECT_TRUE(app.Warned("resource 4000 is missing"));
    EXPECT_TRUE(app.Warned("E0999 is no critter type"));
}

TEST_F(Startup, LevelPartsFollowTheReaderAndAQuit)
{
    extern i16 loop_requested;
    // Other tests leave a mode change behind; a quit (-1) stops the loads.
    loop_requested = 0;
    level_parts_loaded = 0;
    tarvo::Install(static_cast<ObjectRender*>(nullptr));
    load_level_parts(1);
    EXPECT_EQ(level_parts_loaded, 1u);
    level_textures_built = 1;
    release_level_parts(1);
    EXPECT_EQ(level_parts_loaded, 0u);
    EXPECT_EQ(level_textures_built, 0);
    loop_requested = -1;
    load_level_parts(1);
    EXPECT_EQ(level_parts_loaded, 0u);
    loop_requested = 0;
}

// The start-up's level map is the one the levels load into, and the level
// schedule runs from it.
TEST(LevelMapStartup, OneMapForTheStartUpTheLoaderAndTheSchedule)
{
    LevelMap* const kept = schedule_level_map;
    schedule_level_map = nullptr;
    level_map.tiles = nullptr;
    level_tiles[5].floor = 7;
    init_level_map();
    EXPECT_EQ(schedule_level_map, &level_map);
    EXPECT_EQ(level_map.tiles, level_tiles);
    EXPECT_EQ(level_map.header[0], MAP_SIZE);
    EXPECT_EQ(level_map.header[4], 3);
    EXPECT_EQ(level_map.schedule.capacity, LEVEL_SCHEDULE_CAPACITY);
    EXPECT_EQ(level_map.schedule.count, 0);
    EXPECT_EQ(level_tiles[5].floor, 0) << "blank tiles";
    schedule_free(&level_map.schedule);
    schedule_level_map = kept;
}

TEST(RndStream, NextAndSeed)
{
    RndStream s;
    rnd_seed(&s, 0x12345678);
    EXPECT_EQ(s.state, 0x12345678u ^ 0x1234u);
    const u32 before = s.state;
    EXPECT_EQ(rnd_next(&s), (before * 2053u + 13849u) << 16);
}
