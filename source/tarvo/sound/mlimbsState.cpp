/*
 * Chooses what the layered music plays at each step of the bar counter. music_bar_end marks a
 * finished bar; the next music_state_tick runs music_state_step, which turns zone, mood, mode and
 * counters into entries in music_requests, and then starts the pending layers, while in immediate
 * mode the bar end runs the step itself. Transitions either replace the base segment through mode
 * 2 or lie over it as an overlay, and both wait for a counter that is a multiple of four. The
 * functions share their state through globals, and the tick does nothing until music_state_init
 * has switched the music on.
 */
#include <algorithm>
#include <cstdlib>
#include "source/host/vdGameHooks.h"
#include "source/tarvo/sound/mlimbs.h"
#include "zulEngine/source/common/platformApp.h"

bool music_available;
bool music_state_on;
bool music_immediate;
i32 music_zone, music_previous_zone, music_tile_last_zone;
// The step writes the mood it wants to music_new_mood; music_mood follows only in switch_moods, so
// the two differ while a transition is under way.
i32 music_mood, music_previous_mood, music_new_mood, music_danger_steps;
// Mode 1 plays from the base table, mode 2 plays a transition segment; a pending mode of 0 means
// that no change waits.
i32 music_variation, music_mode = 1, music_pending_mode, music_transition, music_transition_steps;
// The overlay countdown is 2 when requested, 1 after its first step and 0 when idle. The hold
// countdown falls to 1 while the old zone fades out, then goes to -1 (the tick loads the new
// zone), -2 (the next step fades in) and 0.
i32 music_overlay_countdown, music_hold_countdown;
// A deadline of 0 means no combat, a mood row of -1 and an object row of 0 mean no such layer.
i32 music_danger_level, music_combat_deadline, music_mood_row = -1, music_object_row;
i32 music_damage_counter, music_intensity, music_player_value = 100;
bool music_tile_special, music_tile_alert, music_bar_pending;
i32 music_pending_x, music_pending_y;
const volatile u32* music_game_clock;

namespace
{
bool s_special_previous;
i32 s_special_steps;
i8 s_channel_fade, s_volume_fade;
i32 s_ramp;
i32 s_sting = -1;
i32 s_cyber_zone = -1;
i32 s_decay_time;
// Keeps a bar end that arrives during an immediate step from starting a second step inside the
// first.
bool s_step_running;

// Fills one layer's request with the fades the current step has worked out; an immediate request
// gets none, so it starts without a ramp. The index is not checked here, callers keep it below
// MUSIC_LAYERS.
void set_request(int i, i32 entry, bool immediate)
{
    MusicRequest& r = music_requests[i];
    r.entry = entry;
    r.priority = 0;
    r.count = 4;
    r.volume = 100;
    r.pan = 64;
    r.channel_control = 1;
    r.channel_fade = immediate ? 0 : s_channel_fade;
    r.ramp = immediate ? 0 : s_ramp;
    r.volume_fade = immediate ? 0 : s_volume_fade;
}

// An entry of -1 marks a request as empty. Without this, layers from an earlier step would still
// be requested.
void clear_from(int first)
{
    for (int i = first; i < MUSIC_LAYERS; i++)
        music_requests[i].entry = -1;
}

bool in_cyberspace()
{
    int m[9];
    return vd::ClassicView().CyberspaceOrientation(m);
}

// The music byte of the player's tile, -1 when unknown.
int player_tile_byte(i32* tx = nullptr, i32* ty = nullptr)
{
    i32 x = 0, y = 0;
    u8 heading = 0;
    if (!vd::GameShell().SoundPlayerLocation(&x, &y, &heading))
        return -1;
    // Positions carry eight fraction bits: 0x0A80 is tile 10 and a half, and the shift gives 10.
    if (tx)
        *tx = x >> 8;
    if (ty)
        *ty = y >> 8;
    return vd::ClassicGame().MusicTileByte(x >> 8, y >> 8);
}

// The layer row's entry at column c, or 0xFF.
u8 row_entry(i32 row, int c)
{
    // Out-of-range rows and columns give the same 0xFF as an empty table cell, so callers need
    // only one test.
    if (row < 0 || row >= 32 || c < 0 || c >= 10)
        return 0xFF;
    return music_layer_rows[row][c];
}

// The variation is an offset from the mood's row in music_base_table, so it has to go back to 0
// when the mood changes.
void switch_moods()
{
    music_previous_mood = music_mood = music_new_mood;
    music_variation = 0;
}
} // namespace

// Plays the variation number itself as the only entry and moves to the next of eight at every
// fourth count: at counter 3 variation 7 becomes 0. The new number is heard from the next call on,
// as the request is already filled.
void music_advance_bar(bool immediate)
{
    set_request(0, music_variation, false);
    if (immediate)
    {
        music_requests[0].channel_fade = 0;
        music_requests[0].ramp = 0;
        music_requests[0].volume_fade = 0;
    }
    if (music_bar_counter >= 16)
        music_bar_counter = 0;
    if (music_bar_counter % 4 == 3)
        music_variation = (music_variation + 1) % 8;
    clear_from(1);
}

// Works out the requests for the coming bar. An immediate step keeps the wanted mood and the
// variation as they are, uses up no transition step and requests the base segment alone.
void music_state_step(bool immediate)
{
    // 1.
    if (music_bar_counter >= 16)
    {
        music_bar_counter = 0;
        // A completed cycle is what allows step 8 to draw a variation.
        music_cycle_count++;
    }
    // 2. Special tiles bring optional channels in and take them out.
    if (music_tile_special)
    {
        s_special_steps++;
        // The fade-in is asked for during the first eight steps on a special tile, and a single
        // fade-out step follows when the tile is left.
        s_channel_fade = s_special_steps >= 1 && s_special_steps <= 8 ? 1 : 0;
    }
    else
    {
        s_channel_fade = s_special_previous ? -1 : 0;
        s_special_steps = 0;
    }
    // 3. Zone change fades.
    if (music_hold_countdown >= 2)
    {
        // Stays in force through countdown 1 and -1, because those branches leave the fades alone;
        // the old zone thus remains faded until the tick has loaded the new one.
        s_volume_fade = -1;
        s_ramp = 2000;
        music_hold_countdown--;
    }
    else if (music_hold_countdown == 1)
        music_hold_countdown = -1;
    else if (music_hold_countdown == -2)
    {
        music_hold_countdown = 0;
        s_volume_fade = 1;
        s_ramp = 2000;
    }
    else if (music_hold_countdown != -1)
    {
        s_volume_fade = 0;
        s_ramp = 0;
    }
    // 4. The plain cycle zone.
    if (music_zone == 7)
    {
        // The early return skips the end of the step, so the special tile state is reset here and
        // cannot cause a fade-out after the zone is left.
        s_channel_fade = 0;
        music_tile_special = false;
        s_special_previous = false;
        music_advance_bar(immediate);
        return;
    }
    // 5. Death.
    if (music_transition == 3 && music_mode == 2)
    {
        // Returning here skips the countdown of step 11, so the death segment is requested again
        // at each step until other code changes the mode or transition.
        set_request(0, music_transition_table[3], immediate);
        return;
    }
    // Combat is reached by way of danger. From calm, a deadline first gives DANGER; step 7 counts
    // the steps spent there, and the fourth one finds the count at 3 and asks for COMBAT. Without
    // a deadline, a level of 71 still means DANGER and 70 means CALM.
    if (!immediate)
    {
        // 6.
        if (music_combat_deadline && (music_mood == MUSIC_MOOD_DANGER || music_mood == MUSIC_MOOD_COMBAT) &&
            music_danger_steps >= 3)
            music_new_mood = MUSIC_MOOD_COMBAT;
        else if (music_danger_level > 70 || music_combat_deadline)
            music_new_mood = MUSIC_MOOD_DANGER;
        else
            music_new_mood = MUSIC_MOOD_CALM;
    }
    // 7.
    if (music_mood == MUSIC_MOOD_DANGER)
        music_danger_steps++;
    else if (music_mood != MUSIC_MOOD_COMBAT)
        music_danger_steps = 0;
    if (!immediate)
    {
        // 8. Variations at a cycle start.
        if (music_cycle_count > 0 && music_bar_counter == 0)
        {
            // A variation lasts one cycle, then the mood's plain row returns before another draw.
            if (music_variation > 0)
                music_variation = 0;
            else
            {
                // Counts the filled rows after the mood's own. With two of three filled, rand() %
                // 3 picks 0, 1 or 2, where 0 keeps the plain row.
                int look = music_mood == MUSIC_MOOD_CALM ? 3 : 1;
                int count = 0;
                for (int i = 1; i <= look && music_mood + i < 8; i++)
                    if (music_base_table[music_mood + i][0] != 0xFF)
                        count++;
                music_variation = std::rand() % (count + 1);
                // The draw is an offset but its range is a count of filled rows, so with a gap
                // between them it can hit an empty row; that falls back to the plain row.
                if (music_mood + music_variation >= 8 ||
                    music_base_table[music_mood + music_variation][0] == 0xFF)
                    music_variation = 0;
            }
        }
        // 9. Mood changes go through their transitions.
        if (music_new_mood != music_mood)
        {
            music_cycle_count = 0;
            int t = -1;
            if (music_new_mood == MUSIC_MOOD_CALM)
                t = music_mood == MUSIC_MOOD_DANGER ? 5 : 6;
            else if (music_new_mood == MUSIC_MOOD_DANGER)
                t = music_mood == MUSIC_MOOD_CALM ? 1 : 7;
            else
                t = music_mood == MUSIC_MOOD_CALM ? 8 : 2;
            // Asked again at each step while the moods differ; a request made while a transition
            // runs or waits changes nothing.
            music_request_transition(t);
            // With no overlay waiting the mood switches here, in the same step in which step 10
            // takes up a pending mode 2. An overlay switches the mood itself after its second
            // step.
            if (music_overlay_countdown == 0 && music_bar_counter % 4 == 0)
                switch_moods();
        }
    }
    // 10.
    if (music_pending_mode && music_bar_counter % 4 == 0)
    {
        music_mode = music_pending_mode;
        music_pending_mode = 0;
    }
    // 11. The base segment.
    i32 base = 0xFF;
    if (music_mode == 1)
    {
        int row = music_mood + music_variation;
        // Each column lasts four counts: counter 9 gives 9 / 4 = 2, the third segment of the row.
        base = row >= 0 && row < 8 ? music_base_table[row][(music_bar_counter / 4) & 3] : 0xFF;
    }
    else if (music_mode == 2 && !immediate)
    {
        base =
            music_transition >= 0 && music_transition < 9 ? music_transition_table[music_transition] : 0xFF;
        // When the steps run out, the counter is put on the last count of the cycle. Once it moves
        // on it wraps to 0, where step 10 brings mode 1 back at the start of a fresh cycle.
        if (--music_transition_steps <= 0)
        {
            music_pending_mode = 1;
            music_bar_counter = 15;
        }
    }
    // 12. Requests.
    int next = 0;
    auto add = [&](i32 entry)
    {
        // Entries beyond the last layer are dropped, so the order of the calls below decides which
        // layers win.
        if (next < MUSIC_LAYERS)
            set_request(next++, entry, immediate);
    };
    if (immediate)
    {
        // The base segment survives; the other requests are cleared.
        if (base != 0xFF)
            add(base);
    }
    else if (in_cyberspace())
    {
        int b = player_tile_byte();
        // Bit 0x10 selects between two groups: 0x50 gives zone 2, 0x40 gives 2 + 2 = 4. An unknown
        // tile counts as zone 0, and the zone serves directly as the entry.
        i32 zone = b < 0 ? 0 : (b & 0x10) ? (b >> 5) : (b >> 5) + 2;
        if (zone != s_cyber_zone)
        {
            music_clear_layers();
            s_cyber_zone = zone;
            add(zone);
            music_start_base(false);
        }
        else
            add(zone);
    }
    else
    {
        // On a special tile the base segment plays for seven more steps and is left out from the
        // eighth on.
        if (!(music_tile_special && s_special_steps >= 8) && base != 0xFF)
            add(base);
        if (music_mode == 1 && base != 0xFF)
        {
            int c = -1;
            if (base < 22)
            {
                // The column changes every two counts: counters 0 and 1 read the first value, 2
                // and 3 the second. Values 1 to 10 become columns 0 to 9; others leave the base
                // without layers.
                u8 v = music_column_table[base][(music_bar_counter / 2) % 2];
                if (v >= 1 && v <= 10)
                    c = v - 1;
            }
            if (c >= 0)
            {
                if (music_tile_special && row_entry(15, c) != 0xFF)
                    add(row_entry(15, c));
                else
                {
                    if (music_mood_row >= 0 && music_mood != MUSIC_MOOD_COMBAT && base < 22 &&
                        row_entry(music_mood_row, c) != 0xFF)
                        add(row_entry(music_mood_row, c));
                    if (music_object_row && row_entry(music_object_row, c) != 0xFF)
                        add(row_entry(music_object_row, c));
                    bool atBarStart = music_bar_counter % 4 == 0;
                    if (music_overlay_countdown == 2 && atBarStart)
                    {
                        // Overlay rows start at 16, so transition 5 reads row 21. It is requested
                        // here and again at the next step.
                        if (row_entry(16 + music_transition, c) != 0xFF)
                            add(row_entry(16 + music_transition, c));
                        music_overlay_countdown = 1;
                    }
                    else if (music_overlay_countdown == 1)
                    {
                        music_overlay_countdown = 0;
                        // When the mood came back meanwhile the overlay is dropped.
                        if (music_new_mood != music_mood)
                        {
                            if (row_entry(16 + music_transition, c) != 0xFF)
                                add(row_entry(16 + music_transition, c));
                            switch_moods();
                            // Lets the new mood begin at the start of a cycle once the counter
                            // moves on.
                            music_bar_counter = 15;
                        }
                    }
                    if (music_intensity > 0 && row_entry(10 + music_intensity, c) != 0xFF)
                        add(row_entry(10 + music_intensity, c));
                }
            }
        }
        if (s_sting >= 0)
        {
            add(s_sting);
            s_sting = -1;
        }
        else if (music_zone == 5 && music_bar_counter % 4 == 0 && std::rand() % 100 < 75)
        {
            // Picks one of the entries 32 to 41. It stays set after this step, so the next step
            // that gets here adds it once more and then clears it.
            s_sting = 32 + std::rand() % 10;
            add(s_sting);
        }
    }
    // 13.
    clear_from(next);
    s_special_previous = music_tile_special;
}

// Returns 6 when a mode 2 transition is running or waiting, otherwise 0, even if the request was
// dropped. A table value above 31 means an overlay, which needs a filled row and no other overlay
// in progress.
int music_request_transition(i32 t)
{
    if (music_mode == 2 || music_pending_mode == 2)
        return 6;
    if (t < 0 || t >= 9)
        return 0;
    if (music_transition_table[t] > 31)
    {
        if (music_overlay_countdown || music_layer_rows[16 + t][0] == 0xFF)
            return 0;
        music_overlay_countdown = 2;
        music_transition = t;
        return 0;
    }
    music_pending_mode = 2;
    music_transition_steps = 4;
    music_transition = t;
    return 0;
}

void music_set_mode(i32 mode)
{
    music_mode = mode;
}

// Puts the death segment into the base request directly instead of waiting for a step. The counter
// goes to 0, a value at which step 10 accepts the pending mode 2.
int music_death_transition()
{
    if (!music_state_on)
        return 0;
    music_request_transition(3);
    music_danger_level = 1;
    music_danger_steps = music_intensity = music_damage_counter = 0;
    music_object_row = music_mood_row = music_combat_deadline = 0;
    music_clear_layers();
    set_request(0, music_transition_table[3], false);
    if (music_sequencer_running() && music_base_slot < 0)
        music_start_base(false);
    music_bar_counter = 0;
    return 0;
}

// Normally only sets the mark for the next tick. In immediate mode the step runs at once and the
// mark is cleared, so the tick does not repeat it.
void music_bar_end()
{
    music_bar_pending = true;
    if (!music_immediate)
        return;
    if (!s_step_running)
    {
        s_step_running = true;
        music_bar_pending = false;
        music_state_step(true);
        s_step_running = false;
    }
    music_bar_pending = false;
}

// Starts in mode 2 with transition 0, so four steps of that segment come before the base table
// takes over.
void music_state_init()
{
    if (!music_available)
        return;
    music_state_on = true;
    music_variation = 0;
    music_mood_row = -1;
    music_cycle_count = 0;
    music_bar_pending = false;
    music_danger_level = 100;
    music_transition = 0;
    music_mode = 2;
    music_transition_steps = 4;
    music_pending_mode = 0;
    music_mood = music_previous_mood = music_new_mood = MUSIC_MOOD_CALM;
}

int music_set_zone_from_tile(i32 x, i32 y)
{
    int b = vd::ClassicGame().MusicTileByte(x, y);
    if (b < 0)
        b = 0;
    // The top three bits of the tile byte are the zone: 0x6A >> 5 is 3. Cyberspace knows only
    // themes 0 and 10 here.
    i32 zone = in_cyberspace() ? (b < 32 ? 0 : 10) : (b >> 5) & 7;
    music_variation = 0;
    music_zone = music_previous_zone = music_tile_last_zone = zone;
    start_music_theme(zone);
    return 0;
}

void music_state_tick()
{
    if (!music_state_on)
        return;
    i32 game_tick_counter = music_game_clock ? (i32)*music_game_clock : 0;
    if (music_combat_deadline && game_tick_counter > music_combat_deadline)
        music_combat_deadline = 0;
    music_intensity = music_damage_counter > 40 ? 2 : music_player_value < 10 ? 1 : 0;
    // Takes 6 off the damage counter every 300 ticks. The second test catches a clock that has
    // jumped back, which would otherwise stop the decay until it passed the old time.
    if (game_tick_counter - s_decay_time >= 300 || game_tick_counter < s_decay_time)
    {
        s_decay_time = game_tick_counter;
        music_damage_counter = music_damage_counter > 6 ? music_damage_counter - 6 : 0;
    }
    if (music_zone == 6 && music_tile_alert)
    {
        // In zone 6 an alert tile has the opposite effect: level 1 and no deadline lead the mood
        // back to calm.
        music_danger_level = 1;
        music_combat_deadline = 0;
    }
    else if (music_combat_deadline || music_tile_alert)
        music_danger_level = 100;
    if (music_bar_pending)
    {
        music_bar_pending = false;
        music_state_step(false);
        if (!music_immediate)
            music_start_pending_layers();
        // Checked after the step, which has just brought the countdown to -1. Setting -2 makes the
        // following step fade the new zone in.
        if (music_hold_countdown == -1)
        {
            music_hold_countdown = -2;
            music_set_zone_from_tile(music_pending_x, music_pending_y);
        }
    }
}
