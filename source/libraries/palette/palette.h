// Palette effects: up to 8 effects in fixed slots animate the 2D library's
// palette over time: range rotations (the level's flowing and blinking
// lights), single entries stepping through colour lists, and fades from one
// set of colours to another. Every change reaches the screen through
// palette_set_entries.
//
// Usage: palette_init_effects();                 // start-up: six rotations
//        palette_advance_effects(game_time);     // every second frame
//        palette_start_fade(0, 255, from, to, 30, 0, 0);  // a fade
#pragma once
#include "zulEngine/source/common/ztypes.h"

#define PAL_EFFECT_SLOTS 8

enum PalEffectKind
{
    PAL_EFFECT_FADE = 0,
    PAL_EFFECT_CYCLE = 1,
    PAL_EFFECT_ROTATE = 2
};

struct PalEffect
{
    i32 active;
    i32 kind;
    i32 step_mode; // 1: one tick per advance
    i16 period;    // ticks per step - 1
    i16 total;     // steps of a fade
    i16 remainder;
    i16 progress; // -1: fade not started
    i16 first;
    i16 last; // colour cycle: the position in the colour list
    i16 count;
    const u8* source;
    const u8* target;
};

extern PalEffect* pal_effects;
extern i16 pal_effect_count;
extern i16 pal_effect_rate;
extern i32 pal_effect_last_time;
extern i32 pal_effect_carry;
extern i16 pal_active_count;
extern u8 pal_fade_count;
extern u8 pal_work_palette[768];
extern i32 pal_fade_delta[256][3];
extern i32 pal_fade_acc[256][3];

void palette_init_effects();
// Frees the slots (shutdown and tests).
void palette_shutdown_effects();
void palette_advance_effects(i32 now);
void palette_step_effect(i32 slot, i32 ticks);
// 0, or 6 when the slot was not active.
int palette_remove_effect(i32 slot);
void palette_setup_fade(i32 first, i32 last, const u8* from, const u8* to, i32 steps);
// A fade of entries first..last from one set of colours to another over
// steps, in the first free slot: that slot, or -1 when none is free. The
// colour sets must outlive the fade.
i32 palette_start_fade(i32 first, i32 last, const u8* from, const u8* to, i32 steps, i32 step_mode,
                       i16 period);
