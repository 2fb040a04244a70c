// The drug table and its effects.
#include "source/tarvo/neural/inventory/drugs.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "source/libraries/2d/gfxcolour.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/hud/messageLine.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/sound/sfx.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/uiMisc.h"
#include "zulEngine/source/core/cvar.h"
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/render/frsetup.h"

u8 drug_time_remainder;

namespace
{
PlayerRecord& P()
{
    return player_state;
}

u8 s_saved_palette[768];
// True while s_saved_palette holds the colours from before the noise. Noise must not save again in
// that time, or the noisy colours would be restored as the real ones.
bool s_palette_saved;

void Brighten(i32 amount)
{
    // The offset is moved by steps, not set, so the hooks have to balance. From rest, a dose adds
    // 1024, wearing off takes 2048 and leaves -1024, and LightAfter adds the last 1024 to return
    // to 0.
    drug_view_brightness() = (i16)(drug_view_brightness() + amount);
}

void RefreshStatus()
{
    mfd_set_slot_function(MFD_FUNC_HEALTH, 4, false, MFD_SLOT_IN_USE, false);
}

// Drug 0: no fatigue while it lasts.
void Rest()
{
    P().fatigue = 0;
}
void Tired()
{
    P().fatigue = 10000;
}

// Drug 1: the view brightens once, and darkens for a while after.
void LightTake()
{
    const u8 before = P().drug_aux[1];
    P().drug_aux[1] = 1;
    if (!before)
        Brighten(1024);
}
void LightWearOff()
{
    P().drug_aux[1] = 0;
    Brighten(-2048);
    // A negative timer marks the after-effect; drug_step counts it up from -5 to 0.
    P().drug_timer[1] = -(20 / 4);
}
void LightReapply()
{
    // The sign of the timer tells which offset is due, so LightReapply and LightRemove can add or
    // take away the same amount without storing it.
    if (P().drug_timer[1] > 0)
        Brighten(1024);
    else if (P().drug_timer[1] < 0)
        Brighten(-1024);
}
void LightRemove(u8 apply)
{
    if (!apply)
        return;
    if (P().drug_timer[1] > 0)
        Brighten(-1024);
    else if (P().drug_timer[1] < 0)
        Brighten(1024);
}
void LightAfter()
{
    if (P().drug_timer[1] == 0)
        Brighten(1024);
}

// Drug 2: palette noise.
void SendPalette(i32 first, i32 count, const u8* rgb)
{
    palette_set_entries(first, count, rgb);
    if (gfx_renderer_palette)
        gfx_renderer_palette->Set(first, count, rgb);
}
void Noise()
{
    if (!s_palette_saved)
    {
        std::memcpy(s_saved_palette, gfx_palette, sizeof s_saved_palette);
        s_palette_saved = true;
    }
    // Both draws are 0 to 252, so the changed entries lie within 1 to 253 and entries 0, 254 and
    // 255 keep their colours. Draws of 10 and 4 give first 5 and count 7, entries 5 to 11.
    i32 a = crt_rand() % 253, b = crt_rand() % 253;
    if (a > b)
        std::swap(a, b);
    u8 rgb[3 * 256];
    const i32 first = a + 1, count = b - a + 1;
    for (i32 i = 0; i < 3 * count; i++)
        rgb[i] = (u8)crt_rand();
    SendPalette(first, count, rgb);
}
void NoiseTick()
{
    if (P().drug_timer[2] > 0)
        Noise();
}
void PaletteRestore()
{
    if (s_palette_saved)
        SendPalette(0, 256, s_saved_palette);
    s_palette_saved = false;
}
void NoiseWearOff()
{
    PaletteRestore();
    // Applied after the saved colours are back, with the value gamma has now.
    if (zulCvar* c = Cvar_Find("gamma"))
        set_palette_brightness(c->GetInt());
}
void NoiseRemove(u8 apply)
{
    if (apply && P().drug_timer[2] > 0)
        PaletteRestore();
}

// Drug 3: healing in portions.
const u16 kPortions[10] = {110, 100, 55, 50, 30, 25, 25, 25, 5, 5};
void HealTake()
{
    PlayerRecord& p = P();
    p.drug_aux[3] = (u8)(p.drug_aux[3] + 10 > 255 ? 255 : p.drug_aux[3] + 10);
    p.regen_rate = (u16)(p.regen_rate + 430);
}
void HealPortion()
{
    PlayerRecord& p = P();
    u8& n = p.drug_aux[3];
    if (n == 0)
        return;
    // The ten portions add up to the 430 a dose gives, and are taken from the end of the table:
    // count 10 removes 5, count 1 removes 110. Above 10, a whole dose goes at once, so 20 drops to
    // 10 and the rate by 430.
    const i32 portion = n <= 10 ? kPortions[n - 1] : 430;
    n = (u8)(n <= 10 ? n - 1 : n - 10);
    p.regen_rate = (u16)(p.regen_rate > portion ? p.regen_rate - portion : 0);
    if (n == 0)
        p.drug_timer[3] = 0;
}
void HealWearOff()
{
    // When Cure ends the drug, this takes all the remaining portions off the rate in one go; each
    // call lowers the count, so the loop ends.
    while (P().drug_aux[3])
        HealPortion();
}

// Drug 4: slower time; the tick keeps the remainder.
void TimeTake()
{
    drug_time_remainder = 0;
}

// Drug 5: the block puzzle shown in slot 4 searches for its hint at once,
// and drops the hint when the drug wears off.
void (*s_puzzle_hint)(bool check) = nullptr;
void HintTake()
{
    if (s_puzzle_hint)
        s_puzzle_hint(true);
}
void HintWearOff()
{
    // The same call as on taking the drug, but drug_timer[5] is already 0 here, whether drug_step
    // or Cure ended it.
    if (s_puzzle_hint)
        s_puzzle_hint(true);
}

// Drug 6: detoxify.
void Cure()
{
    // One call ends one thing: first an after-effect in this order, and only if there is none, an
    // active drug. An active drug 1 needs two calls, since its wear_off starts the after-effect
    // that the second call clears.
    static const u8 kOrder[6] = {2, 1, 5, 0, 4, 3};
    PlayerRecord& p = P();
    for (u8 d : kOrder)
        if (p.drug_timer[d] < 0)
        {
            p.drug_timer[d] = 0;
            if (drug_table[d].after_tick)
                drug_table[d].after_tick();
            return;
        }
    for (u8 d : kOrder)
        if (p.drug_timer[d] > 0)
        {
            p.drug_timer[d] = 0;
            if (drug_table[d].wear_off)
                drug_table[d].wear_off();
            return;
        }
}
void Detoxify(i32 cures)
{
    PlayerRecord& p = P();
    for (i32 i = 0; i < cures; i++)
        Cure();
    // The divisor grows with the dose and is at least 1: after a first dose drug_aux[6] is 2 and
    // each damage value falls to a third.
    for (u8& b : p.damage_over_time)
        b = (u8)(b / (p.drug_aux[6] + 1));
}
void DetoxTake()
{
    P().drug_aux[6] = (u8)(P().drug_aux[6] + 2);
    // Only the first dose cures at once; a further dose raises the strength, and DetoxTick then
    // makes more cures per step.
    Detoxify(P().drug_aux[6] == 2 ? 1 : 0);
}
void DetoxTick()
{
    if (P().drug_aux[6])
        Detoxify(P().drug_aux[6] / 2);
}
void DetoxWearOff()
{
    P().drug_aux[6] = 0;
}
} // namespace

// The row number is the drug number, which also indexes drug_timer, drug_aux and drug_count, so
// rows cannot be reordered alone. Null hooks are skipped by the callers.
const DrugRow drug_table[NUM_DRUGS] = {
    {10, 1, &Rest, &Rest, &Tired, nullptr, nullptr, nullptr},
    {20, 1, &LightTake, nullptr, &LightWearOff, &LightReapply, &LightRemove, &LightAfter},
    {4, 1, &Noise, &NoiseTick, &NoiseWearOff, &NoiseTick, &NoiseRemove, nullptr},
    {10, 0, &HealTake, &HealPortion, &HealWearOff, nullptr, nullptr, nullptr},
    {8, 1, &TimeTake, nullptr, nullptr, nullptr, nullptr, nullptr},
    {4, 0, &HintTake, nullptr, &HintWearOff, nullptr, nullptr, nullptr},
    {8, 0, &DetoxTake, &DetoxTick, &DetoxWearOff, nullptr, nullptr, nullptr},
};

i16& drug_view_brightness()
{
    return render_context.light.brightness_offset;
}

void use_drug(i32 d)
{
    PlayerRecord& p = P();
    if (d < 0 || d >= NUM_DRUGS || p.drug_count[d] == 0)
        return;
    play_sound_effect(83, 1, 0, 0, 0);
    char name[160], text[320], taken[160];
    get_string_by_ref(RES_REF(0x86D, triple_type_index(MAKE_TRIPLE(4, 0, d))), name, sizeof name);
    get_string_by_ref(RES_REF(0x871, 38), taken, sizeof taken);
    std::snprintf(text, sizeof text, "%s%s", name, taken);
    show_message_line(text);
    p.drug_count[d]--;
    const DrugRow& row = drug_table[d];
    if (row.cumulative)
    {
        // A cumulative dose adds to what is left, so 20 on top of 15 gives 35; the cap keeps the
        // sum within the signed 8-bit timer.
        const i32 t = p.drug_timer[d] + row.duration;
        p.drug_timer[d] = (i8)(t > 127 ? 127 : t);
    }
    else
        p.drug_timer[d] = (i8)row.duration;
    if (row.take)
        row.take();
    RefreshStatus();
    if (loop_current == LOOP_NORMAL || loop_current == LOOP_FULLSCREEN)
        inventory_redraw();
}

void drug_step()
{
    PlayerRecord& p = P();
    // The chance in sixteenths that a timer moves this step. With no fatigue it is 8, so a timer
    // of 20 lasts about 40 steps; each 16384 of fatigue adds one.
    const i32 t = (p.fatigue >> 10) / 16 + 8;
    for (i32 d = 0; d < NUM_DRUGS; d++)
    {
        const DrugRow& row = drug_table[d];
        if (p.drug_timer[d] > 0)
        {
            if (row.tick)
                row.tick();
            // The timer is tested again because the tick may have ended the drug itself, as
            // HealPortion does; counting on would push it below 0 into an after-effect.
            if (p.drug_timer[d] > 0 && (crt_rand() & 15) < t && --p.drug_timer[d] == 0)
            {
                p.drug_aux[d] = 0;
                if (row.wear_off)
                    row.wear_off();
                RefreshStatus();
            }
        }
        else if (p.drug_timer[d] < 0)
        {
            if ((crt_rand() & 15) < t)
                p.drug_timer[d]++;
            // Runs on each step of the after-effect, even when the timer did not move, so a hook
            // must test for 0 itself as LightAfter does.
            if (row.after_tick)
                row.after_tick();
        }
    }
}

void drugs_remove(bool apply)
{
    // The timers stay untouched, which lets drugs_reapply rebuild the effects from them later.
    for (const DrugRow& row : drug_table)
        if (row.remove)
            row.remove(apply ? 1 : 0);
}

void drugs_reapply()
{
    for (const DrugRow& row : drug_table)
        if (row.reapply)
            row.reapply();
}

void drugs_set_puzzle_hint(void (*hint)(bool check))
{
    s_puzzle_hint = hint;
}
