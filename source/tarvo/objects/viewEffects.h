// What is drawn over or instead of the 3D picture: the effect codes of
// render_extra_flags (damage static, interference bands, full noise), the
// custom-draw modes (a noise or colour screen in place of the scene), the
// noise generator behind them and the broken screens, and the timed death
// and revival sequence over the main view. The effects paint into a plain
// 8-bit canvas (colour 0 transparent) that the view shows over its picture.
//
// Usage:
//   start_damage_static(1, 120);                  // a hit
//   draw_view_effect_canvas(pixels, w, h);        // once per frame
//   step_view_sequence(game_time);                // once per frame
#pragma once
#include "zulEngine/source/common/ztypes.h"

#define VIEW_EFFECT_MASK 0x7u
#define VIEW_EFFECT_STATIC 3u
#define VIEW_EFFECT_BANDS 5u
#define VIEW_EFFECT_NOISE 6u
#define VIEW_CUSTOM_MASK 0xE000u
#define VIEW_CUSTOM_NOISE 0x2000u
#define VIEW_CUSTOM_COLOUR_ONCE 0x4000u
#define VIEW_CUSTOM_COLOUR 0x6000u
#define VIEW_SEQUENCE_REVIVAL 0x200
// The closing sequence a trap starts; it steps by whole seconds of game
// time since view_sequence_start.
#define VIEW_SEQUENCE_CLOSING 0x300
#define NOISE_BITMAP_SIZE 32

extern u32 render_extra_flags;
// Game time at which the static of a passage between real space and
// cyberspace ends (the level change sets it, the game view ends it); -1 none.
extern i32 transition_static_end;
struct ViewEffects
{
    u8 strength;
    u8 colour_base;
    u8 band_counter;
    u8 custom_colour;
};
extern ViewEffects view_effects;
extern u32 view_sequence_start;
extern u32 view_sequence_last_step;
extern u8 game_over_switch;

// Kind 0 the shield's flash, 1 a plain hit, 2 a hit past the shield.
void start_damage_static(i32 kind, i32 strength);
// Noise from column from to column to (exclusive) of a row: the pattern
// depends only on the row's first random value, so pictures repeat.
void noise_row(u8* row, i32 from, i32 to, u8 base);
void noise_fill(u8* pixels, i32 width, i32 height);
// The custom-draw mode's screen (noise or the custom colour) over the whole
// canvas; false when no mode is set.
bool paint_view_custom(u8* pixels, i32 width, i32 height);
// The effect code's static, bands or full noise over what the canvas holds.
void paint_view_effect(u8* pixels, i32 width, i32 height);
// Clears the canvas and paints the current effect code and custom-draw
// mode into it; effects decay here.
void draw_view_effect_canvas(u8* pixels, i32 width, i32 height);
// Advances the death or revival sequence by one frame.
void step_view_sequence(u32 game_time);
// The sequence is over: the input the death and closing sequences held off
// comes back. The loop ORs its extra flags into the request word, so the
// hold is taken off both.
void end_view_sequence();
// A new game or a load: nothing of the last game's sequence goes on, the
// view shows the world (no static, noise or colour screen) and the next hit
// shows its static however weak it is.
void reset_view_sequence();
