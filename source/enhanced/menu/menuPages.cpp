// The page framework: building, switching, going back, the start-up
// sequence and splash, and the loop callbacks of the title mode.
#include "source/tarvo/core/menuHooks.h"
#include "source/enhanced/menu/menuPages.h"

#include <cstdio>
#include <cstring>

#include "source/enhanced/menu/bind.h"
#include "source/enhanced/menu/pws.h"
#include "source/host/vdGameHooks.h"
#include "source/present/vdPresentSteps.h"
#include "source/enhanced/vdGameLoop.h"
#include "source/enhanced/vdMission.h"
#include "source/enhanced/vdResTable.h"
#include "source/libraries/res/res.h"
#include "source/libraries/ui/event.h"
#include "source/tarvo/core/gameState.h"
#include "source/tarvo/objects/playerState.h"
#include "zulEngine/source/framework/actions.h"
#include "zulEngine/source/framework/console.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/platform/input.h"
#include "zulEngine/source/common/platformApp.h"
#include "source/tarvo/sound/sndcall.h"
#include "source/present/vdSliceSet.h"
#include "source/tarvo/gamesys/classicGameHooks.h"
#include "source/tarvo/gamesys/gameViewTick.h"
#include "source/tarvo/gamesys/startup.h"
#include "source/tarvo/gamesys/saveSlots.h"
#include "source/tarvo/gamesys/cursorSlice.h"
#include "source/tarvo/gamesys/cutscene/cutscene.h"
#include "source/tarvo/neural/hud/messageLineSteps.h"
#include "source/tarvo/gamesys/gameThreadQueue.h"
#include "source/tarvo/utils/uiMisc.h"

// Runs the front-end menu as a mode of the game loop. menu_build_pages lays out the pages once,
// menu_loop_enter picks the page to open from startup_step or base_page, and menu_show_page is the
// switch that clicks, going back and the start-up sequence pass through. After a switch,
// page_entered does the new page's own work, such as music, lists or a cutscene request. The state
// is shared through menu_state: input and cutscene requests wait there or in g_queue until
// menu_loop_tick, while menu_loop_draw advances the timed splash and the text scroller.
const MenuSplashStep menu_splash_table[10] = {
    {0, 0, 0},    {100, RES_REF(1850, 0), 1}, {800, 0, 0},
    {100, 0, -1}, {100, RES_REF(1850, 3), 1}, {1000, 0, 0},
    {100, 0, -1}, {100, RES_REF(1850, 4), 1}, {1000, 0, 0},
    {100, 0, -1},
};

// Read on menu entry while a logo step is due. When off, the logo cutscenes are passed over and
// the splash starts from its first picture instead of its second.
static zulCvar g_showintromovie(zulCvar::kListed, "g_showintromovie", "1", "Play intro movies on startup",
                                0x11);

namespace
{
const char* const kTunes[2] = {"titloop.xmi", "endloop.xmi"};
const i32 kTuneSequences[2] = {3, 4};
// Indexed by button id, which starts at 1, so entry 0 is a filler. The string tables below have no
// filler and are indexed by id - 1; a new button needs its entry at the matching place in both.
const i32 kTitleTargets[7] = {0,        MENU_MISSIONS, MENU_NEW_GAME, MENU_LOAD, MENU_OPTIONS, MENU_CREDITS,
                              MENU_QUIT};
const i32 kIngameTargets[6] = {0, MENU_RETURN_TO_GAME, MENU_OPTIONS, MENU_SAVE, MENU_LOAD, MENU_TITLE};
const i32 kTitleStrings[6] = {129, 147, 149, 151, 148, 152};
const i32 kIngameStrings[5] = {0, 151, 150, 149, 1};
const i32 kMenuStrings = 2150;

// Filled by menu_queue_event and drained by menu_loop_tick. It is null before the pages are built
// and after they are freed, and events arriving then are dropped.
zulInputEventQueue* g_queue;
int g_splash_slot = -1;
bool g_first_entry = true;
// The loop that MENU_RETURN_TO_GAME goes back to.
i32 g_entered_from_loop = 1;

// Asks the mode loop for a change at its next tick.
void RequestLoop(i32 loop)
{
    loop_requested = (i16)loop;
    game_request_flags |= LOOP_CHANGE_PENDING;
}

// A slice's colour as an opaque grey level (the fades).
void SetSliceGrey(i32 slice, u8 grey)
{
    if (vd::cSlices)
        vd::cSlices->SetColor(slice, 0xFF000000u | grey * 0x010101u);
}

i32 now_ticks()
{
    return (i32)game_tick_counter;
}

// Makes page n the current container and remembers the previous one on a stack. Each call needs a
// matching end_page, or later widgets would go to the wrong page.
void begin_page(i32 n)
{
    pws_open_page(n);
    pws_container_stack.Push(pws_current);
    pws_current = &pws_containers[n];
}

void end_page()
{
    pws_current = pws_container_stack.Top();
    pws_container_stack.Pop();
}

// Addresses the page by number rather than through pws_current, so it also works after end_page
// and while the menu is running, as the splash does to change its picture.
void set_background(i32 n, u32 ref, bool wide)
{
    pws_containers[n].background = ref;
    pws_containers[n].has_background = 1;
    pws_containers[n].wide_background = wide;
}

PwsLabel* add_button(i32 id, i32 x, i32 y, i32 w, i32 h, u32 art, u32 text, i32 dx, i32 dy)
{
    PwsLabel* b = (PwsLabel*)pws_add_widget(PWS_BUTTON, id, x, y, w, h, 1, 1);
    b->art = art;
    b->text_ref = text;
    b->text_dx = (i16)dx;
    b->text_dy = (i16)dy;
    return b;
}

// The id 16 lies above the button ids, and menu_refresh_title finds the label by it. That method
// rewrites the title_text buffer without assigning the label's text again, so the label depends on
// that buffer staying in place.
void add_title_label()
{
    pws_style_normal = 87;
    pws_style_font = 1;
    PwsLabel* l = (PwsLabel*)pws_add_widget(PWS_LABEL, 16, 0, 0, 640, 108, 0, 0);
    l->text_dx = 82;
    l->text_dy = 52;
    l->text = menu_state.title_text;
}

// The title art and the game's title behind the column of buttons of the
// title and the in-game menu.
void begin_title_page(i32 n)
{
    begin_page(n);
    set_background(n, RES_REF(0x26C, 0), false);
    add_title_label();
    // add_title_label leaves its own normal style set, so the buttons' styles have to be set after
    // it.
    pws_style_normal = 55;
    pws_style_focus = 51;
}

void build_title()
{
    begin_title_page(MENU_TITLE);
    // Ids 1 to 6 are what menu_on_activate looks up in kTitleTargets. The rows are 60 apart and 60
    // high, so they touch: the first starts at y 115, the sixth at 415 and ends at 475.
    for (i32 n = 1; n <= 6; ++n)
        add_button(n, 154, 115 + 60 * (n - 1), 344, 60, RES_REF(0x26C, 6),
                   RES_REF(kMenuStrings, kTitleStrings[n - 1]), 32, 14);
    end_page();
}

void build_ingame()
{
    begin_title_page(MENU_INGAME);
    pws_style_selected = 59;
    // Button 3 must remain the save entry: page_entered looks it up by that id to mark it when
    // saving is blocked.
    for (i32 n = 1; n <= 5; ++n)
        add_button(n, 154, 127 + 67 * (n - 1), 344, 60, RES_REF(0x26C, 6),
                   RES_REF(kMenuStrings, kIngameStrings[n - 1]), 34, 14);
    end_page();
}

// A page whose one button covers everything: a click anywhere.
void build_click_page(i32 n)
{
    begin_page(n);
    // Reaches from -640 to 1280 across and from -480 to 960 down, a whole 640 by 480 page beyond
    // each edge, so clicks beside the page count too.
    add_button(1, -640, -480, 1920, 1440, 0, 0, 0, 0);
    end_page();
}

bool save_blocked()
{
    return classic_save_block() != 0;
}

// Clears the value, time and deferral of the actions before play resumes, so that nothing held or
// waiting from before the menu carries over into the game.
void reset_action_states()
{
    for (actionState& s : zulActions::GetStates(0))
    {
        s.value = 0;
        s.tic = 0;
        s.deferred = ZUL_ACTION_NO_DEFER;
    }
}

// Does the work of arriving at a page, after the toolkit has already switched to it. It can switch
// pages again itself, as a blocked save does, so menu_show_page may be running twice at once, one
// call inside the other.
void page_entered(i32 from, i32 kind)
{
    switch (kind)
    {
        case MENU_TITLE:
            if (from == MENU_SPLASH)
                menu_play_music(0);
            else if (from == MENU_INGAME)
            {
                switch_off_timed_effects(1);
                menu_state.in_game = false;
                // The game left behind is no longer the player's: a new
                // game asks for a name again rather than offering the last.
                player_state.name[0] = 0;
                menu_play_music(0);
            }
            // From here on, going back from a sub-page leads to the title; the in-game case below
            // sets the same field for its own menu.
            menu_state.base_page = MENU_TITLE;
            menu_refresh_title();
            break;
        case MENU_INGAME:
        {
            menu_refresh_title();
            if (PwsWidget* save = pws_find_widget(&pws_containers[MENU_INGAME], 3))
                save->selected = save_blocked();
            menu_state.base_page = MENU_INGAME;
            break;
        }
        case MENU_MISSIONS:
            menu_missions_entered();
            break;
        case MENU_NEW_GAME:
            menu_failed_starts = 0;
            menu_take_platform_name();
            menu_refresh_title();
            menu_refresh_difficulty();
            break;
        case MENU_SAVE:
            // The in-game button leads here even when saving is blocked, so the check is made
            // again on arrival and sends the player back to the in-game menu.
            if (save_blocked())
                menu_show_page(MENU_INGAME);
            break;
        case MENU_SPLASH:
            // One before the first step, because menu_splash_step advances before it looks at the
            // table.
            menu_state.splash_step = menu_state.splash_first_step - 1;
            menu_splash_step(false);
            break;
        case MENU_LOGO_1:
        case MENU_LOGO_2:
        case MENU_LOGO_3:
            // Gives 64, 65 and 66 for the three logos, which relies on their page numbers being
            // consecutive. The cutscene is started by the next menu_loop_tick, not here.
            menu_state.requested_cutscene = 64 + (kind - MENU_LOGO_1);
            break;
        case MENU_CREDITS:
            menu_scroller_start(2172);
            // Coming from the end text, the music already playing is kept; from elsewhere the menu
            // tune gives way to the credits theme. With music off neither call is made.
            if (from != MENU_END_TEXT && sound_music_on())
            {
                menu_stop_music();
                sound_start_theme(7);
            }
            break;
        case MENU_END_TEXT:
            menu_scroller_start(2177);
            break;
        case MENU_INTRO:
            menu_state.requested_cutscene = 1;
            break;
        default:
            break;
    }
}

void post_misload(i32 id);

// Hands the load to the game thread instead of doing it inside the command. An argument that is
// not a number becomes 0 through atoi, and so loads package 0.
void cmd_misload()
{
    if (Cmd_Argc() < 2)
    {
        if (zulPlatform::cApp)
            zulPlatform::cApp->Printf("usage: misload <id>\n");
        return;
    }
    post_misload(atoi(Cmd_Argv(1)));
}

// Holds a single id. If two commands are posted before the first one runs, both runs load the
// later id.
i32 g_misload_id;
void run_misload()
{
    // Checked when the queued call runs, not when the command is typed, since the player may have
    // entered a game in between. Outside the title's menus the request is dropped.
    if (menu_state.base_page != MENU_TITLE)
        return;
    menu_stop_music();
    vdMissionLocal& m = vd::Mission();
    i32 id = g_misload_id;
    // An id outside the list falls back to package 0 rather than failing.
    if (id < 0 || id >= m.GetPackageCount())
        id = 0;
    m.Select(id);
    menu_selected_mission = m.GetCurrent();
    m.LoadMission();
    m.UploadGpuResources();
    menu_play_music(0);
    // The loaded mission may bring its own packages and languages: the lists
    // shown are built again.
    if (menu_current_page() == MENU_MISSIONS)
    {
        menu_refresh_missions();
        menu_refresh_mods();
    }
    menu_refresh_title();
    menu_build_language_list();
    pws_mark_dirty();
}

void post_misload(i32 id)
{
    g_misload_id = id;
    post_plain_call_to_game_thread(&run_misload);
}

} // namespace

i32 menu_current_page()
{
    return pws_root ? pws_current_page(0) : -1;
}

void menu_queue_event(const zulInputEvent& event)
{
    if (g_queue)
        g_queue->Push(event);
}

// The next menu_loop_enter counts as the first again, so it looks once more for a saved game to
// decide whether the intro follows the splash.
void menu_reset()
{
    menu_state = MenuState{};
    g_first_entry = true;
    g_entered_from_loop = 1;
    delete g_queue;
    g_queue = nullptr;
    menu_binding_group = 0;
    menu_failed_starts = 0;
    menu_name_flash_end = 0;
    menu_platform_name_taken = false;
    menu_selected_mission = -1;
    menu_selected_mod = -1;
}

void menu_free_pages()
{
    pws_shutdown();
    delete g_queue;
    g_queue = nullptr;
}

void menu_build_pages()
{
    menu_state = MenuState{};
    menu_state.base_page = MENU_TITLE;
    menu_state.startup_step = MENU_LOGO_1;
    menu_state.splash_first_step = 1;
    // menu_loop_tick starts a cutscene for any value from 0 up, so none has to be -1.
    menu_state.requested_cutscene = -1;
    // An existing queue is kept, so building the pages again does not lose events already waiting.
    if (!g_queue)
        g_queue = new zulInputEventQueue;
    pws_init();
    menu_collect_display_modes();
    menu_collect_midi_devices();
    pws_on_activate = &menu_on_activate;
    pws_on_key = &menu_on_key;
    begin_page(MENU_SPLASH);
    add_button(1, -640, -480, 1920, 1440, 0, 0, 0, 0);
    end_page();
    // Gives the splash page a picture before its first step; menu_splash_step replaces it whenever
    // a step brings one.
    set_background(MENU_SPLASH, RES_REF(1850, 3), true);
    build_click_page(MENU_CREDITS);
    build_click_page(MENU_END_TEXT);
    build_title();
    menu_build_missions_page();
    menu_build_new_game_page();
    menu_build_load_page();
    menu_build_save_page();
    menu_build_options_page();
    build_ingame();
    menu_build_mission_list();
    menu_build_mod_list();
    // Goes straight to the toolkit and not through menu_show_page, so page_entered does not run
    // and no music starts while building. menu_loop_enter does the real first switch.
    pws_show_page(0, MENU_TITLE);
}

// Copies the current mission's title into the shared buffer, or empties it and uses picture 7 when
// no mission is current (0 or below). Call it whenever the current mission may have changed.
void menu_refresh_title()
{
    vdMissionLocal& m = vd::Mission();
    i32 cur = m.GetCurrent();
    u32 art = 0;
    if (cur <= 0)
    {
        menu_state.title_text[0] = 0;
        art = RES_REF(0x26C, 7);
    }
    else
    {
        const char* t = m.GetPackageTitle(cur);
        // At most 255 bytes, cut at a character boundary.
        size_t n = t ? strlen(t) : 0;
        if (n > 255)
        {
            n = 255;
            // Looks at the first byte left out. While that is a UTF-8 continuation byte, the cut
            // moves back: for a three-byte character at bytes 254 to 256, n goes from 255 to 254
            // and the whole character is dropped.
            while (n > 0 && ((u8)t[n] & 0xC0) == 0x80)
                --n;
        }
        if (n)
            memcpy(menu_state.title_text, t, n);
        menu_state.title_text[n] = 0;
    }
    // The widget list is a ring whose head is the container's own node, so the walk ends on
    // returning to it.
    for (i32 page : {MENU_TITLE, MENU_INGAME})
        for (PwsNode* n = pws_containers[page].widgets.next; n != &pws_containers[page].widgets; n = n->next)
            if (n->owner->id == 16)
                ((PwsLabel*)n->owner)->art = art;
    pws_mark_dirty();
}

// Requests that are not pages (return to game, quit) and refusals come first and leave the current
// page as it is. Then the old page is cleaned up, the toolkit switches, and page_entered runs with
// the old page's number. Cleaning up must come before the switch, and page_entered after it,
// because it may itself ask for another page.
void menu_show_page(i32 kind)
{
    i32 b = menu_current_page();
    bool hides = kind >= MENU_SPLASH && kind <= MENU_LOGO_3;
    if (hides != menu_state.pointer_hidden)
    {
        menu_state.pointer_hidden = hides;
        hide_pointer(hides);
    }
    if (kind == MENU_RETURN_TO_GAME)
    {
        reset_action_states();
        i32 loop = g_entered_from_loop;
        // The automap may no longer be open to return to; the menu then stays up and no loop
        // change is requested.
        if (loop == 8 && !classic_can_return_to_automap())
            return;
        RequestLoop(loop);
        return;
    }
    if (kind == MENU_QUIT)
    {
        vd_post_main_command("quit");
        return;
    }
    // These two pages are refused until the mission's resources are on the GPU. The click has no
    // effect and can be repeated later.
    if ((kind == MENU_NEW_GAME || kind == MENU_CREDITS) && !vd::Mission().IsGpuReady())
        return;
    if (b == MENU_SPLASH && kind != MENU_SPLASH)
    {
        // The splash may be left in the middle of a fade or at black, so the slice goes back to
        // full brightness for the next page. The palette flag makes menu_loop_exit restore the
        // game's palette.
        SetSliceGrey(2, 255);
        pws_palette_changed = true;
    }
    if (b == MENU_CREDITS && kind != MENU_CREDITS)
    {
        menu_stop_music();
        menu_play_music(0);
        menu_scroller_free();
    }
    if (b == MENU_END_TEXT && kind != MENU_END_TEXT)
        menu_scroller_free();
    pws_show_page(0, kind);
    // App runs wait on this line before they press the page's keys.
    if (menu_current_page() == kind && zulPlatform::cApp)
        zulPlatform::cApp->Printf("Menu page %d\n", kind);
    page_entered(b, kind);
    pws_mark_dirty();
    pws_update_hover();
}

// Steps back according to the current page and otherwise to base_page. On the title there is
// nowhere to go, and from the in-game menu it resumes the game.
void menu_go_back()
{
    switch (menu_current_page())
    {
        case MENU_TITLE:
            return;
        case MENU_INGAME:
            menu_show_page(MENU_RETURN_TO_GAME);
            return;
        case MENU_MISSIONS:
            vd::Mod().RestoreState();
            break;
        case MENU_SPLASH:
            if (menu_state.play_intro_after_splash)
            {
                // Cleared before the intro is shown, so it follows the splash once.
                menu_state.play_intro_after_splash = false;
                menu_show_page(MENU_INTRO);
                return;
            }
            break;
        case MENU_END_TEXT:
            menu_show_page(MENU_CREDITS);
            return;
        default:
            break;
    }
    menu_show_page(menu_state.base_page);
}

void menu_on_activate(i32 double_click, i32, i32 widget_id)
{
    // The toolkit's -1 means back rather than a widget; 0 and other negative ids are ignored,
    // which also protects the table lookups below.
    if (widget_id == -1)
    {
        menu_go_back();
        return;
    }
    if (widget_id <= 0)
        return;
    switch (menu_current_page())
    {
        case MENU_TITLE:
            if (widget_id <= 6)
                menu_show_page(kTitleTargets[widget_id]);
            break;
        case MENU_INGAME:
            if (widget_id <= 5)
                menu_show_page(kIngameTargets[widget_id]);
            break;
        case MENU_SPLASH:
            menu_splash_step(true);
            break;
        case MENU_OPTIONS:
            menu_options_activate(widget_id);
            break;
        case MENU_MISSIONS:
            menu_missions_activate(double_click, widget_id);
            break;
        case MENU_NEW_GAME:
            menu_new_game_activate(widget_id);
            break;
        case MENU_LOAD:
            menu_load_activate(widget_id);
            break;
        case MENU_SAVE:
            menu_save_activate(widget_id);
            break;
        case MENU_CREDITS:
        case MENU_END_TEXT:
            if (menu_scroller_step(32))
                menu_go_back();
            break;
        default:
            break;
    }
}

void menu_on_key(i32, i32 key, i32 character)
{
    // Only the new-game page takes keys (name entry and difficulty).
    if (menu_current_page() == MENU_NEW_GAME)
        menu_new_game_key(key, character);
}

void menu_splash_step(bool skip)
{
    MenuState& s = menu_state;
    i32 previous_end = s.step_end;
    s.splash_step += 1;
    // A skip passes over the hold and fade-out rows to the next row with a picture: from step 1 it
    // goes by 2 and 3 and stops at 4. From step 7 it runs off the end at 10, which leaves the
    // splash.
    if (skip)
        while (s.splash_step >= 0 && s.splash_step < 10 && !menu_splash_table[s.splash_step].picture &&
               menu_splash_table[s.splash_step].duration > 0)
            s.splash_step += 1;
    if (s.splash_step < 0 || s.splash_step >= 10 || menu_splash_table[s.splash_step].duration == 0)
    {
        menu_go_back();
        return;
    }
    const MenuSplashStep& step = menu_splash_table[s.splash_step];
    i32 now = now_ticks();
    // The first step has no predecessor, and step_end may be left from an earlier showing, so its
    // time is counted from now.
    if (s.splash_step == s.splash_first_step)
        previous_end = now;
    if (step.picture)
    {
        set_background(MENU_SPLASH, step.picture, true);
        if (menu_current_page() != MENU_SPLASH)
            pws_show_page(0, MENU_SPLASH);
        pws_mark_dirty();
    }
    // A step starts where the last one was due to end, not when the frame noticed, so late frames
    // do not add up: a step due to end at 1100 and seen at 1103 still makes the next start at
    // 1100. A skip starts afresh from now.
    s.step_start = skip ? now : previous_end;
    s.step_end = s.step_start + step.duration;
}

void menu_play_music(i32 tune)
{
    // A tune already playing is left alone, so callers may ask for it freely; changing tunes needs
    // menu_stop_music first.
    if (menu_state.music_playing || tune < 0 || tune > 1)
        return;
    if (!sound_music_on())
        return;
    if (sound_play_menu_tune(kTunes[tune], kTuneSequences[tune]))
        menu_state.music_playing = true;
}

void menu_stop_music()
{
    sound_stop_menu_tune();
    menu_state.music_playing = false;
}

// Runs on each entry to the menu loop, including the return from each logo cutscene. It resets the
// toolkit's focus, hover, drag and capture, then chooses the page from startup_step, which takes
// precedence over base_page.
void menu_loop_enter()
{
    // A page that hid the pointer (a splash) may have been left without the
    // menu's exit (the intro plays from it): the pointer it hid shows again.
    if (menu_state.pointer_hidden)
        hide_pointer(false);
    menu_state.pointer_hidden = false;
    menu_state.keep_palette = false;
    palette_restore_game();
    menu_build_save_list();
    menu_name_flash_end = 0;
    if (g_first_entry)
    {
        g_first_entry = false;
        menu_state.play_intro_after_splash = !save_game_exists();
    }
    // Set around this one open and cleared straight after, so that files opened later are not
    // affected.
    res_unpack_rle_bitmaps = 1;
    g_splash_slot = ResOpenResFile("new_splash.res", RES_OPEN_READ, true, false);
    res_unpack_rle_bitmaps = 0;
    if (ResExists(622))
        pws_fonts[0] = (GfxFont*)ResGetPtr(622);
    if (ResExists(623))
        pws_fonts[1] = (GfxFont*)ResGetPtr(623);
    if (ResExists(621))
        pws_fonts[2] = (GfxFont*)ResGetPtr(621);
    // The player interface pushes the menu's busy cursor around slow work.
    if (pws_cursors[2])
        set_busy_cursor(pws_cursors[2]);
    // The menu's region, focus context and pointer become the UI library's.
    ui_current_focus = &pws_focus_context;
    pws_set_focus(nullptr);
    pws_hover = nullptr;
    pws_drag_slider_widget = nullptr;
    pws_select_edit = nullptr;
    pws_edit_field = nullptr;
    pws_capture = false;
    pws_mark_dirty();
    menu_state.menu_active = true;

    i32 page = menu_state.base_page;
    i32 step = menu_state.startup_step;
    if (step != 0)
    {
        page = step;
        if (step >= MENU_LOGO_1 && step <= MENU_LOGO_3)
        {
            // With the movies on, each entry shows one logo and stores the next step: logo 1, 2,
            // 3, then the splash from step 4. With them off, the splash comes at once from step 1
            // and nothing is left to follow.
            if (g_showintromovie.GetBool())
                menu_state.splash_first_step = 4;
            else
            {
                page = MENU_SPLASH;
                menu_state.splash_first_step = 1;
                step = MENU_SPLASH;
            }
        }
        menu_state.startup_step = step == MENU_LOGO_1   ? MENU_LOGO_2
                                  : step == MENU_LOGO_2 ? MENU_LOGO_3
                                  : step == MENU_LOGO_3 ? MENU_SPLASH
                                                        : 0;
    }
    if (menu_state.base_page == MENU_TITLE)
    {
        // The splash and logos stay without the menu tune; page_entered starts it when the splash
        // gives way to the title.
        if (page < MENU_SPLASH || page > MENU_LOGO_3)
            menu_play_music(page == MENU_END_TEXT ? 1 : 0);
    }
    else if (menu_state.base_page == MENU_INGAME)
        menu_state.in_game = true;
    menu_show_page(page);
}

void menu_note_entered_from(i32 loop)
{
    // Coming back from a cutscene, or from the menu itself, keeps the game
    // view the menu was first opened from.
    if (loop >= 0 && loop != 4 && loop != 6 && loop != 9)
        g_entered_from_loop = loop;
}

i32 menu_entered_from()
{
    return g_entered_from_loop;
}

void menu_loop_exit()
{
    if (menu_state.pointer_hidden)
        hide_pointer(false);
    menu_state.pointer_hidden = false;
    pws_set_focus(nullptr);
    menu_state.menu_active = false;
    // Needed when the splash was shown; the flag is cleared afterwards so that a later exit does
    // not restore again.
    if (pws_palette_changed)
        palette_restore_game();
    pws_palette_changed = false;
    if (g_splash_slot >= 0)
        ResCloseResFile(g_splash_slot, true);
    g_splash_slot = -1;
    // The tune is tied to the title's menus, so leaving from the in-game menu does not stop any
    // sound here.
    if (menu_state.base_page == MENU_TITLE)
        menu_stop_music();
}

void menu_loop_draw()
{
    i32 page = menu_current_page();
    if (page == MENU_SPLASH)
    {
        i32 now = now_ticks();
        if (now > menu_state.step_end)
            menu_splash_step(false);
        // The step above may have ended the splash and switched pages, so the page is asked for
        // again before fading.
        if (menu_current_page() == MENU_SPLASH && menu_state.splash_step >= 0 && menu_state.splash_step < 10)
        {
            const MenuSplashStep& step = menu_splash_table[menu_state.splash_step];
            i32 span = menu_state.step_end - menu_state.step_start;
            if (step.fade != 0 && span > 0)
            {
                // Halfway through a 100-tick fade, t is 50 * 255 / 100 = 127, which gives grey 127
                // fading in and 128 fading out. A late frame can lie past the end of the step,
                // hence the clamp.
                i32 t = (now - menu_state.step_start) * 255 / span;
                t = t < 0 ? 0 : t > 255 ? 255 : t;
                SetSliceGrey(2, (u8)(step.fade > 0 ? t : 255 - t));
            }
        }
    }
    else if (page != MENU_CREDITS && page != MENU_END_TEXT)
    {
        menu_update_name_flash();
        menu_update_binding_note();
    }
    pws_draw_frame();
    if (page == MENU_CREDITS || page == MENU_END_TEXT)
    {
        // Before the scroller, whose end leaves the page and its music.
        sound_take_pending_bar();
        if (menu_scroller_draw())
            menu_go_back();
    }
    vdPresent::SlicesShowSlice(1);
    // The frames until the cutscene takes over show none of the menu.
    if ((game_request_flags & LOOP_CHANGE_PENDING) && loop_requested == LOOP_CUTSCENE)
    {
        vdPresent::SlicesHideSlice(1);
        vdPresent::SlicesHideSlice(2);
        hide_pointer(true);
    }
}

void menu_loop_tick()
{
    zulInputEvent ev;
    while (g_queue && g_queue->TryPop(ev))
        pws_mouse_button(ev);
    // A language chosen on the options page takes effect here, once a
    // mission's resources are in place to be reloaded.
    if (vd::Mission().IsGpuReady())
        vd::ResTable().ApplyLanguageSetting();
    // The request is cleared once the cutscene has been started, so it starts once.
    if (menu_state.requested_cutscene >= 0)
    {
        start_cutscene((i8)menu_state.requested_cutscene, 0);
        menu_state.requested_cutscene = -1;
    }
}

// Opens the menu on the load page by setting startup_step, which menu_loop_enter uses once and
// then clears; base_page stays as it was, so going back leads there.
void menu_request_load_page()
{
    menu_state.startup_step = MENU_LOAD;
    RequestLoop(9);
}

bool menu_request_save_page()
{
    i32 block = classic_save_block();
    // Reasons 1 and 3 each have a message for the player; reason 2 refuses silently.
    if (block == 1 || block == 3)
    {
        message_line_show(RES_REF(2161, block == 1 ? 53 : 54));
        return false;
    }
    if (block == 2)
        return false;
    menu_state.startup_step = MENU_SAVE;
    RequestLoop(9);
    return true;
}

namespace
{
// The menus as the game loop and the mission see them.
class vdMenuScreenLocal : public vdMenuScreen
{
public:
    bool MenuActive() override { return menu_state.menu_active; }
    bool MenuCapturingKey() override { return pws_capture; }
    bool MenuCaptureBinding(const zulInputEvent& event) override
    {
        return pws_capture_binding(event, zulPlatform::EventModifiers(event));
    }
    void MenuQueueEvent(const zulInputEvent& event) override { menu_queue_event(event); }
    void MenuBuildSaveList() override { menu_build_save_list(); }
};

vdMenuScreenLocal s_menuScreen;

class ClassicMenusLocal : public ClassicMenus
{
public:
    void BuildPages() override { menu_build_pages(); }
    void BuildLanguageList() override { menu_build_language_list(); }
    void FreePages() override { menu_free_pages(); }
    void LoopEnter() override { menu_loop_enter(); }
    void LoopExit() override { menu_loop_exit(); }
    void LoopDraw() override { menu_loop_draw(); }
    void LoopTick() override { menu_loop_tick(); }
    void NoteEnteredFrom(i32 loop) override { menu_note_entered_from(loop); }
    void RequestLoadPage() override { menu_request_load_page(); }
    bool RequestSavePage() override { return menu_request_save_page(); }
};

ClassicMenusLocal s_classicMenus;
} // namespace

void menu_install_hooks()
{
    // A static inside the function, so the command is registered on the first call and stays for
    // the rest of the run.
    static zulConsoleCommand misload("misload", &cmd_misload);
    vd::Install(&s_menuScreen);
    // The classic game's calls into the menus.
    tarvo::Install(&s_classicMenus);
}

void menu_pages_register_settings()
{
    Cvar_Register({&g_showintromovie});
}
