/*
 * Turns the player's condition into scrolling traces. On each timer call biometric_update advances
 * the generator, lets every track that is due write one sample at its position, and copies the
 * private canvas to the visible one. The private canvas keeps its picture between calls, so only
 * changed columns are plotted, and erasing must retrace exactly what drawing put there. A sample
 * byte holds the height in its low five bits and the fade level in the top three, level 7 being
 * blank. Tracks marked reset are skipped by both sampling and drawing.
 */
#include "source/tarvo/neural/hud/biometric.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "source/present/vdSliceSet.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/snd/ail/sndtimer.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/gamesys/gameViewTick.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/playerDamage.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/utils/uiMisc.h"
#include "source/tarvo/utils/uiScale.h"

BioTrack bio_tracks[BIO_TRACKS];
u8 biometric_running = 0;
i32 biometric_timer = -1;
GfxCanvas biometric_canvas, biometric_private_canvas;
i32 bio_heartbeat = 10, bio_energy_flow = 0, bio_breathing = 10;
u8 bio_heart_stopped = 0;
fix bio_breath_phase = 0;

namespace
{
constexpr i32 W = 276, H = 45;
constexpr i32 X0 = 5;
// The first palette index of each track; the fade level, 0 to 6, is added to it.
const u8 kColour[BIO_TRACKS] = {102, 87, 115, 64, 74, 40, 51, 32};
u8 s_pixels[W * H];

// Generator state.
i32 s_beat_state = 0, s_beat_delay = 5;
u32 s_last_step = 0, s_last_beat = 0;
u32 s_last_breath = 0;
// Calls left for which the energy flow keeps its value, and the value last seen.
i32 s_flow_hold = 0, s_flow_last = 0;

i32 Wrap(i32 c)
{
    // The second remainder handles columns left of 0: -1 becomes 130.
    return (c % BIO_COLUMNS + BIO_COLUMNS) % BIO_COLUMNS;
}

bool Blank(u8 s)
{
    return s >= BIO_BLANK;
}

i32 Height(u8 s)
{
    // Row 15 is the value 0 and row 1 the highest value, 14. The fade bits are masked off, so an
    // erased sample still yields its row.
    return 15 - (s & 0x1F);
}

void Run(i32 colour, i32 column, i32 y0, i32 y1)
{
    for (i32 y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
        biometric_plot(colour, X0 + column, y);
}

void SetFade(BioTrack& t, i32 column, u8 level)
{
    u8& s = t.samples[column];
    if (Blank(s))
        return;
    // A new level is redrawn at once, an unchanged one only by chance.
    if ((s >> 5) != level)
    {
        s = (u8)((s & 0x1F) | level << 5);
        biometric_draw_column((i32)(&t - bio_tracks), column);
    }
    else if (crt_rand() > 0x3FFF)
        biometric_draw_column((i32)(&t - bio_tracks), column);
}

void SetupTrack(i32 i, const i32* source, i32 maximum, i32 period, u8 step, u8 end, u8 flags)
{
    BioTrack& t = bio_tracks[i];
    t.reset = 0;
    t.source = source;
    std::memset(t.samples, BIO_BLANK, sizeof t.samples);
    const i32 v = std::min(std::max(*source, 0), maximum);
    // The last column gets the starting value as the neighbour of column 0, but marked blank, so
    // no vertical join is drawn to it.
    t.samples[BIO_COLUMNS - 1] = (u8)(v * 14 / maximum | BIO_BLANK);
    t.position = 0;
    t.wrapped = 0;
    t.first_pass_end = end;
    t.step = step;
    t.period = period;
    t.counter = 0;
    t.maximum = maximum;
    t.flags = flags;
}

void Sample(BioTrack& t, i32 i)
{
    const i32 v = std::min(*t.source, t.maximum);
    // Scales to 0..14, rounding down. With a maximum of 24, a value of 1 gives 14 / 24 = 0, which
    // flag 4 turns into a blank, and 2 gives 1.
    u8 s = (u8)(v > 0 ? v * 14 / t.maximum : 0);
    if ((t.flags & 4) && s == 0)
        s = BIO_BLANK;
    t.samples[t.position] = s;
    biometric_draw_column(i, t.position);
    SetFade(t, Wrap(t.position - 1), 1);
    if (!t.wrapped)
    {
        // On the first pass only columns that already exist are faded. At position 25 with step
        // 10, columns 15 and 5 get levels 2 and 3.
        for (i32 j = 0; j < t.position / t.step; ++j)
            SetFade(t, t.position - (j + 1) * t.step, (u8)(j + 2));
        // The end equals six steps in each track set up here, so the erasing starts at column 0
        // exactly when the trail has its full length.
        if (t.position == t.first_pass_end)
        {
            t.wrapped = 1;
            biometric_erase_column(i, 0);
        }
    }
    else
    {
        for (u8 level = 2; level <= 6; ++level)
            SetFade(t, Wrap(t.position - (level - 1) * t.step), level);
        // The visible trail is six steps long, 60 or 90 of the 131 columns; the column that falls
        // off its end is cleared.
        biometric_erase_column(i, Wrap(t.position - 6 * t.step));
    }
    t.position = (t.position + 1) % BIO_COLUMNS;
}
} // namespace

void biometric_plot(i32 colour, i32 x, i32 y)
{
    GfxCanvas* c = gfx_cur_canvas;
    if (!c)
        return;
    const fix fx = ui_scale_mode ? ui_factor(UI_SCALE_X) : FIX_ONE,
              fy = ui_scale_mode ? ui_factor(UI_SCALE_Y) : FIX_ONE;
    // Both edges are scaled and the second is left out, so neighbouring points meet without gaps.
    // At a factor of 2.0, x = 5 fills pixels 10 and 11.
    const i32 x0 = (i32)(((i64)x * fx) >> 16), x1 = (i32)(((i64)(x + 1) * fx) >> 16);
    const i32 y0 = (i32)(((i64)y * fy) >> 16), y1 = (i32)(((i64)(y + 1) * fy) >> 16);
    for (i32 py = y0; py < y1; ++py)
        for (i32 px = x0; px < x1; ++px)
            if (px >= 0 && py >= 0 && px < c->bm.w && py < c->bm.h)
                c->bm.bits[py * c->bm.row + px] = (u8)colour;
}

void biometric_draw_column(i32 track, i32 column)
{
    const i32 prev = Wrap(column - 1);
    // Runs down to track 0, so lower-numbered tracks end up on top.
    for (i32 i = track; i >= 0; --i)
    {
        const BioTrack& t = bio_tracks[i];
        if (t.reset || !t.enabled)
            continue;
        const u8 s = t.samples[column];
        if (Blank(s) || ((t.flags & 4) && (s & 0x1F) == 0))
            continue;
        const i32 colour = kColour[i] + (s >> 5);
        const u8 p = t.samples[prev];
        // Jumps of more than 3 rows are joined by a vertical run in this column; smaller ones
        // remain single points.
        if (std::abs((s & 0x1F) - (p & 0x1F)) > 3 && !(t.flags & 1) && !Blank(p))
            Run(colour, column, Height(s), Height(p));
        else
            biometric_plot(colour, X0 + column, Height(s));
    }
}

void biometric_draw_column_all(i32 column)
{
    biometric_draw_column(BIO_TRACKS - 1, column);
}

void biometric_erase_column(i32 track, i32 column)
{
    BioTrack& t = bio_tracks[track];
    const u8 s = t.samples[column], p = t.samples[Wrap(column - 1)];
    // Mirrors the choice made in drawing: a point for differences below 4, otherwise the whole
    // run.
    if (std::abs((s & 0x1F) - (p & 0x1F)) < 4 || (column == 0 && !t.wrapped))
        biometric_plot(0, X0 + column, Height(s));
    else
        Run(0, column, Height(s), Height(p));
    // Sets only the fade bits. The height must survive, because erasing the next column needs it
    // to find the extent of its join. The redraw then restores other tracks whose points were
    // wiped as well.
    t.samples[column] |= BIO_BLANK;
    biometric_draw_column_all(column);
}

u8 biometric_reset_tracks()
{
    // Marks all tracks reset first; those not set up below, such as 3 to 5, stay that way and are
    // never sampled or drawn.
    for (BioTrack& t : bio_tracks)
        if (!t.reset)
        {
            t.reset = 1;
            t.enabled = 0;
        }
    const u8 monitor = player_state.hardware_version[6];
    SetupTrack(0, &bio_energy_flow, 255, 4, 10, 60, 0);
    if (monitor > 0)
        SetupTrack(1, &hazard_display[1], 24, 4, 15, 90, 4);
    if (monitor > 1)
        SetupTrack(2, &hazard_display[0], 24, 4, 15, 90, 4);
    SetupTrack(6, &bio_heartbeat, 20, 2, 15, 90, 0);
    SetupTrack(7, &bio_breathing, 20, 8, 10, 60, 0);
    const u8 shown = player_state.sel_byte_2;
    // Bit i shows track i. A hidden track goes on sampling, as enabled is tested only when
    // drawing.
    for (i32 i = 0; i < BIO_TRACKS; ++i)
        bio_tracks[i].enabled = (u8)((shown >> i) & 1);
    return (u8)((shown >> 6) & 1);
}

void biometric_create()
{
    // Each part is made only if it does not exist yet, so a repeated call adds just what could not
    // be made before.
    if (vd::cSlices && !biometric_canvas.bm.bits)
        vd::cSlices->CreateCanvas(&biometric_canvas, 16, W, W, H);
    if (!biometric_private_canvas.bm.bits)
        canvas_init(&biometric_private_canvas, s_pixels, GFX_BMT_FLAT8, W, W, H);
    if (biometric_timer < 0 && snd_timer_service_entry != nullptr)
        biometric_timer = snd_timer_register_divisor(&biometric_update, 0, BIO_TIMER_RATE);
}

void biometric_reset()
{
    if (biometric_private_canvas.bm.bits)
        std::memset(biometric_private_canvas.bm.bits, 0, (size_t)W * H);
    for (BioTrack& t : bio_tracks)
        t.reset = 1;
    biometric_reset_tracks();
}

void biometric_start()
{
    // Only starts the timer: biometric_update returns at once as long as biometric_running is 0,
    // and this does not set it.
    if (biometric_timer >= 0)
        snd_timer_start(biometric_timer);
}

void biometric_stop()
{
    biometric_running = 0;
    if (biometric_timer >= 0)
        snd_timer_stop(biometric_timer);
}

void biometric_generate()
{
    const PlayerRecord& p = player_state;
    const u32 now = ui_realtime_now();
    if (now - s_last_step > (u32)s_beat_delay)
    {
        s_last_step = now;
        if (s_beat_state == 0)
        {
            // The time between beats falls as fatigue rises: 3400 / 7 = 485 up to a fatigue of
            // 1679, 3400 / 27 = 125 at 7000, and never below 90.
            const i32 interval =
                std::min(std::max(3400 / (std::max((p.fatigue - 1400) / 280, 0) + 7), 90), 500);
            // A stopped heart only prevents new beats; one already under way runs to its end and
            // rests at 10.
            if (!bio_heart_stopped && now - s_last_beat > (u32)interval)
            {
                bio_heartbeat = 19;
                s_last_beat = now;
                s_beat_state = 1;
            }
            s_beat_delay = 5;
        }
        else
        {
            // The rest of a beat, step by step: the trace's height and how
            // long it holds; the last step is back at rest.
            static const i32 kBeatSteps[5][2] = {{20, 5}, {10, 7}, {2, 5}, {1, 5}, {10, 5}};
            // States 1 to 4 take the first four steps; state 5 takes the last, which returns the
            // state to 0.
            const i32 step = s_beat_state >= 1 && s_beat_state <= 4 ? s_beat_state - 1 : 4;
            bio_heartbeat = kBeatSteps[step][0];
            s_beat_delay = kBeatSteps[step][1];
            s_beat_state = step < 4 ? s_beat_state + 1 : 0;
        }
    }
    // While the player dies the pulse sinks to a flat line with the death
    // sequence's frames, whatever the beat was doing.
    if ((view_sequence_state & 0xF00) == VIEW_SEQUENCE_DEATH)
        bio_heartbeat = (32 - std::min(view_sequence_state & 0xFF, 32)) * 8 / 32;
    // After a change the value is held for two calls and worked out anew on the third.
    if (bio_energy_flow == s_flow_last && s_flow_hold == 0)
        bio_energy_flow = 50 + p.energy_drain - p.status_byte_1;
    else if (s_flow_hold > 0)
        --s_flow_hold;
    if (bio_energy_flow != s_flow_last)
    {
        s_flow_hold = 2;
        s_flow_last = bio_energy_flow;
    }
    // The wait between phase steps: 8 normally, 16 with timer 2 running, 2 with timer 5 and 4 with
    // both. A longer wait means slower breathing.
    u32 w = 8;
    if (p.drug_timer[2])
        w *= 2;
    if (p.drug_timer[5])
        w /= 4;
    if (w < 2)
    {
        bio_breathing = 10;
        bio_breath_phase = 0;
    }
    else if (now - s_last_breath > w)
    {
        s_last_breath = now;
        bio_breath_phase += 0xCCC;
        if (bio_breath_phase >= 6 * FIX_ONE)
            bio_breath_phase -= 6 * FIX_ONE;
        // Two parabolas form the wave, a rise over phases 0 to 3 and a dip over 3 to 6. At 1.5 the
        // product is 2.25, which scales to 8 and gives 18; at 4.5 it gives 2.
        const fix c = bio_breath_phase < 3 * FIX_ONE
                          ? -fix_mul(bio_breath_phase, bio_breath_phase - 3 * FIX_ONE)
                          : fix_mul(bio_breath_phase - 3 * FIX_ONE, bio_breath_phase - 6 * FIX_ONE);
        bio_breathing = (i32)((((i64)4 * c / 9) * 8) >> 16) + 10;
    }
}

void biometric_update()
{
    if (!biometric_running)
        return;
    biometric_generate();
    if (!biometric_private_canvas.bm.bits)
        return;
    canvas_push(&biometric_private_canvas);
    for (i32 i = 0; i < BIO_TRACKS; ++i)
    {
        BioTrack& t = bio_tracks[i];
        if (t.reset || !t.source)
            continue;
        // A sample is taken on every (period + 1)th call: a period of 2 skips two calls and
        // samples on the third.
        if (t.counter < t.period)
        {
            ++t.counter;
            continue;
        }
        t.counter = 0;
        Sample(t, i);
    }
    canvas_pop();
    if (biometric_canvas.bm.bits)
    {
        // One copy for the whole picture works only while both canvases have rows of W bytes.
        std::memcpy(biometric_canvas.bm.bits, biometric_private_canvas.bm.bits, (size_t)W * H);
        if (vd::cSlices)
            vd::cSlices->MarkDirty(16);
    }
}
