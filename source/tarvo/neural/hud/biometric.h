// The biometric display: a strip at the top of the normal view's HUD where
// the player's body scrolls by as traces (energy flow, two damage traces
// with the monitoring implant, heartbeat, breathing). Each trace writes one
// sample column per step, left to right; older columns fade, and on the
// next pass each column is erased just before it is rewritten. Updated 140
// times a second by a sound timer (rate 8522) while the normal view runs,
// into a private canvas that is copied to CPU bitmap 16 (slice 17).
//
// Usage: biometric_create();                       // game screen start-up
//        view enter: biometric_reset(); biometric_start();  exit: biometric_stop();
#pragma once
#include "source/libraries/2d/gfx.h"
#include "source/libraries/fixedpoint/fix.h"
#include "zulEngine/source/common/ztypes.h"

#define BIO_TRACKS 8
#define BIO_COLUMNS 131
#define BIO_BLANK 0xE0
#define BIO_TIMER_RATE 8522

struct BioTrack
{
    u8 reset;
    const i32* source;
    u8 samples[BIO_COLUMNS];
    i32 position;
    u8 wrapped;
    u8 first_pass_end;
    u8 step;
    i32 period;
    i32 counter;
    i32 maximum;
    u8 flags; // bit 0 no vertical joins, bit 2 a 0 is stored blank
    u8 enabled;
};

extern BioTrack bio_tracks[BIO_TRACKS];
extern u8 biometric_running;
extern i32 biometric_timer;
extern GfxCanvas biometric_canvas, biometric_private_canvas;
// The generator's values (the tracks' sources).
extern i32 bio_heartbeat, bio_energy_flow, bio_breathing;
// The breathing wave's phase (16.16, 0..6.0).
extern fix bio_breath_phase;
// Set while the heart stands still.
extern u8 bio_heart_stopped;

void biometric_create();
void biometric_reset();
u8 biometric_reset_tracks();
void biometric_update();
// One step of the heartbeat, energy-flow and breathing generator.
void biometric_generate();
void biometric_start();
void biometric_stop();
void biometric_plot(i32 colour, i32 x, i32 y);
void biometric_draw_column(i32 track, i32 column);
void biometric_draw_column_all(i32 column);
void biometric_erase_column(i32 track, i32 column);
