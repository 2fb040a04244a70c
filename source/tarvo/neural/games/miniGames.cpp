// The game console frame: the game tables, the tag check, the close box,
// the step clock, the menu with its line screen saver, the empty entry and
// the game software's switch-on.
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/games/miniGames.h"

#include <algorithm>
#include <cstring>

#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/res/res.h"
#include "source/libraries/ui/event.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/gamesys/gameOperations.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/neural/panels/puzzles.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/korres.h"
#include "source/tarvo/utils/uiDraw.h"
#include "source/tarvo/utils/uiScale.h"
#include "source/tarvo/utils/uiValues.h"
#include "source/tarvo/neural/hud/messageLine.h"
#include "source/tarvo/neural/inventory/wares.h"
#include "source/tarvo/objects/levelMapState.h"

// Routes the draws and mouse events of one MFD function to the running game, through parallel
// tables indexed by S[0], the first byte of the player's puzzle state. games_start tags the save
// area, clears the state and calls the game's init; each draw then checks the tag, adds the
// elapsed game time to games_t_acc and calls the game's expose, which spends that time in steps.
// Going back to the menu only changes S[0]: the tag still names the old game, and the next draw
// sees the mismatch and restarts the menu.
#define GAMES_WARE 14 // miscellaneous program 4 among the software wares
// Most time one draw may add. After a gap of 500 units a game gets 46 and goes on without a leap.
#define GAMES_MAX_ADVANCE 46

i32 games_t_acc = 0;
u32 games_t_mark = 0;
u32 games_t_seen = 0;
// Each entry is one line: x and y of both ends, then the colour.
u8 games_saver_ring[12][5];
u8 games_saver_index = 0;

namespace
{
bool NotHandled(MfdRecord*, UiEvent*)
{
    return false;
}
// Fills init slots that need no setup, since games_start calls the entry without a null test.
void Nothing() {}

u8* S()
{
    return games_state();
}

// Menu draws since the last mouse event. It lies in S[2] and S[3], clear of the saver's bytes from
// S[4] on.
u16 MenuCounter()
{
    return (u16)(S()[2] | S()[3] << 8);
}
void SetMenuCounter(u16 v)
{
    S()[2] = (u8)v;
    S()[3] = (u8)(v >> 8);
}

void DrawWrapped(i32 item, i32 x, i32 y, i32 width)
{
    char text[256];
    get_string_by_ref(RES_REF(GAMES_STRINGS, item), text, sizeof text);
    ui_wrap_string(text, width);
    ui_draw_string_outlined(text, x, y, 1);
}

// A new velocity component: one of -4, -3, -2, 2, 3, 4.
i8 SaverVelocity()
{
    // The draw gives -3 to 2; negatives move down by 1 and the rest up by 2, which leaves out slow
    // speeds.
    const i32 v = crt_rand() % 6 - 3;
    return (i8)(v < 0 ? v - 1 : v + 2);
}

void SaverFrame()
{
    u8* s = S();
    const i32 w = games_w(), h = games_h();
    // S4..S12: A.x, B.x, A.vx, B.vx, A.y, B.y, A.vy, B.vy, colour.
    for (i32 e = 0; e < 2; ++e)
        if ((crt_rand() & 255) < 20)
        {
            s[6 + e] = (u8)SaverVelocity();
            s[10 + e] = (u8)SaverVelocity();
        }
    if ((crt_rand() & 255) < 80)
        s[12] = (u8)((crt_rand() & 127) + 32);
    for (i32 e = 0; e < 2; ++e)
    {
        // Velocities are signed values kept in bytes, hence the casts. An end that would leave the
        // screen stays where it was and turns round: at w - 2 with speed 3 it remains at w - 2,
        // now with speed -3.
        i32 x = s[4 + e] + (i8)s[6 + e], y = s[8 + e] + (i8)s[10 + e];
        if (x < 0 || x > w - 1)
        {
            x -= (i8)s[6 + e];
            s[6 + e] = (u8) - (i8)s[6 + e];
        }
        if (y < 0 || y > h - 1)
        {
            y -= (i8)s[10 + e];
            s[10 + e] = (u8) - (i8)s[10 + e];
        }
        s[4 + e] = (u8)x;
        s[8 + e] = (u8)y;
    }
    u8* line = games_saver_ring[games_saver_index];
    line[0] = s[4];
    line[1] = s[8];
    line[2] = s[5];
    line[3] = s[9];
    line[4] = s[12];
    s[12] = (u8)(s[12] + 1);
    mfd_clear();
    for (const u8* l : games_saver_ring)
    {
        gfx_cur_canvas->colour = l[4];
        ui_draw_line(l[0], l[1], l[2], l[3]);
    }
    games_saver_index = (u8)((games_saver_index + 1) % 12);
}
} // namespace

// The three tables must keep the order of the GAME_ indices. Both paddle games share one mouse
// handler.
GameMouseFn games_mouse_table[GAMES_COUNT] = {&paddle_mouse, &defence_mouse, &lanes_mouse,
                                              &paddle_mouse, &tiles_mouse,   &ttt_mouse,
                                              &NotHandled,   &star_mouse,    &games_menu_mouse};
GameInitFn games_init_table[GAMES_COUNT] = {&duel_init, &defence_init, &lanes_init, &wall_init, &tiles_init,
                                            &ttt_init,  &Nothing,      &star_init,  &Nothing};
GameExposeFn games_expose_table[GAMES_COUNT] = {
    &duel_expose, &defence_expose,           &lanes_expose, &wall_expose,      &tiles_expose,
    &ttt_expose,  &games_placeholder_expose, &star_expose,  &games_menu_expose};
void (*games_pointer)(const MfdRecord* mfd, i16* x, i16* y) = &games_read_pointer;

// Converted as the MFD screen's own events are, through where its region
// lies in the window: the layout need not place the MFDs at a plain scale
// of the classic screen, so a scale conversion alone can put the pointer
// far off the MFD it is over.
void games_read_pointer(const MfdRecord* mfd, i16* x, i16* y)
{
    const i32 px = (i32)ui_pointer[0], py = (i32)ui_pointer[1];
    // The plain scale conversion below is used when the region has no rectangle or the conversion
    // through it reports failure.
    const UiRegion& r = fullscreen_view ? mfd->fullscreen_screen_region : mfd->screen_region;
    if (r.r && ui_region_point_to_units(&r, px, py, x, y))
        return;
    *x = (i16)px;
    *y = (i16)py;
    ui_scale_convert_point(x, y, true);
}

u8* games_state()
{
    return player->puzzle_state;
}

u8 games_available()
{
    return player->software_version[GAMES_WARE];
}

i32 games_w()
{
    return ui_value(9);
}

i32 games_h()
{
    return ui_value(10);
}

u32 games_now()
{
    return player->game_time;
}

void games_sound(i32 effect)
{
    play_sound_effect(effect, 1, 0, 0, 0);
}

void games_draw_background()
{
    if (!fullscreen_view)
        ui_draw_res_bitmap(RES_REF(0x259, 2), 0, 0);
}

void games_draw_item(i32 item, i32 x, i32 y)
{
    ui_draw_string(get_string_by_ref(RES_REF(GAMES_STRINGS, item), nullptr, 0), x, y);
}

// Returns false until GAMES_END_SCREEN units have passed since games_t_mark, so the caller goes on
// drawing its closing text. After that it selects the menu and returns true, and the caller must
// return without drawing.
bool games_end_screen_over()
{
    if (games_now() < games_t_mark + GAMES_END_SCREEN)
        return false;
    S()[0] = GAME_MENU;
    return true;
}

void games_start(u8 index)
{
    if (index >= GAMES_COUNT)
        return;
    mfd_puzzle_save.game_tag = PUZZLE_GAME_TAG + index;
    // The clear has to come before the index is stored and init runs: it wipes S[0] too, and the
    // init functions set only their non-zero bytes.
    std::memset(S(), 0, GAMES_STATE_SIZE);
    S()[0] = index;
    games_init_table[index]();
}

i32 games_mfd_init(MfdFunc* row)
{
    row->flags |= MFD_FLAG_ANIMATED;
    const i16 box[4] = {1, 1, 6, 6};
    std::memcpy(mfd_puzzle_save.close_box, box, sizeof box);
    return 0;
}

bool games_mfd_handler(MfdRecord* mfd, UiEvent* event)
{
    const i16* box = mfd_puzzle_save.close_box;
    const i32 x = event->x - mfd->screen[0], y = event->y - mfd->screen[1];
    if (event->type == UI_EVENT_MOUSE_BUTTON && (event->mouse.action & 0x02) && x >= box[0] && x < box[2] &&
        y >= box[1] && y < box[3])
    {
        // The tag is left alone on purpose of the next draw: the mismatch makes games_mfd_expose
        // zero the menu counter, whose bytes still hold the game's data.
        S()[0] = GAME_MENU;
        mfd_set_slot_function(MFD_FUNC_GAMES, 4, false, MFD_SLOT_IN_USE, false);
        return true;
    }
    // An event can arrive before a draw has repaired a bad index, so the table lookup is guarded
    // here as well.
    const u8 game = S()[0] < GAMES_COUNT ? S()[0] : GAME_MENU;
    return games_mouse_table[game](mfd, event);
}

void games_mfd_expose(MfdRecord* mfd, u8 flags)
{
    if (!(flags & MFD_EXPOSE_DRAW) || !mfd_current_canvas)
        return;
    canvas_push(mfd_current_canvas);
    ui_set_clip_rect(0, 0, games_w(), games_h());
    gfx_cur_canvas->font = (GfxFont*)ResGetPtr(UI_FONT_SMALL);
    // A state block another owner wrote, or an index past the tables,
    // starts at the menu.
    if (S()[0] >= GAMES_COUNT || mfd_puzzle_save.game_tag != PUZZLE_GAME_TAG + S()[0])
    {
        S()[0] = GAME_MENU;
        mfd_puzzle_save.game_tag = PUZZLE_GAME_TAG + GAME_MENU;
        SetMenuCounter(0);
    }
    // The clock's advance since the console last took it, not the last
    // tick's step: the game loop may run several ticks before a frame (the
    // last of them often finding no time passed), and the update pass draws
    // an animated function only once 16 units have passed.
    const u32 now = games_now();
    // Only the first MFD showing slot 4 takes the time; with the console on two MFDs the game
    // would otherwise run too fast.
    for (u8 m = 0; m < NUM_MFDS; ++m)
        if (player->mfd_current_slot[m] == 4)
        {
            if (m == mfd->id)
            {
                // A clock that went back, as after loading an earlier save, counts as no time.
                // games_t_seen takes the current time even when the advance was cut, so the excess
                // is dropped, not caught up.
                games_t_acc += std::min(std::max((i32)(now - games_t_seen), 0), GAMES_MAX_ADVANCE);
                games_t_seen = now;
            }
            break;
        }
    games_expose_table[S()[0]](mfd, flags);
    // Read again because the game's expose may just have gone back to the menu, which has no close
    // box.
    if (S()[0] != GAME_MENU)
    {
        const i16* box = mfd_puzzle_save.close_box;
        gfx_cur_canvas->colour = 53;
        ui_fill_rect(box[0], box[1], box[2], box[3]);
        gfx_cur_canvas->colour = 2;
        ui_draw_box(box[0], box[1], box[2], box[3]);
    }
    canvas_pop();
    mfd_mark_dirty(mfd->id);
}

void games_menu_expose(MfdRecord*, u8)
{
    const i32 w = games_w(), h = games_h();
    const u16 counter = MenuCounter();
    if (counter < GAMES_SAVER_FRAMES)
    {
        SetMenuCounter((u16)(counter + 1));
        mfd_clear();
        games_draw_background();
        gfx_cur_canvas->colour = 55;
        DrawWrapped(0, 4, 1, w - 8);
        DrawWrapped(1, 10, h - 14, w - 5);
        gfx_cur_canvas->colour = 92;
        const u8 mask = games_available();
        for (i32 i = 0; i < 8; ++i)
            if (mask & (1u << i))
                games_draw_item(19 + i, (i & 1) ? (w - 10) / 2 + 5 : 5, (i / 2) * 7 + 15);
        return;
    }
    // Reached once, when the count is exactly 1800; storing 1801 keeps later draws from seeding
    // the saver again.
    if (counter == GAMES_SAVER_FRAMES)
    {
        games_saver_init();
        SetMenuCounter(GAMES_SAVER_FRAMES + 1);
    }
    SaverFrame();
}

bool games_menu_mouse(MfdRecord* mfd, UiEvent* event)
{
    // Any event that gets here, even a pointer move, ends the saver.
    SetMenuCounter(0);
    if (event->type != UI_EVENT_MOUSE_BUTTON || !(event->mouse.action & 0x02))
        return false;
    const i32 dx = event->x - mfd->screen[0], dy = event->y - mfd->screen[1];
    if (dy <= 14)
        return false;
    // Inverts the grid of games_menu_expose, with rows 7 pixels high from y 15. A click at dy 30
    // in the right column gives row 2, column 1 and so game 5.
    const i32 row = (dy - 15) / 7, column = dx > (games_w() - 10) / 2 + 5 ? 1 : 0;
    const i32 e = row * 2 + column;
    // The range tests come first so that the shift stays within the eight bits of the mask.
    if (e > 8 || e == GAME_MENU || !(games_available() & (1u << e)))
        return false;
    games_start((u8)e);
    char text[160];
    show_message_line(get_string_by_ref(RES_REF(GAMES_STRINGS, 28 + e), text, sizeof text));
    mfd_set_slot_function(MFD_FUNC_GAMES, 4, false, MFD_SLOT_IN_USE, true);
    return true;
}

void games_placeholder_expose(MfdRecord*, u8)
{
    mfd_clear();
    games_draw_background();
    gfx_cur_canvas->colour = 55;
    games_draw_item(2, 10, 20);
    games_draw_item(3, 15, 35);
}

void games_saver_init()
{
    std::memset(games_saver_ring, 0, sizeof games_saver_ring);
    games_saver_index = 0;
    u8* s = S();
    const i32 w = games_w(), h = games_h();
    // The saver starts as a level line eight pixels long at the centre, its ends moving apart.
    s[4] = (u8)(w / 2 - 4);
    s[5] = (u8)(w / 2 + 4);
    s[6] = 1;
    s[7] = 2;
    s[8] = (u8)(h / 2);
    s[9] = (u8)(h / 2);
    s[10] = 1;
    s[11] = (u8)-1;
    s[12] = 128;
}

void games_ware_activate(u8, u8 update_ui)
{
    if (!update_ui)
        return;
    const u8 m = mfd_pick_for_function(MFD_FUNC_GAMES, 4);
    const u8 other = (u8)(1 - m);
    // The range test must come first, since m indexes the slot array. If both MFDs show the same
    // slot, the other one goes back to its saved function, leaving the console on one.
    if (m < NUM_MFDS && player->mfd_current_slot[other] == player->mfd_current_slot[m])
        mfd_restore_saved_function(other);
    S()[0] = GAME_MENU;
    mfd_set_slot_function(MFD_FUNC_GAMES, 4, true, MFD_SLOT_IN_USE, true);
    const bool cyber = player_in_cyberspace();
    // In cyberspace MFD 0 keeps its current slot, although the function has been set up.
    if (m < NUM_MFDS && !(cyber && m == 0))
    {
        if (player->mfd_current_slot[m] != 4)
        {
            mfd_select_slot(m, player->mfd_current_slot[m], false);
            mfd_select_slot(m, 4, true);
        }
        else if (fullscreen_view)
            mfd_select_slot(m, 4, true);
    }
    player->software_status[GAMES_WARE] &= (u8)~1u;
}

void games_install()
{
    wares_set_games_switch(&games_ware_activate);
    mfd_install_function(MFD_FUNC_GAMES, &games_mfd_expose, &games_mfd_handler, &games_mfd_init, nullptr);
}
