// The classic game's texts, fonts and interface art: the resource files of
// the resource table's items "strings", "menustrings", "menufont",
// "gamefont", "mfdart", "alog" and "bark", opened in a fixed order at
// start-up, mission load and language change, and the string lookups the
// rest of the classic code uses.
//
// Usage: open_game_resources();
//        char name[64]; get_string_by_ref(RES_REF(0x868, 2), name, sizeof name);
#pragma once
#include "source/libraries/res/res.h"
#include "zulEngine/source/common/ztypes.h"

// File slots, -1 while not open.
extern i32 menu_strings_file;
extern i32 game_strings_file;
extern i32 menu_font_file;
extern i32 game_font_file;
extern i32 mfd_art_file;
extern i32 alog_file;
extern i32 bark_file;
// The fonts of resources 622, 623 and 621, for the front-end menus.
extern void* menu_fonts[3];
// The inventory's per-type letters (string 81 of resource 2156), zero-ended.
extern u32 type_letters[32];

// With dst: copies at most dst_len - 1 bytes and terminates; without: the
// string inside the resource. An index past the resource's count, or a
// missing resource, gives the empty string.
const char* get_string_by_ref(ResRef ref, char* dst, size_t dst_len);
// The name of an object type (class << 16 | subclass << 8 | type), from
// the type names (resource 36).
const char* get_object_name(u32 triple, char* dst, size_t dst_len);
const char* format_ref_lookup(u32 ref);

void load_menu_strings();
void load_menu_font();
void open_game_strings();
void open_game_resources();
struct PlayerRecord;
// The MFD slots a game starts with: weapon, item, map, target and the empty
// function in slots 0-4, in use (a blinking slot keeps blinking).
void fill_start_mfd_slots(PlayerRecord* p);
// Closes every file slot kept here.
void close_game_resources();
