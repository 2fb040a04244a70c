// The game's adaptive music: a theme ("thm%d.xmi", ".dat", ".bin" through
// the "music" data path) is a set of XMIDI segments layered on up to 7 voices
// of the music. Its 120 Hz service starts and stops layers at the music's
// beat markers and shares a budget of synthesiser voices between them; at
// every bar end the state machine picks the segments from the mood, the
// danger level, the damage taken, the player's tile and the theme's tables.
// Also the plain playing of one XMIDI file for menus and cutscenes.
//
// The game writes the music inputs below; in the level tick's terms:
//   music danger level -> music_danger_level (above 70: danger)
//   combat countdown   -> music_combat_deadline (a game time, 0 none)
//   hold time          -> music_hold_countdown (2 on a zone change)
//   mode 2             -> music_mode == 2 (a transition is playing)
// and the game clock (game_tick_counter, 280 Hz) is read through
// music_game_clock, which the classic start-up points at it.
//
// Usage:
//   music_sequencer_start(); music_state_init();
//   start_music_theme(3);
//   ... music_bar_end() runs from the markers; music_state_tick() per frame.
// Game thread only.
#pragma once
#include "zulEngine/source/common/ztypes.h"

constexpr int MUSIC_LAYERS = 7;
constexpr int MUSIC_CHANNEL_SLOTS = 8;
constexpr int MUSIC_MAX_ENTRIES = 80;
constexpr int MUSIC_PLAYING_MAX = 10;
constexpr int MUSIC_VOICE_BUDGET = 18;
constexpr int MUSIC_MOOD_CALM = 0;
constexpr int MUSIC_MOOD_DANGER = 4;
constexpr int MUSIC_MOOD_COMBAT = 6;

struct MusicRequest
{
    i32 entry, priority, count, volume, ramp, pan;
    u8 channel_control;
    i8 channel_fade, volume_fade;
};

struct MusicLayer
{
    i32 entry;
    u16 mask;
    i16 channels[6]; // 11..16: -3 absent, -2 wanted, -1 allowed idle, else slot
    u8 slot;
    i32 volume;
    u8 channel_control;
    u8 next_channel;
};

struct MusicEntry
{
    u8 free_voices; // voices to free without channel control
    u16 channel_mask;
    u8 granularity;
    i32 priority;
    u8 base_voices;
    u8 optional_voices[6];
};

struct MusicChannelSlot
{
    i32 layer, channel, physical;
    u8 in_use;
};

// ---- sequencer state ----
extern MusicRequest music_requests[MUSIC_LAYERS];
extern MusicLayer music_layers[MUSIC_LAYERS];
extern MusicChannelSlot music_channel_slots[MUSIC_CHANNEL_SLOTS];
extern MusicEntry music_entries[MUSIC_MAX_ENTRIES];
extern i32 music_entry_count, music_start_unit, music_theme;
extern u8 music_voices_in_use, music_voice_budget;
extern i32 music_base_slot, music_bar_counter, music_cycle_count;
extern bool music_marker_flag;
extern i32 music_playing_count;
// The theme's state tables ("thm%d.bin").
extern u8 music_base_table[8][4];
extern u8 music_transition_table[9];
extern u8 music_layer_rows[32][10];
extern u8 music_column_table[22][2];

int start_music_theme(int n);
int music_load_theme_data(const char* xmi, const char* dat, int n);
int music_read_theme_bin(const char* name);
int music_set_zone_from_tile(i32 x, i32 y);
int music_sequencer_start();
void music_sequencer_stop();
bool music_sequencer_running();
void music_clear_all();
void music_clear_layers();
void music_reset_channels();
int music_start_base(bool step);
void music_service();
void music_bar_end();
void music_start_pending_layers();
// Registers the sequences of the layers that play in an idle slot, so their
// timbres are at hand when the music restarts after a level change.
void music_register_playing_layers();
int music_layer_start(i32 entry, i32 priority, i32 count, i32 volume, u8 channelControl, bool fadeIn);
void music_layer_stop(int layer);
int music_layer_channel_on(int layer, int channel);
void music_layer_channel_off(int layer, int channel, bool later);
int music_make_room(i32 priority, i32 entry, i32 voicesNeeded, bool fadeIn, u8 channelControl);
int music_register_datapaths();
int music_play_xmidi(const char* file, i32 sequence);
void music_update_volume();
// With a running sequencer: each layer's volume at level percent (the
// audio log's duck applies too); level 0 mutes the synthesiser.
void music_apply_level(i32 level);
// The smaller of music_vol and the audio log's duck percentage.
i32 music_effective_volume();
// Forgets the last applied volumes so the next update applies them again.
void music_forget_volume();

// ---- state machine inputs and state ----
extern bool music_available;
extern bool music_state_on;
extern bool music_immediate; // set by the level change: step inside the marker
extern i32 music_zone, music_previous_zone, music_tile_last_zone;
extern i32 music_mood, music_previous_mood, music_new_mood, music_danger_steps;
extern i32 music_variation, music_mode, music_pending_mode, music_transition, music_transition_steps;
extern i32 music_overlay_countdown, music_hold_countdown;
extern i32 music_danger_level, music_combat_deadline, music_mood_row, music_object_row;
extern i32 music_damage_counter, music_intensity, music_player_value;
extern bool music_tile_special, music_tile_alert, music_bar_pending;
extern i32 music_pending_x, music_pending_y;
extern const volatile u32* music_game_clock;

void music_state_step(bool immediate);
void music_advance_bar(bool immediate);
int music_request_transition(i32 t);
int music_death_transition();
// Sets the state machine's mode (the endgame's switch sets 2).
void music_set_mode(i32 mode);
void music_state_init();
// The music part of the per-frame sound step.
void music_state_tick();
