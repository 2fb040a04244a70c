// What the classic game shares with the front-end menus, which sit above it:
// the menus' state record (the game sets the page the menus return to), the
// slots saved games occupy, and the menu operations the game starts (page
// building at start-up, the mode loop's row for mode 9, the load and save
// page requests). The menus fill the slots from their bind (bind_lib_menu);
// an empty slot that is called is named once in the log.
//
// Usage: menu_state.base_page = MENU_TITLE; HOOK_CALL(menu_hooks, loop_tick);
#pragma once
#include "zulEngine/source/common/ztypes.h"

enum MenuPageKind
{
    MENU_RETURN_TO_GAME = 0,
    MENU_TITLE = 2,
    MENU_INGAME = 3,
    MENU_OPTIONS = 4,
    MENU_NEW_GAME = 5,
    MENU_MISSIONS = 6,
    MENU_LOAD = 7,
    MENU_SAVE = 8,
    MENU_SPLASH = 11,
    MENU_LOGO_1 = 12,
    MENU_LOGO_2 = 13,
    MENU_LOGO_3 = 14,
    MENU_CREDITS = 15,
    MENU_END_TEXT = 16,
    MENU_INTRO = 17,
    MENU_QUIT = 18,
};

struct MenuState
{
    i32 base_page;
    i32 startup_step;
    i32 splash_first_step;
    i32 splash_step;
    i32 step_start, step_end;
    i32 requested_cutscene;
    bool in_game;
    bool menu_active;
    bool music_playing;
    bool play_intro_after_splash;
    bool pointer_hidden;
    bool keep_palette;
    char title_text[256];
};
extern MenuState menu_state;
// Bit n: save slot n holds a game (the load page's list).
extern u32 menu_saved_slots;

struct MenuHooks
{
    // The pages, built once at start-up and freed at shutdown; the language
    // list of the options page.
    void (*build_pages)();
    void (*build_language_list)();
    void (*free_pages)();
    // The menus' part of the mode loop's row for mode 9; the mode the menus
    // were entered from.
    void (*loop_enter)();
    void (*loop_exit)();
    void (*loop_draw)();
    void (*loop_tick)();
    void (*note_entered_from)(i32 loop);
    // The load and save pages asked for by the hot keys (save: false when
    // no game runs).
    void (*request_load_page)();
    bool (*request_save_page)();
};
extern MenuHooks menu_hooks;
