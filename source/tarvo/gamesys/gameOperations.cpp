// The mode loop's menu row, the palette effect query and the zoom box of
// the game operations (gameOperations.h).
#include "source/tarvo/gamesys/gameOperations.h"
#include "source/present/vdSliceSet.h"
#include "source/tarvo/gamesys/gameViewTick.h"

#include "source/tarvo/gamesys/gameThreadQueue.h"
#include "source/tarvo/gamesys/hotkeys.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/gamesys/cutscene/cutscene.h"
#include "source/tarvo/sound/sndcall.h"

void menu_loop_enter(i16)
{
    // Only a game that was left (or never began) loses its timed effects and
    // its scheduled events: the in-game menu over a running game keeps them,
    // or a door opened before it would never close and a delayed trigger
    // would never fire.
    if (menu_state.base_page == MENU_TITLE)
        switch_off_timed_effects(1);
    hotkey_context = HOTKEY_CONTEXT_FRONT_END;
    endgame_return_mode = LOOP_MENU;
    tarvo::Menus().NoteEnteredFrom(loop_previous);
    tarvo::Menus().LoopEnter();
}
void menu_loop_exit(i16)
{
    tarvo::Menus().LoopExit();
}
void menu_loop_draw_row()
{
    tarvo::Menus().LoopDraw();
    // Over a running game the level's music and ambience go on.
    if (menu_state.base_page == MENU_INGAME && music_on)
        music_tick();
}
bool palette_effect_running(u8 effect)
{
    return pal_effects && effect < pal_effect_count && pal_effects[effect].active != 0;
}
void slices_set_zoom_box(const i16 rect[4], bool draw)
{
    if (!vd::cSlices)
        return;
    vd::cSlices->SetFrameRect(rect[0], rect[1], rect[2], rect[3]);
    vd::cSlices->SetCompositeFlag(draw ? 1 : 0);
}
