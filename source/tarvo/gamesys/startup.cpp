/*
 * Starts and stops the classic game, and builds the palette tables and atlas art it draws with.
 * classic_game_init makes the screen buffer and links the data paths, then classic_game_startup
 * brings up resources, random streams, drawing, physics, sound and interface in an order where
 * later steps use earlier ones; classic_game_shutdown stops the timer callback first and closes
 * the resource files near the end. Colours go from the palette resource into game_base_palette and
 * the current palette, from which the lookup tables are made. Flags shared by the level-part
 * functions record what is loaded, so that a release also resets the texture state.
 */
#include "source/tarvo/core/menuHooks.h"
#include "source/tarvo/gamesys/startup.h"
#include "source/tarvo/gamesys/bind.h"
#include "source/tarvo/gamesys/hotkeyTable.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "SDL.h"
#include "SDL_mixer.h"
#include "source/host/vdFile.h"
#include "source/tarvo/core/shellHooks.h"
#include "source/host/vdResourceItems.h"
#include "source/present/vdAtlas.h"
#include "source/present/vdPalette.h"
#include "source/present/vdSliceSet.h"
#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxcolour.h"
#include "source/libraries/palette/palette.h"
#include "source/libraries/res/res.h"
#include "source/libraries/ui/event.h"
#include "source/libraries/tw/datapath.h"
#include "source/libraries/tw/twformat.h"
#include "source/tarvo/gamesys/classicGameHooks.h"
#include "source/tarvo/objects/classicPlayer.h"
#include "source/tarvo/gamesys/atlasQueue.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/gamesys/criticalError.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/gamesys/hotkeys.h"
#include "source/tarvo/gamesys/gameOperations.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/gamesys/cutscene/cutscene.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/sound/sfx.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/driver/physicsDriver.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/common/platformApp.h"

i32 available_memory = 0;
// One bit per loaded part, bit 0 being the level textures. load_level_parts sets bits,
// release_level_parts clears the given ones and free_object_art_cache clears them all.
u32 level_parts_loaded = 0;
u8 level_textures_built = 0;
u32 level_parts_mask = 0xFFFFFFFFu;
u8 classic_audio_open = 0;
TwHashTable hotkey_table = {};
// Sixteen tables of 256 bytes in one block; table i starts at 256 * i.
u8* palette_mix_tables = nullptr;
u8* palette_tint_tables[9] = {};
bool palette_tables_built = false;
u8* classic_screen_buffer = nullptr;

static zulCvar load_all_critters(zulCvar::kListed, "load_all_critters", "1", "Load All Critter Sprites",
                                 CVF_BOOL | CVF_HIDDEN, 0.f, 1.f, true);

namespace
{
// Set by mark_object_art_loaded and cleared by free_object_art_cache, whose repeated calls
// therefore do nothing until art is marked again.
bool s_object_art_cache = false;

// The game timer's period: divisor 1193180 / 280 = 4261 of the classic
// timer's base frequency, in microseconds.
constexpr i32 k_game_timer_divisor = 1193180 / 280;
// Scaling by 10000 / 11932 instead of 1000000 / 1193180 keeps the product inside 32 bits: 4261 *
// 10000 = 42610000, and dividing by 11932 gives 3571 microseconds, about 280 ticks a second.
constexpr i32 k_game_timer_period_us = k_game_timer_divisor * 10000 / 11932;

void GameTimerTick()
{
    game_tick_counter = game_tick_counter + 1;
}

// A failure is logged and the start goes on without this audio device. When the mixer fails, the
// SDL subsystem is given back at once, so classic_audio_open is set just when both halves are up
// and CloseAudio has both to undo.
void OpenAudio()
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    {
        zulPlatform::cApp->Warning("Audio_startup: Failed to initialize SDL Audio: %s\n", SDL_GetError());
        return;
    }
    if (Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 4096) != 0)
    {
        zulPlatform::cApp->Warning("Audio_startup: Failed to initialize SDL_Mixer: %s\n", Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    classic_audio_open = 1;
}

void CloseAudio()
{
    if (!classic_audio_open)
        return;
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    classic_audio_open = 0;
}

// Every item of a resource; a missing id, or one past the art the atlas
// keeps flags for, is skipped with a warning.
void QueueItems(ResId id, std::vector<u8>& queued, i32 flag)
{
    // The range test comes first because the id also indexes queued, which holds
    // PRELOAD_MAX_RESOURCE flags.
    if (id >= PRELOAD_MAX_RESOURCE || !ResExists(id))
    {
        zulPlatform::cApp->Warning("preload_atlas_bitmaps: resource %d is missing, skipped\n", (int)id);
        return;
    }
    // Ranges and critters can name the same resource; the first call queues it, and its flag is
    // the one that counts.
    if (queued[id])
        return;
    queued[id] = 1;
    const ResDesc& d = res_desc_table[id];
    const u8* block = static_cast<const u8*>(ResGetPtr(id));
    // A plain resource is its own item 0. A compound one whose data cannot be had is queued the
    // same way, as its item count cannot be read.
    if (!(d.flags & RES_FLAG_COMPOUND) || !block)
    {
        atlas_queue_bitmap(RES_REF(id, 0), flag);
        return;
    }
    // A compound resource starts with its 16-bit item count: a count of 3 queues items 0, 1 and 2,
    // and a count of 0 queues nothing.
    u16 count;
    std::memcpy(&count, block, sizeof count);
    for (u16 i = 0; i < count; ++i)
        atlas_queue_bitmap(RES_REF(id, i), flag);
}

void QueueCritterArt(u32 triple, std::vector<u8>& queued)
{
    const i32 index = critter_type_index(triple);
    if (index < 0)
    {
        zulPlatform::cApp->Warning("preload_atlas_bitmaps: %06X is no critter type, skipped\n",
                                   (unsigned)triple);
        return;
    }
    const i32 base = tarvo::Render().CritterArtBase(index);
    // These two sets are eight consecutive resources each, placed relative to the critter's art
    // base: a base of 16 gives 1601 to 1608 and 1896 to 1903.
    for (i32 offset : {1585, 1880})
        for (i32 j = 0; j < 8; ++j)
            QueueItems((ResId)(base + offset + j), queued, 0);
    // These sets hold one resource per critter type, so the type index is added directly: index 3
    // gives 1403, 1440, 1514, 1477, 1551 and 2116.
    for (i32 offset : {1400, 1437, 1511, 1474, 1548, 2113})
        QueueItems((ResId)(offset + index), queued, 0);
}
} // namespace

bool load_all_critters_on()
{
    return load_all_critters.GetBool();
}

u8 game_base_palette[768];
bool game_base_palette_loaded = false;

void load_game_palette()
{
    const i32 slot = vd::ResourceItemOpen("gamepal", true);
    if (slot < 0)
        report_critical_error(0x2004);
    // A palette shorter than 256 colours is as good as none.
    if (!ResExists(700) || res_desc_table[700].size_in_memory < 768 || !ResGetPtr(700))
    {
        ResCloseResFile(slot, true);
        report_critical_error(0x2004);
    }
    // The colours are copied out before the file is closed, since the resource's memory belongs to
    // it. The copy also lets palette_restore_game work without opening the file again.
    std::memcpy(game_base_palette, ResGetPtr(700), sizeof game_base_palette);
    game_base_palette_loaded = true;
    ResCloseResFile(slot, true);
    palette_set_entries(0, 256, game_base_palette);
}

void palette_restore_game()
{
    // Before the first load the base palette is all zeros, and setting it would turn the screen
    // black.
    if (!game_base_palette_loaded)
        return;
    palette_set_entries(0, 256, game_base_palette);
    zulCvar* gamma = Cvar_Find("gamma");
    // The base colours are kept without the brightness setting, so it has to be applied again
    // after them. A missing "gamma" setting counts as 0.
    apply_palette_brightness(gamma ? gamma->GetInt() : 0);
}

void load_inverse_palette()
{
    const char* file = vd::ResourceItemBaseFile("ipal");
    std::vector<u8> data;
    if (file && *file)
        if (vdGameFile* f = datapath_open_file(datapath_find("res"), file, "rb"))
        {
            u8 buffer[4096];
            size_t n;
            while ((n = vd_fread(buffer, 1, sizeof buffer, f)) > 0)
                data.insert(data.end(), buffer, buffer + n);
            vd_fclose(f);
        }
    // Built before the size check, so that a missing or short file still leaves a usable table,
    // and a good file then replaces its contents.
    gfx_build_inverse_table();
    if (data.size() < 32768)
    {
        // A short table would be read past its end: the one built from the
        // palette serves instead.
        zulPlatform::cApp->Warning("Inverse palette \"%s\" holds %d of 32768 bytes; built from the palette\n",
                                   file ? file : "", (int)data.size());
        return;
    }
    std::memcpy(gfx_inverse_table, data.data(), 32768);
}

// Can be called again for each mission: the old tables are freed before new ones are allocated.
// The palette is loaded first because the tables are derived from its colours. Each tint is
// entered twice, in gfx_translucency_tables for the 2D library and in vd::cPalette with the same
// numbers, so both must be changed together.
void init_palette_tables()
{
    load_game_palette();
    free_palette_tables();
    palette_mix_tables = static_cast<u8*>(std::malloc(4096));
    load_inverse_palette();
    for (u32 i = 0; i < 16; ++i)
    {
        // The greys run from 127 for table 0 to 247 for table 15, in steps of 8.
        const u32 grey = 127 + 8 * i;
        palette_build_mix_table(palette_mix_tables + 256 * i, gfx_pack_colour(grey, grey, grey));
    }
    vd::cPalette->ResetRemap();
    static const struct
    {
        i32 entry;
        u8 r, g, b;
        i32 a, m;
    } k_tints[9] = {{249, 255, 0, 0, 0x3000, 0x6000},     {250, 0, 255, 0, 0x3000, 0x6000},
                    {251, 0, 0, 255, 0x3000, 0x6000},     {248, 170, 170, 170, 0x3000, 0x6000},
                    {252, 240, 240, 240, 0x3000, 0x6000}, {247, 120, 120, 120, 0x3000, 0x6000},
                    {255, 255, 0, 0, 0x5000, 0x8000},     {254, 0, 255, 0, 0x5000, 0x8000},
                    {253, 0, 0, 255, 0x5000, 0x8000}};
    for (int i = 0; i < 9; ++i)
    {
        const auto& t = k_tints[i];
        palette_tint_tables[i] = static_cast<u8*>(std::malloc(256));
        const u32 packed = gfx_pack_colour(t.r, t.g, t.b);
        palette_build_tint_table(palette_tint_tables[i], t.a, t.m, packed);
        // The 2D library gets the same pointer, not a copy, which is why free_palette_tables has
        // to clear this entry before it frees the table.
        gfx_translucency_tables[t.entry] = palette_tint_tables[i];
        vd::cPalette->SetTintEntry(t.entry, t.a, t.m, packed);
    }
    palette_tables_built = true;
    if (available_memory > 2503999)
    {
        // The blend table is built while the first 32 colours (96 bytes) are black, and the real
        // ones are put back afterwards. They are saved from the current palette, so this must stay
        // after load_game_palette.
        u8 saved[96];
        std::memcpy(saved, gfx_palette, sizeof saved);
        u8 black[96] = {};
        palette_set_entries(0, 32, black);
        blend_build_table();
        palette_set_entries(0, 32, saved);
    }
}

void free_palette_tables()
{
    // The blend and inverse tables go with the others: building the blend
    // table while one exists only frees it, so a table left here would turn
    // blending off at every second mission load.
    gfx_free_colour_tables();
    if (palette_tables_built)
    {
        for (u8*& t : palette_tint_tables)
        {
            // Each entry that still points at this table is cleared before the memory goes, so
            // that no drawing code can follow a freed pointer. Entries holding other tables are
            // left alone.
            for (u8*& entry : gfx_translucency_tables)
                if (entry == t)
                    entry = nullptr;
            std::free(t);
            t = nullptr;
        }
        palette_tables_built = false;
    }
    std::free(palette_mix_tables);
    palette_mix_tables = nullptr;
}

// Works in two rounds, each ended by Pack: first the fixed art and the critters, then the bitmap
// keys and a last range of pictures. Missing resources are skipped with a warning, so incomplete
// data does not stop the load.
void preload_atlas_bitmaps()
{
    std::vector<u8> queued(PRELOAD_MAX_RESOURCE, 0);
    vd::cAtlas->ClearPending();
    // Just item 0 of each is queued, with flag 1, and nothing is noted in queued; a range added
    // below that overlaps 475 to 525 would queue those again.
    for (ResId id = 475; id <= 525; ++id)
    {
        if (!ResExists(id))
        {
            zulPlatform::cApp->Warning("preload_atlas_bitmaps: resource %d is missing, skipped\n", (int)id);
            continue;
        }
        atlas_queue_bitmap(RES_REF(id, 0), 1);
    }
    // The zero pair ends the loop, so a new range must go before it.
    static const ResId k_fixed[][2] = {{78, 80}, {321, 422}, {2400, 2440}, {0, 0}};
    for (int r = 0; k_fixed[r][0]; ++r)
        for (ResId id = k_fixed[r][0]; id <= k_fixed[r][1]; ++id)
            QueueItems(id, queued, 0);
    if (load_all_critters.GetBool())
    {
        static const ResId k_critters[][2] = {{1350, 1350}, {1400, 1817}, {1880, 2149}};
        for (const auto& range : k_critters)
            for (ResId id = range[0]; id <= range[1]; ++id)
                QueueItems(id, queued, 0);
    }
    else
    {
        // One buffer serves three lists in turn, each used up before the next overwrites it. It
        // must hold at least the largest limit passed below, here 4096.
        std::vector<u32> list(4096);
        const i32 refs = tarvo::Render().LevelArtRefs(list.data(), (i32)list.size());
        for (i32 i = 0; i < refs; ++i)
        {
            // The resource id is in the upper 16 bits: a reference of 0x02400003 names resource
            // 0x240, which is 576. The whole reference is what gets queued, so just that item is
            // loaded.
            const ResId id = (ResId)(list[i] >> 16);
            if (id >= PRELOAD_MAX_RESOURCE || !ResExists(id))
                zulPlatform::cApp->Warning("preload_atlas_bitmaps: resource %d is missing, skipped\n",
                                           (int)id);
            else
                atlas_queue_bitmap(list[i], 1);
        }
        const i32 triggers = trigger_critter_triples(list.data(), 160);
        for (i32 i = 0; i < triggers; ++i)
            QueueCritterArt(list[i], queued);
        const i32 critters = level_critter_triples(list.data(), 872);
        for (i32 i = 0; i < critters; ++i)
            QueueCritterArt(list[i], queued);
    }
    vd::cAtlas->Pack();
    // Empties the queue after the first round, so that the second Pack works on what is queued
    // from here on.
    vd::cAtlas->ClearPending();
    // Four sizes of 54 slots make 216 keys.
    for (i32 size = 0; size < 4; ++size)
        for (i32 slot = 0; slot < 54; ++slot)
            vd::cAtlas->QueueBitmapKey(slot, size);
    for (ResId id = 2180; id <= 2194; ++id)
    {
        if (!ResExists(id))
        {
            zulPlatform::cApp->Warning("preload_atlas_bitmaps: resource %d is missing, skipped\n", (int)id);
            continue;
        }
        atlas_queue_bitmap(RES_REF(id, 0), 0);
    }
    vd::cAtlas->Pack();
}

void mark_object_art_loaded()
{
    s_object_art_cache = true;
}

void free_object_art_cache()
{
    if (!s_object_art_cache)
        return;
    // The texture bit has to be read before the line below clears all the bits.
    if (level_parts_loaded & 1)
        level_textures_built = 0;
    level_parts_loaded = 0;
    s_object_art_cache = false;
}

void release_level_parts(u32 mask)
{
    // Remembered before the bits are cleared, so that level_textures_built is reset just when
    // textures were loaded and the mask drops them. With parts 5 loaded, a mask of 1 leaves 4 and
    // resets it; a mask of 4 leaves 1 and keeps it.
    const bool had_textures = (level_parts_loaded & 1) != 0;
    level_parts_loaded &= ~mask;
    if (had_textures && (mask & 1))
        level_textures_built = 0;
}

void load_level_parts(u32 mask)
{
    // With a requested loop of -1 nothing is loaded and no bit is set, so level_parts_loaded stays
    // true to what is there.
    if (loop_requested == -1)
        return;
    // Bit 0 is the one part with loading work here; the other bits are just recorded.
    if (mask & 1)
        tarvo::Render().LoadLevelTextures();
    level_parts_loaded |= mask;
}

// The base files are set first because the three loads at the end read through these items. A
// missing file leaves its item's base as it was, and the load then uses that.
void load_default_ui_resources()
{
    static const char* const k_defaults[3][2] = {{"gamepal.res", "gamepal"},
                                                 {"menufont.unicode.res", "menufont"},
                                                 {"menu.english.res", "menustrings"}};
    for (const auto& d : k_defaults)
    {
        if (datapath_file_exists(datapath_find("res"), d[0]))
        {
            // Base set, patch list emptied.
            vd::ResourceItemReplaceBase(d[1], d[0]);
        }
        else
            zulPlatform::cApp->Printf("Warning: Unable to set base for %s: file %s not found\n", d[1], d[0]);
    }
    load_game_palette();
    load_menu_font();
    load_menu_strings();
}

void free_classic_screen_buffer()
{
    std::free(classic_screen_buffer);
    // Cleared so that a second call frees nothing. classic_game_shutdown does not free this
    // buffer, which gfx_init was given to draw into, so call this after the last drawing.
    classic_screen_buffer = nullptr;
}

void classic_game_init()
{
    loop_current = LOOP_MENU;
    loop_table_init();
    vd::cSlices->LayoutHud();
    // Must exist before classic_game_startup hands it to gfx_init; one zeroed byte for each of 640
    // * 480 pixels, 307200 in all.
    classic_screen_buffer = static_cast<u8*>(std::calloc(640 * 480, 1));
    crt_srand(0);
    // The package scan looks files up through the data paths, so they are
    // linked first (once: linking again would list every folder twice).
    datapath_init_defaults();
    tarvo::Shell().ShellInit();
    classic_game_startup();
    // The menu becomes the requested loop and the current one is set to -1, so the main loop
    // enters the menu as an ordinary change of loop.
    loop_requested = loop_current;
    game_request_flags |= LOOP_CHANGE_PENDING;
    loop_current = -1;
}

void init_level_map()
{
    LevelMap& m = level_map;
    m.header[0] = MAP_SIZE;
    m.header[1] = MAP_SIZE;
    m.header[2] = 6;
    m.header[3] = 6;
    m.header[4] = 3;
    m.tiles = level_tiles;
    m.cyberspace = 0;
    // Resets each 16-byte tile: bytes 0 to 11 become zero, bytes 12 and 13 the word 255, and byte
    // 15 zero. Byte 14 loses its upper four bits and keeps its lower four.
    for (MapTile& t : level_tiles)
    {
        u8* b = reinterpret_cast<u8*>(&t);
        std::memset(b, 0, 12);
        const u16 word = 255;
        std::memcpy(b + 12, &word, 2);
        b[14] &= 0x0F;
        b[15] = 0;
    }
    note_level_tile_edit();
    // Freed before it is set up again, so that a repeated call does not leave the old schedule's
    // memory behind.
    schedule_free(&m.schedule);
    if (schedule_init(&m.schedule, LEVEL_SCHEDULE_CAPACITY) != 0)
        report_critical_error(0x3000);
    schedule_level_map = &level_map;
}

// The order matters: ResInit comes before the steps that open resources, gfx_init before the
// palette is set, and the timer's period and callback before the sound start. classic_game_init
// must have made the screen buffer and linked the data paths.
void classic_game_startup()
{
    // The classic probe could not see an allocation fail (a failed tagged
    // allocation is fatal), so the figure is the one every probe reached.
    available_memory = AVAILABLE_MEMORY_ALL;
    ResInit();
    const u32 ms = SDL_GetTicks();
    // Stream 0 takes the low 16 bits of the millisecond clock, so 70000 ms gives 4464. The other
    // four are seeded from the upper halves of its draws, so that one clock value settles all
    // five.
    rnd_seed(&rnd_streams[0], ms & 0xFFFF);
    for (int i = 1; i < 5; ++i)
        rnd_seed(&rnd_streams[i], rnd_next(&rnd_streams[0]) >> 16);
    tw_format_string_lookup = &format_ref_lookup;
    // The 2D library draws the classic screen into the buffer the init made.
    gfx_init(classic_screen_buffer);
    ui_init_shift_table();
    init_level_map();
    physics_init();
    tarvo::Interface().SideIconsInitPositions();
    if (schedule_init(&global_schedule, GLOBAL_SCHEDULE_CAPACITY) != 0)
        report_critical_error(0x3000);
    tarvo::Render().InitRenderOctantTables();
    // Seeded again so that the C random sequence stands at the same point here on each start,
    // however many numbers the steps above have drawn.
    crt_srand(0);
    tarvo::Render().InitStarField();
    OpenAudio();
    sound_timer_period_us = k_game_timer_period_us;
    sound_timer_callback = &GameTimerTick;
    // The game clock counts through sound_timer_callback: the sound timers
    // get no clock hook of their own.
    music_game_clock = &game_tick_counter;
    sound_classic_startup(nullptr);
    palette_init_effects();
    // The screen's canvases are made by their owners on the slice set's
    // bitmaps: the automap's full-screen canvas here, the vitals bars by
    // game_screen_init, the ware progress line when it is first drawn.
    tarvo::Interface().GameScreenInit();
    tarvo::Interface().GameScreenCreateRegions();
    tarvo::Menus().BuildPages();
    cutscene_init_region();
    if (tw_hash_init(&hotkey_table, 50, HOTKEY_ENTRY_SIZE, &ui_hotkey_hash, &ui_hotkey_compare) != 0)
        zulPlatform::cApp->Warning("Unable to create the hot-key table\n");
    // The regions under the pointer get one pointer-move event per tic.
    ui_pointer_tick_events = true;
    create_game_canvases();
    tarvo::Render().InitRendererViews();
    PlayerRecord* p = classic_player();
    for (u8& d : p->difficulty)
        d = 2;
    music_countdown = 95;
    load_default_ui_resources();
    tarvo::Shell().LoadSelectedMission();
    tarvo::Menus().BuildLanguageList();
    zulPlatform::cApp->Printf("Classic game started: %d bytes of memory\n", available_memory);
}

// Undoes the start. The timer callback goes first, so no tick runs while the rest is taken apart,
// and the classic sound stops before CloseAudio closes the mixer under it. The resource files are
// closed after the owners of art, pages and tables have let go of theirs.
void classic_game_shutdown()
{
    sound_timer_callback = nullptr;
    restart_sound_timer();
    cutscene_shutdown();
    sound_classic_shutdown();
    // The slice set may already be gone at this point, and its canvases with it.
    if (vd::cSlices)
        for (i32 bitmap : {17, 21, 22, 30})
            vd::cSlices->ReleaseCanvas(bitmap);
    schedule_free(&level_map.schedule);
    schedule_level_map = nullptr;
    schedule_free(&global_schedule);
    CloseAudio();
    free_object_art_cache();
    tarvo::Interface().InterfaceFreeAll();
    tarvo::Menus().FreePages();
    free_palette_tables();
    hotkey_table_free();
    palette_shutdown_effects();
    close_game_resources();
    ResCloseAllResFiles();
    // Strings come from the resource files just closed, so later formatting must not look them up
    // through this hook.
    tw_format_string_lookup = nullptr;
    zulPlatform::cApp->Printf("Classic game shut down\n");
}

void startup_register_settings()
{
    Cvar_Register({&load_all_critters});
}
