// Palette rotations, colour cycles and fades over the 2D library's palette.
#include "source/libraries/palette/palette.h"

#include <cstring>

#include "source/libraries/2d/gfxcolour.h"
#include "source/libraries/fixedpoint/fix.h"
#include "source/libraries/tw/twalloc.h"

// Animates the 256-entry palette by stepping effects held in an array of slots.
// palette_init_effects fills slots with rotations, palette_start_fade takes a free one, and
// palette_advance_effects turns elapsed time into ticks that it hands to palette_step_effect for
// the active slots. Rotations write only to pal_work_palette, which the advance then sends out,
// while cycles and fades call palette_set_entries themselves and keep the work palette in step.
// Fades also need 16.16 fixed-point state per colour channel, pal_fade_acc and pal_fade_delta,
// which is indexed by palette entry and not by slot.
PalEffect* pal_effects;
i16 pal_effect_count;
i16 pal_effect_rate;
i32 pal_effect_last_time;
i32 pal_effect_carry;
i16 pal_active_count;
u8 pal_fade_count;
u8 pal_work_palette[768];
i32 pal_fade_delta[256][3];
i32 pal_fade_acc[256][3];

static const char* const k_source = "source/libraries/palette/palette";

// A second call keeps the existing allocation but clears the slots, so running fades are dropped
// together with their counts.
void palette_init_effects()
{
    if (!pal_effects)
        pal_effects = (PalEffect*)tw_malloc(sizeof(PalEffect) * PAL_EFFECT_SLOTS, k_source, __LINE__);
    if (!pal_effects)
        return;
    pal_effect_count = PAL_EFFECT_SLOTS;
    std::memset(pal_effects, 0, sizeof(PalEffect) * PAL_EFFECT_SLOTS);
    pal_effect_rate = 4;
    pal_active_count = 0;
    pal_fade_count = 0;
    pal_effect_carry = 0;
    // Each row gives first entry, last entry, entry count and period. The count has to equal last
    // - first + 1, as in 3 to 7 with 5 entries, because the rotation moves count entries. Six rows
    // leave two of the eight slots free.
    static const i16 rotations[6][4] = {{3, 7, 5, 80},    {11, 15, 5, 50},  {16, 20, 5, 25},
                                        {21, 23, 3, 125}, {24, 26, 3, 100}, {27, 31, 5, 75}};
    for (const auto& r : rotations)
    {
        for (i32 k = 0; k < pal_effect_count; k++)
        {
            PalEffect* e = &pal_effects[k];
            if (e->active)
                continue;
            e->active = 1;
            e->kind = PAL_EFFECT_ROTATE;
            e->step_mode = 0;
            e->remainder = 0;
            e->first = r[0];
            e->last = r[1];
            e->count = r[2];
            e->period = r[3];
            pal_active_count++;
            break;
        }
    }
}

// With the pointer null, advancing, stepping, removing and starting effects all return early until
// palette_init_effects runs again.
void palette_shutdown_effects()
{
    if (pal_effects)
        tw_free(pal_effects, k_source, __LINE__);
    pal_effects = nullptr;
    pal_effect_count = 0;
    pal_active_count = 0;
    pal_fade_count = 0;
}

void palette_advance_effects(i32 now)
{
    if (pal_effect_rate <= 0 || !pal_effects)
        return;
    // Unsigned subtraction keeps the difference right when the clock wraps: from 0x7FFFFFFF to
    // 0x80000001 gives 2. The time is stored before the sign test, so a clock that jumped back is
    // measured from its new value next time.
    i32 dt = (i32)((u32)now - (u32)pal_effect_last_time);
    pal_effect_last_time = now;
    if (dt <= 0)
        return;
    i32 ticks = dt / pal_effect_rate, r = dt % pal_effect_rate;
    // Time too short for a tick is carried over rather than lost. At rate 4, a dt of 10 gives 2
    // ticks and carry 2; a following dt of 7 gives 1 tick and carry 5, which becomes one more tick
    // and carry 1.
    pal_effect_carry += r;
    if (pal_effect_carry > pal_effect_rate)
    {
        pal_effect_carry -= pal_effect_rate;
        ticks++;
    }
    if (ticks == 0)
        return;
    // Starting from the live colours means entries inside the written range that no effect touches
    // go back unchanged.
    std::memcpy(pal_work_palette, gfx_palette, sizeof(pal_work_palette));
    i32 lo = 255, hi = 0;
    for (i32 k = 0; k < pal_effect_count; k++)
    {
        PalEffect* e = &pal_effects[k];
        if (e->active != 1)
            continue;
        if (e->first < lo)
            lo = e->first;
        if (e->last > hi)
            hi = e->last;
        palette_step_effect(k, ticks);
    }
    if (pal_effects[0].kind == PAL_EFFECT_ROTATE && hi >= lo && lo >= 0 && hi <= 255)
        palette_set_entries(lo, hi - lo + 1, pal_work_palette + 3 * lo);
}

// Accepts a run that lies wholly within the 256 entries: first 250 passes with count 6 and fails
// with count 7. An empty run is refused too.
static bool range_ok(i32 first, i32 count)
{
    return first >= 0 && count > 0 && first + count <= 256;
}

void palette_step_effect(i32 slot, i32 ticks)
{
    if (!pal_effects || slot < 0 || slot >= pal_effect_count)
        return;
    PalEffect* e = &pal_effects[slot];
    // In step mode 1 the effect moves by calls, not by time: however long the gap, it gets a
    // single tick.
    i32 t = e->step_mode == 1 ? 1 : ticks;
    // A period of -1 or less would divide by zero: step on every tick.
    i32 div = e->period + 1 > 0 ? e->period + 1 : 1;
    // With period 80 the divisor is 81, so 100 ticks make one step and leave 19 to add to the
    // remainder.
    i32 steps = t / div, r = t % div;
    e->remainder = (i16)(e->remainder + r);
    if (e->remainder > e->period)
    {
        e->remainder = (i16)(e->remainder - e->period);
        steps++;
    }
    if (e->kind == PAL_EFFECT_CYCLE || e->kind == PAL_EFFECT_ROTATE)
    {
        if (e->count <= 0)
            return;
        // Whole turns change nothing, so only the part below count matters; this also keeps the
        // copy sizes and the single wrap below in range.
        steps %= e->count;
    }
    else if (e->progress + steps > 256)
        steps %= 256;
    if (steps == 0)
        return;
    if (e->kind == PAL_EFFECT_ROTATE)
    {
        if (!range_ok(e->first, e->count))
            return;
        // Rotates towards lower indices. For entries 3 to 7 and 2 steps, d is 3: the colours of 5,
        // 6, 7 go to 3, 4, 5, and those of 3, 4 go to 6, 7. Source and destination are separate
        // arrays, so no colour is overwritten before it is read.
        i32 d = e->count - steps;
        u8* w = pal_work_palette + 3 * e->first;
        const u8* p = gfx_palette + 3 * e->first;
        std::memcpy(w, p + 3 * steps, 3 * (size_t)d);
        std::memcpy(w + 3 * d, p, 3 * (size_t)steps);
    }
    else if (e->kind == PAL_EFFECT_CYCLE)
    {
        e->last = (i16)(e->last + steps);
        // One subtraction is enough because steps is below count: position 3 plus 4 steps in a
        // list of 5 gives 7, which wraps to 2.
        if (e->last >= e->count)
            e->last = (i16)(e->last - e->count);
        if (e->last < 0 || !e->source || e->first < 0 || e->first > 255)
            return;
        const u8* c = e->source + 3 * e->last;
        palette_set_entries(e->first, 1, c);
        // The work palette is written back over the rotated range after
        // every advance; it must not undo this entry.
        std::memcpy(pal_work_palette + 3 * e->first, c, 3);
        // Restarts the accumulator from the new colour, so a fade covering this entry continues
        // from there.
        for (int k = 0; k < 3; k++)
            pal_fade_acc[e->first][k] = c[k] << 16;
    }
    else if (e->kind == PAL_EFFECT_FADE)
    {
        if (e->progress == -1 && e->source != gfx_palette)
        {
            if (e->source && range_ok(e->first, e->count))
                palette_set_entries(e->first, e->count, e->source + 3 * e->first);
            e->progress = 0;
        }
        e->progress = (i16)(e->progress + steps);
        if (e->progress >= e->total)
        {
            if (e->target && range_ok(e->first, e->count))
            {
                // The exact target colours are written at the end, because the truncated deltas
                // need not add up to them. The work palette gets them as well, or a later
                // write-back could restore older colours.
                palette_set_entries(e->first, e->count, e->target + 3 * e->first);
                std::memcpy(pal_work_palette + 3 * e->first, e->target + 3 * e->first, 3 * (size_t)e->count);
            }
            palette_remove_effect(slot);
            return;
        }
        std::memcpy(pal_work_palette, gfx_palette, sizeof(pal_work_palette));
        i32 lo = e->first < 0 ? 0 : e->first, hi = e->last > 255 ? 255 : e->last;
        for (i32 en = lo; en <= hi; en++)
            for (int k = 0; k < 3; k++)
            {
                i64 add = ((i64)pal_fade_delta[en][k] * ((i64)steps << 16)) >> 16;
                pal_fade_acc[en][k] = (i32)((u32)pal_fade_acc[en][k] + (u32)add);
                // Adding half before the shift rounds to the nearest level. A channel going from 0
                // to 10 in 4 steps has a delta of 2.5, so it shows 3 after one step and 5 after
                // two.
                pal_work_palette[3 * en + k] = (u8)(((u32)pal_fade_acc[en][k] + 0x8000) >> 16);
            }
        palette_set_entries(0, 256, pal_work_palette);
    }
}

// Only the active mark and the counters change; the other fields stay until palette_start_fade
// clears the slot for reuse.
int palette_remove_effect(i32 slot)
{
    if (!pal_effects || slot < 0 || slot >= pal_effect_count || !pal_effects[slot].active)
        return 6;
    PalEffect* e = &pal_effects[slot];
    pal_active_count--;
    e->active = 0;
    if (e->kind == PAL_EFFECT_FADE)
        pal_fade_count--;
    return 0;
}

void palette_setup_fade(i32 first, i32 last, const u8* from, const u8* to, i32 steps)
{
    if (first > last)
        return;
    if (first < 0)
        first = 0;
    if (last > 255)
        last = 255;
    for (i32 e = first; e <= last; e++)
    {
        i32 k = e - first;
        for (int c = 0; c < 3; c++)
        {
            pal_fade_acc[e][c] = from[3 * k + c] << 16;
            // The difference is scaled to 16.16 before dividing, so slopes below one level per
            // step survive: 1 level over 4 steps gives 16384.
            i64 diff = ((i64)to[3 * k + c] - from[3 * k + c]) * 65536;
            if (steps == 0)
            {
                fix_overflow_status = FIX_STATUS_DIVIDE_BY_ZERO;
                pal_fade_delta[e][c] = fix_saturated(diff < 0);
                continue;
            }
            i64 q = diff / steps;
            pal_fade_delta[e][c] = (q > INT32_MAX || q < INT32_MIN) ? fix_saturated(diff < 0) : (i32)q;
        }
    }
}

i32 palette_start_fade(i32 first, i32 last, const u8* from, const u8* to, i32 steps, i32 step_mode,
                       i16 period)
{
    if (!pal_effects)
        return -1;
    for (i32 k = 0; k < pal_effect_count; k++)
    {
        PalEffect& e = pal_effects[k];
        if (e.active)
            continue;
        e = PalEffect{};
        e.active = 1;
        e.kind = PAL_EFFECT_FADE;
        e.step_mode = step_mode;
        e.period = period;
        e.total = (i16)steps;
        // Tells the first step that the starting colours may still have to be put into the
        // palette.
        e.progress = -1;
        e.first = (i16)first;
        e.last = (i16)last;
        e.count = (i16)(last - first + 1);
        e.source = from;
        e.target = to;
        pal_active_count++;
        pal_fade_count++;
        palette_setup_fade(first, last, from, to, steps);
        return k;
    }
    return -1;
}
