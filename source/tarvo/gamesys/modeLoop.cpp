/*
 * Drives the game one tic at a time through a table of loop modes. classic_game_tick services the
 * timers, applies a pending loop change, settles free look, and runs the input step and the
 * current mode's tick row before music and voices. classic_game_draw calls the same mode's draw
 * row and then moves the zoom box. loop_table_init has to fill the table first, because a null row
 * is silently skipped. A negative loop_current makes the tic return false. run_palette_effect
 * stands apart: it holds its caller in a loop of its own and services the timers itself.
 */
#include "source/tarvo/gamesys/modeLoop.h"

#include <initializer_list>

#include "SDL.h"
#include "source/host/vdGameHooks.h"
#include "source/libraries/snd/ail/sndtimer.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/gamesys/gameThreadQueue.h"
#include "source/tarvo/gamesys/gameOperations.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/sound/sfx.h"
#include "zulEngine/source/core/cvar.h"
#include "source/tarvo/sound/sndcall.h"

LoopTable loop_table = {};
i16 loop_previous = -1;

bool freelook_just_carried = false;

void (*sound_timer_callback)() = nullptr;
i32 sound_timer_period_us = 0;
ZoomBoxAnimation zoom_box_animation = {};

namespace
{
u32 SdlClockMs()
{
    return SDL_GetTicks();
}

i32 s_timer_accumulator = 0;
// Negative means no time base yet; the next service_sound_timer call then takes the clock's
// reading as its origin.
i32 s_timer_last_ms = -1;
u32 s_timer_origin = 0;

i32 s_last_gamma = -1;
i32 s_last_music_level = -1;

bool s_last_toggle = false;

// The player interface answers while it exists; without it no video plays.
bool VidmailPlaying()
{
    return tarvo::Interface().VidmailPlaying();
}
// Despite the name, true lets free look run while an object is carried under persistent_freelook;
// it lifts the block rather than imposing one.
bool s_suspended = false;
bool s_last_carrying = false;

i32 CvarInt(const char* name)
{
    zulCvar* c = Cvar_Find(name);
    return c ? c->GetInt() : 0;
}

// The interface provides the game-view and automap rows, each through a
// row function of the loop table. Entering a mode makes its hot-key context
// current, whether or not an interface is installed.
void normal_loop_enter_row(i16 mode)
{
    hotkey_context = HOTKEY_CONTEXT_GAME;
    tarvo::Interface().NormalLoopEnter(mode);
}
void normal_loop_exit_row(i16 mode)
{
    tarvo::Interface().NormalLoopExit(mode);
}
void fullscreen_loop_enter_row(i16 mode)
{
    hotkey_context = HOTKEY_CONTEXT_GAME;
    tarvo::Interface().FullscreenLoopEnter(mode);
}
void fullscreen_loop_exit_row(i16 mode)
{
    tarvo::Interface().FullscreenLoopExit(mode);
}
void automap_loop_enter_row(i16 mode)
{
    hotkey_context = HOTKEY_CONTEXT_AUTOMAP;
    tarvo::Interface().AutomapLoopEnter(mode);
}
void automap_loop_exit_row(i16 mode)
{
    tarvo::Interface().AutomapLoopExit(mode);
}
void automap_loop_tick_row()
{
    tarvo::Interface().AutomapLoopTick();
}
void automap_loop_draw_row()
{
    tarvo::Interface().AutomapLoopDraw();
}

// The game views' draw is the MFDs'.
void game_loop_draw_row()
{
    tarvo::Mfds().GameLoopDraw();
}

// Decides once per tic whether mouse look should be on and calls set_mouse_look only when that
// changes. Without persistent_freelook, picking up an object switches the toggle off once, and the
// player may switch it on again while carrying. With it, carrying blocks the look but leaves the
// toggle alone.
void FreelookRule()
{
    const bool P = CvarInt("persistent_freelook") != 0;
    const bool C = object_on_cursor != 0;
    if (s_suspended && (!P || !C || !freelook_toggle))
        s_suspended = false;
    // Example: the toggle is true, an object is carried and the look is blocked. A key press flips
    // the toggle to false, which is read here as a wish to look around, so it goes back to true
    // with the block lifted. The next press finds the look active, skips this branch and turns it
    // off.
    if (P && !mouse_look_active && C && freelook_toggle != s_last_toggle)
    {
        s_suspended = true;
        freelook_toggle = true;
    }
    bool blocked = false;
    if (!P)
    {
        if (C && !s_last_carrying)
            freelook_toggle = false;
        s_last_carrying = C;
    }
    else
    {
        blocked = C;
        if (freelook_just_carried)
        {
            if (C)
                s_suspended = true;
            else
                blocked = false;
        }
        if (C && s_suspended)
            blocked = false;
    }
    const bool view_held = tarvo::Render().ObjectViewActive();
    const bool wanted = freelook_toggle && !VidmailPlaying() && (loop_current == 0 || loop_current == 1) &&
                        !blocked && !paused && !view_held;
    if (!mouse_look_active && wanted)
    {
        mouse_look_active = true;
        set_mouse_look(true);
    }
    else if (mouse_look_active && !wanted)
    {
        mouse_look_active = false;
        set_mouse_look(false);
    }
    // Stored after the rule's own writes to the toggle, so that next tic only a change made
    // elsewhere counts as a press.
    s_last_toggle = freelook_toggle;
    freelook_just_carried = false;
}

void MusicStep()
{
    if (!sound_music_on())
        return;
    if (!music_sequencer_running())
    {
        music_update_volume();
        return;
    }
    i32 level = CvarInt("music_vol");
    if (level > 100)
        level = 100;
    // Compared after the cap, so moving the setting from 100 to 120 applies nothing again. The
    // starting value of -1 makes the first ordinary level count as a change.
    if (level != s_last_music_level)
    {
        s_last_music_level = level;
        music_apply_level(level);
    }
}
} // namespace

u32 (*sound_timer_clock_ms)() = &SdlClockMs;

void service_sound_timer()
{
    const u32 raw = sound_timer_clock_ms();
    // The sound library's timers (the 280 Hz game clock that resource movies
    // and audio logs run on, the music and voice timers) have no interrupt
    // here: they run from the game thread on the same clock.
    snd_timers_tick((i64)raw);
    if (!sound_timer_callback || sound_timer_period_us <= 0)
        return;
    if (s_timer_last_ms < 0)
    {
        s_timer_origin = raw;
        // Makes the first call count as one 16 ms frame: now is 0, so delta is 16.
        s_timer_last_ms = -16;
    }
    const i32 now = (i32)(raw - s_timer_origin);
    i32 delta = now - s_timer_last_ms;
    // A stall (a debugger, a moved window) counts as one frame, so the
    // classic timers do not race to catch up.
    if (delta > 1000)
        delta = 16;
    s_timer_last_ms = now;
    s_timer_accumulator += delta * 1000;
    // The accumulator is in microseconds and keeps what is left over. With a period of 3571, a 16
    // ms frame adds 16000, runs the callback 4 times and leaves 1716 for the next call.
    while (s_timer_accumulator >= sound_timer_period_us)
    {
        s_timer_accumulator -= sound_timer_period_us;
        sound_timer_callback();
    }
}

void restart_sound_timer()
{
    s_timer_accumulator = 0;
    s_timer_last_ms = -1;
    s_timer_origin = 0;
}

// Modes without a row stay null: 4 has none at all and 6 has no tick, so callers must test a
// pointer before calling it.
void loop_table_init()
{
    loop_table = {};
    for (int m : {0, 2, 3, 5})
    {
        loop_table.enter[m] = &normal_loop_enter_row;
        loop_table.exit[m] = &normal_loop_exit_row;
    }
    for (int m : {1, 7})
    {
        loop_table.enter[m] = &fullscreen_loop_enter_row;
        loop_table.exit[m] = &fullscreen_loop_exit_row;
    }
    for (int m : {0, 1, 2, 3, 5, 7})
    {
        loop_table.tick[m] = &game_loop_tick;
        loop_table.draw[m] = &game_loop_draw_row;
    }
    loop_table.enter[6] = &cutscene_loop_enter;
    loop_table.exit[6] = &cutscene_loop_exit;
    loop_table.draw[6] = &cutscene_loop_draw;
    loop_table.enter[8] = &automap_loop_enter_row;
    loop_table.exit[8] = &automap_loop_exit_row;
    loop_table.tick[8] = &automap_loop_tick_row;
    loop_table.draw[8] = &automap_loop_draw_row;
    loop_table.enter[9] = &menu_loop_enter;
    loop_table.exit[9] = &menu_loop_exit;
    loop_table.tick[9] = [] { tarvo::Menus().LoopTick(); };
    loop_table.draw[9] = &menu_loop_draw_row;
}

bool apply_loop_change()
{
    if (game_request_flags & LOOP_CHANGE_PENDING)
    {
        // Taken before exit and enter run, so that a request either of them
        // makes waits for the next tic instead of being lost.
        game_request_flags &= ~LOOP_CHANGE_PENDING;
        loop_previous = loop_current;
        if (loop_current >= 0 && loop_current < NUM_LOOPS && loop_table.exit[loop_current])
            loop_table.exit[loop_current](loop_current);
        loop_current = loop_requested;
        // Cleared between exit and enter, so flags set by the new mode's enter row survive. They
        // are merged into the request flags on every tic until the next change.
        loop_flags_extra = 0;
        if (loop_current >= 0 && loop_current < NUM_LOOPS && loop_table.enter[loop_current])
            loop_table.enter[loop_current](loop_current);
    }
    game_request_flags |= loop_flags_extra;
    return loop_current >= 0;
}

bool classic_game_tick()
{
    service_sound_timer();
    if (!apply_loop_change())
        return false;
    const i32 gamma = CvarInt("gamma");
    if (gamma != s_last_gamma)
    {
        s_last_gamma = gamma;
        apply_palette_brightness(gamma);
    }
    FreelookRule();
    if (!(game_request_flags & LOOP_NO_INPUT))
        per_frame_input();
    if (loop_current < NUM_LOOPS && loop_table.tick[loop_current])
        loop_table.tick[loop_current]();
    MusicStep();
    // Effects follow their sources and the player; a motion sound whose tile
    // has stopped ends here.
    sound_update_voices();
    return loop_current >= 0;
}

void start_zoom_box(const i16 from[4], const i16 to[4])
{
    for (int i = 0; i < 4; ++i)
    {
        zoom_box_animation.from[i] = from[i];
        zoom_box_animation.to[i] = to[i];
        zoom_box_animation.current[i] = from[i];
    }
    // The first draw raises this to 0 at once, since next_time is already due, and so shows the
    // box exactly at its start.
    zoom_box_animation.step = -1;
    zoom_box_animation.next_time = game_tick_counter;
    zoom_box_animation.active = true;
}

void classic_game_draw()
{
    if (loop_current >= 0 && loop_current < NUM_LOOPS && loop_table.draw[loop_current])
        loop_table.draw[loop_current]();
    ZoomBoxAnimation& z = zoom_box_animation;
    if (!z.active)
        return;
    const u32 now = game_tick_counter;
    // The signed difference keeps the test right when the counter wraps.
    if ((i32)(now - z.next_time) >= 0)
    {
        // A late draw skips steps instead of slowing the animation. Steps 0 to 7 are 10 counter
        // units apart, so a draw 80 units after the start reaches step 8 and ends it.
        while ((i32)(now - z.next_time) >= 0)
        {
            z.step++;
            z.next_time += 10;
        }
        if (z.step > 7)
        {
            z.active = false;
            return;
        }
        // Step 0 gives from and step 7 gives to exactly; going from 0 to 70, step 3 gives 30.
        for (int i = 0; i < 4; ++i)
            z.current[i] = (i16)((z.from[i] * (7 - z.step) + z.to[i] * z.step) / 7);
    }
    slices_set_zoom_box(z.current, true);
}

// Blocks until the effect ends or the timer proves dead; 255 stands for no effect. The normal tic
// does not run meanwhile, so the counter moves only because the loop services the timer.
void run_palette_effect(u8 effect)
{
    if (effect == 255)
        return;
    u32 last = game_tick_counter;
    i32 carry = 0;
    i32 idle_ms = 0;
    u32 idle_since = sound_timer_clock_ms();
    while (palette_effect_running(effect))
    {
        service_sound_timer();
        const u32 now = game_tick_counter;
        const bool advanced = now != last;
        carry += (i32)(now - last);
        if (advanced)
            idle_since = sound_timer_clock_ms();
        last = now;
        // Without a running timer the counter stands still: give up rather
        // than hold the game thread for ever.
        idle_ms = (i32)(sound_timer_clock_ms() - idle_since);
        // Tested after the timer was serviced, so with no callback installed the loop gives up on
        // its first pass, leaving the effect unfinished.
        if (!sound_timer_callback || idle_ms > 1000)
            return;
        if (carry > 0)
        {
            const i32 steps = carry * 10 / 12;
            carry = carry * 10 % 12;
            for (i32 i = 0; i < steps && palette_effect_running(effect); ++i)
                palette_step_effect(effect, 1);
        }
        // Yields the processor only when the counter stood still, so a pass that made progress
        // goes straight on.
        if (!advanced)
            SDL_Delay(1);
    }
}
