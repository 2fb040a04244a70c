// The tick of the game views (the normal and full-screen views): advances
// game time, runs both event schedules and the periodic rules of the world
// that belong to no object (timed view effects, the static dissolve,
// fatigue, drugs, weapon cooling, energy, health regeneration, player
// statuses, tile hazards and the final countdown). The mode loop calls
// game_loop_tick once per classic tick and per_frame_input once per frame.
//
// Usage: loop_table.tick[LOOP_NORMAL] = &game_loop_tick;
#pragma once
#include "source/tarvo/core/gameState.h"
#include "zulEngine/source/common/ztypes.h"

struct MapTile;

// The two-bit carry of quarter-speed time.
extern u32 last_anim_time;
extern u8 game_time_carry;
// Heat accumulator of the weapon cooling.
extern i32 weapon_cool_accumulator;
// Radiation and biohazard display values, absorbed amount, absorption.
extern i32 hazard_display[2];
extern i16 absorbed_shown;
extern u16 absorption_display;
// Energy spent, times 50.
extern i32 energy_statistics;

// The level's radiation and biohazard: the height up to which each reaches
// (height units) and its level; a fully contaminated level shows the
// biohazard flag wherever the tile is marked.
struct LevelHazard
{
    u8 height;
    u8 level;
};
extern LevelHazard level_radiation, level_biohazard;
extern u8 level_fully_contaminated;

// Per frame: clear the inputs, run the view's mouse, read the controls and
// hold them to the fatigue limits.
void classic_input_step();
void game_loop_tick();
void run_game_systems();
void run_player_status_systems();
// The share of a rate r between two status passes (64 units of 256 ticks).
i32 status_share(i32 rate, u32 now, u32 last);
// Applies delta (clamped so the status stays 0..255) to status index 1..8.
void change_player_status_by(i32 delta, u8 index);
i32 suit_absorb_status_change(i32 delta, i32 status, u8 index);
// The hazards of the tile the player stands on (z in the level's height
// units).
void apply_tile_hazards(const MapTile* tile, i32 z, i32 height_shift);
// Ends what runs on a timer before a save (0) and when the menus take over
// (1): timed HUD lines, drugs, sounds and view effects; with 1 also both
// event schedules are emptied.
void switch_off_timed_effects(u8 argument);
// The effects of the drugs and of the active hardware wares: taken down
// (apply: their visible part too; the timed HUD lines go as well) and put up
// again from the player record. Taking them down returns the view's
// brightness offset to 0, so the next put-up builds it from the record alone
// whatever record was loaded in between. A save pairs them with 0, loading
// a game with 1.
void timed_effects_down(u8 apply);
void timed_effects_up(u8 apply);
// At the end of each tick in cyberspace: an integrity of 1 warns, 0 throws
// the player back to the real-space level it came from (after the static
// dissolve when one runs). The flag keeps the throw to one per dissolve.
extern u8 cyber_exit_started;
void cyberspace_exit_check();

// The static dissolve's one-bit mask of the 320 x 200 screen (8000 bytes):
// count random pixels of the rectangle are set (fill) or cleared, each by
// scanning on to the next clear (set) bit; a fill scan longer than 512 bits
// raises the saturation counter and ends the pass. True once the counter
// is above 10.
extern u8 static_saturation;
bool draw_static_dissolve(u8* mask, i32 x, i32 y, i32 w, i32 h, i32 count, bool fill);
