// The front-end pages over the widget toolkit: the classic mode loop's
// title and set-up mode (loop 9) with its four callbacks, the start-up
// sequence of logo cutscenes and splash pictures, the title and in-game
// menus, page switching, going back, the menu tunes, the `misload` command
// and the load and save page requests. The options, new game, missions and
// mods, load and save pages plug into the same switch.
//
// Usage (the classic game): menu_build_pages() once at start-up; the loop
// table's row for mode 9 holds menu_loop_enter/exit/draw/tick.
#pragma once
#include "source/tarvo/core/menuHooks.h"
#include "zulEngine/source/common/ztypes.h"

struct MenuSplashStep
{
    i32 duration; // classic ticks; 0 ends the sequence
    u32 picture;  // resource reference, 0 none
    i32 fade;     // 1 in, -1 out, 0 none
};
extern const MenuSplashStep menu_splash_table[10];

// Installs the menus' side of the game shell (vdMenuScreen) and of the
// classic game (ClassicMenus), and adds the command "misload".
void menu_install_hooks();
void menu_build_pages();
// Shutdown: the widget system's pages, root region, focus context, cursors
// and resource file, and the queued input.
void menu_free_pages();
void menu_loop_enter();
// The loop that was current before the menu's (the mode loop makes the menu
// current before entering it): kind 0 returns there.
void menu_note_entered_from(i32 loop);
// That loop (1 is the full-screen view).
i32 menu_entered_from();
void menu_loop_exit();
void menu_loop_draw();
void menu_loop_tick();
void menu_show_page(i32 kind);
void menu_go_back();
void menu_on_activate(i32 double_click, i32 page_id, i32 widget_id);
void menu_on_key(i32 unused, i32 key, i32 character);
void menu_request_load_page();
// True when it opened the menu.
bool menu_request_save_page();
void menu_play_music(i32 tune);
void menu_stop_music();
void menu_splash_step(bool skip);
// The text scroller of the credits and end-text pages over a string
// resource; the draw and a step (a key's worth of lines) answer true once
// the text has ended.
void menu_scroller_start(i32 resource);
bool menu_scroller_draw();
bool menu_scroller_step(i32 amount);
// Frees the scroller when its page is left.
void menu_scroller_free();
void menu_refresh_title();
// The root's current page id, -1 none.
i32 menu_current_page();
// Queues an engine input event for the menu's next tick (main thread).
void menu_queue_event(const struct zulInputEvent& event);
// New game, load and save pages (menuSaves.cpp).
#define MENU_SAVE_SLOTS 8
#define MENU_SAVE_NAME_SIZE 32
extern char menu_save_names[MENU_SAVE_SLOTS][MENU_SAVE_NAME_SIZE];
extern i32 menu_failed_starts;
extern i32 menu_name_flash_end;
extern const char menu_allowed_name_chars[];
void menu_build_save_list();
// Forgets what the list found in each slot: the next build reads every save
// again (another save folder, or a test that starts afresh).
void menu_forget_save_list();
void menu_build_new_game_page();
void menu_build_load_page();
void menu_build_save_page();
void menu_refresh_difficulty();
// The signed-in platform user's name as the player name, once per run.
void menu_take_platform_name();
extern bool menu_platform_name_taken;
void menu_new_game_key(i32 key, i32 character);
void menu_new_game_activate(i32 widget_id);
void menu_load_activate(i32 widget_id);
void menu_save_activate(i32 widget_id);
// Ends the name label's flash when its time has come.
void menu_update_name_flash();
// Missions and mods (menuMissions.cpp).
extern i32 menu_selected_mission, menu_selected_mod;
void menu_build_missions_page();
void menu_build_mission_list();
void menu_build_mod_list();
void menu_refresh_missions();
void menu_refresh_mods();
void menu_missions_entered();
void menu_missions_activate(i32 double_click, i32 widget_id);
// Options pages (menuOptions.cpp).
void menu_collect_display_modes();
void menu_collect_midi_devices();
void menu_build_options_page();
void menu_build_language_list();
void menu_options_activate(i32 widget_id);
// Each menu frame: the bindings page's hint, or the other commands on the
// key the last capture bound.
void menu_update_binding_note();
extern i32 menu_selected_mode;
extern i32 menu_binding_group;
// Back to the state before menu_build_pages and the first run of the menus:
// the binding group, the failed starts, the platform name not yet taken and
// no mission or mod selected (tests).
void menu_reset();
