// Bringing the classic game up once per process and down again: the
// support libraries, the level map and schedules, random numbers, digital
// audio, the 280-per-second game timer, the game screen, the palette tables,
// the default fonts and strings, the mission and the menus. Between the two,
// the mission manager rebuilds the palette tables, the atlas contents and the
// object-art cache for each mission with the operations here.
//
// Usage (the game loop, main thread): classic_game_init(); ... classic_game_shutdown();
#pragma once
#include "source/libraries/dstruct/twhash.h"
#include "source/tarvo/core/randomStreams.h"
#include "source/tarvo/objects/levelmap.h"
#include "zulEngine/source/common/ztypes.h"

#define AVAILABLE_MEMORY_ALL (25 * 8010000)
#define PRELOAD_MAX_RESOURCE 3072

extern i32 available_memory;
extern u32 level_parts_loaded;
extern u8 level_textures_built;
extern u32 level_parts_mask;
extern u8 classic_audio_open;
// The hot keys by key code (entries of HOTKEY_ENTRY_SIZE bytes, looked up
// with the UI library's hot-key hash and compare).
#define HOTKEY_ENTRY_SIZE 48
extern TwHashTable hotkey_table;
// The level map the start-up creates and the shutdown frees.
// The palette tables.
extern u8* palette_mix_tables; // 16 x 256
extern u8* palette_tint_tables[9];
extern bool palette_tables_built;
// The 640 x 480 classic screen memory.
extern u8* classic_screen_buffer;

// The one level map (level_map, over level_tiles): header, blank tiles and
// an empty level schedule, which the game-time schedule runs from then on.
void init_level_map();
void classic_game_startup();
void classic_game_shutdown();
void load_default_ui_resources();
void load_game_palette();
// The game's palette as load_game_palette read it, kept so that screens
// which load palettes of their own (menu backgrounds) can put it back.
extern u8 game_base_palette[768];
extern bool game_base_palette_loaded;
// Puts the base palette back into the 2D library and on the device (all 256
// entries, packed colours recomputed) and reapplies the brightness of the
// "gamma" setting. Nothing happens before the palette was loaded.
void palette_restore_game();
void load_inverse_palette();
void init_palette_tables();
void free_palette_tables();
void preload_atlas_bitmaps();
void free_object_art_cache();
// The object art loader reports that its art is in place: the next
// free_object_art_cache has something to drop.
void mark_object_art_loaded();
void release_level_parts(u32 mask);
void load_level_parts(u32 mask);
void free_classic_screen_buffer();

// The cvar that makes the preload pack every critter's art.
bool load_all_critters_on();
