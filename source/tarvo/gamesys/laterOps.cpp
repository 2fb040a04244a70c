/*
 * Gives a group of game functions bodies that do no game work. Most report their own name through
 * one macro and, where they return something, give back a fixed answer such as false or -2. The
 * two playing and running queries answer false without a report, and the menu pair passes on to
 * its overloads without arguments.
 */
#include "source/tarvo/gamesys/laterOps.h"

#include "source/tarvo/gamesys/hookCall.h"

// The # operator turns the argument into text, so the report names the function.
#define NOT_BUILT(name) warn_not_built(#name)

bool trigger_object(ObjID)
{
    NOT_BUILT(trigger_object);
    return false;
}
bool activate_trap(ObjID, ObjID)
{
    NOT_BUILT(activate_trap);
    return false;
}
void change_player_status(u8, i8)
{
    NOT_BUILT(change_player_status);
}
void update_target_mfd(u8)
{
    NOT_BUILT(update_target_mfd);
}
void per_frame_input()
{
    NOT_BUILT(per_frame_input);
}
void game_loop_tick()
{
    NOT_BUILT(game_loop_tick);
}
void cutscene_loop_enter(i16)
{
    NOT_BUILT(cutscene_loop_enter);
}
void cutscene_loop_exit(i16)
{
    NOT_BUILT(cutscene_loop_exit);
}
void cutscene_loop_draw()
{
    NOT_BUILT(cutscene_loop_draw);
}
void select_cutscene(u8, u8)
{
    NOT_BUILT(select_cutscene);
}
void menu_loop_enter(i16)
{
    // Without an argument this resolves to the other overload, so it does not call itself.
    menu_loop_enter();
}
void menu_loop_exit(i16)
{
    menu_loop_exit();
}
i32 play_sound_effect(i32, i32, ObjID, u32, u32)
{
    NOT_BUILT(play_sound_effect);
    return -2;
}
void palette_step_effect(u8, i32)
{
    NOT_BUILT(palette_step_effect);
}
bool palette_effect_running(u8)
{
    return false;
}
bool vidmail_playing()
{
    return false;
}
void slices_set_zoom_box(const i16*, bool)
{
    NOT_BUILT(slices_set_zoom_box);
}
ObjID object_on_cursor = 0;
void put_object_on_cursor(ObjID)
{
    NOT_BUILT(put_object_on_cursor);
}
void save_current_palette()
{
    NOT_BUILT(save_current_palette);
}
void music_set_mode(i32)
{
    NOT_BUILT(music_set_mode);
}
