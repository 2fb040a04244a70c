// What the classic game shares with the front-end menus, which sit above it:
// the menus' state record (the game sets the page the menus return to), the
// slots saved games occupy, and the menu operations the game starts (page
// building at start-up, the mode loop's row for mode 9, the load and save
// page requests). The menus implement ClassicMenus and install it from their
// bind (bind_lib_menu); until then each call does nothing.
//
// Usage: menu_state.base_page = MENU_TITLE; tarvo::Menus().LoopTick();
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

class ClassicMenus
{
public:
    virtual ~ClassicMenus() {}

    // The pages, built once at start-up and freed at shutdown; the language
    // list of the options page.
    virtual void BuildPages() = 0;
    virtual void BuildLanguageList() = 0;
    virtual void FreePages() = 0;
    // The menus' part of the mode loop's row for mode 9; the mode the menus
    // were entered from.
    virtual void LoopEnter() = 0;
    virtual void LoopExit() = 0;
    virtual void LoopDraw() = 0;
    virtual void LoopTick() = 0;
    virtual void NoteEnteredFrom(i32 loop) = 0;
    // The load and save pages asked for by the hot keys (save: false when
    // no game runs).
    virtual void RequestLoadPage() = 0;
    virtual bool RequestSavePage() = 0;
};

// The no-op default, installed while no menus are; test doubles derive from
// it.
class ClassicMenusNone : public ClassicMenus
{
public:
    void BuildPages() override {}
    void BuildLanguageList() override {}
    void FreePages() override {}
    void LoopEnter() override {}
    void LoopExit() override {}
    void LoopDraw() override {}
    void LoopTick() override {}
    void NoteEnteredFrom(i32) override {}
    void RequestLoadPage() override {}
    bool RequestSavePage() override { return false; }
};

namespace tarvo
{
// The installed menus, or the default while none are.
ClassicMenus& Menus();
// Installs the menus (their bind does, once); null puts the default back.
void Install(ClassicMenus* menus);
// The installed menus, null while none are (the start-up wiring's test
// asks; tests keep and restore them).
template <class Interface> Interface* Installed();
template <> ClassicMenus* Installed<ClassicMenus>();
} // namespace tarvo
