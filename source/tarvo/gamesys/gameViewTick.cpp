/*
 * Advances the classic game by one tick in game_loop_tick. While paused only the music goes on;
 * otherwise AdvanceGameTime sets tick_delta and game_time, on which the later steps count, and
 * both schedules run up to that time. Critters, run_game_systems and object animation follow only
 * while time runs, then come physics, sound and the removal of destroyed objects.
 * run_player_status_systems works in passes more than 256 ticks apart and uses status_share to
 * turn rates into whole amounts. Harmful statuses rise through change_player_status_by, where the
 * suit may absorb a part at a cost in energy.
 */
#include "source/tarvo/gamesys/gameViewTick.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "source/libraries/2d/gfxcolour.h"
#include "source/libraries/fixedpoint/fix.h"
#include "source/libraries/palette/palette.h"
#include "source/tarvo/critters/critterAi.h"
#include "source/tarvo/physics/physics.h"
#include "source/tarvo/objects/classicPlayer.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/gamesys/gameThreadQueue.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/gamesys/hotkeys.h"
#include "source/tarvo/gamesys/gameOperations.h"
#include "source/tarvo/gamesys/levelChange.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/gamesys/trapActions.h"
#include "source/tarvo/sound/audiolog.h"
#include "source/tarvo/sound/mlimbs.h"
#include "source/libraries/snd/digivoice.h"
#include "zulEngine/source/core/cvar.h"
#include "source/tarvo/gamesys/movementControls.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/gamesys/viewMouse.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/levelmap.h"
#include "source/tarvo/sound/sfx.h"
#include "source/tarvo/sound/sndcall.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/gamesys/screenEffect.h"
#include "source/tarvo/objects/viewEffects.h"
#include "source/tarvo/objects/playerDamage.h"
#include "source/tarvo/objects/objectAnimation.h"
#include "source/tarvo/objects/worldPasses.h"
#include "source/tarvo/objects/damage.h"
#include "source/tarvo/driver/physicsDriver.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/levelMapState.h"

u8 game_time_carry;
i32 weapon_cool_accumulator;
// Entry 0 belongs to status 4, radiation, and entry 1 to status 8, biohazard.
// suit_absorb_status_change sets them and the status passes let them shrink at random.
i32 hazard_display[2];
i16 absorbed_shown;
u16 absorption_display;
i32 energy_statistics;
LevelHazard level_radiation, level_biohazard;
u8 level_fully_contaminated;

namespace
{
const u32 kHudFatigue = 0x8;
const u32 kHudOverheat = 0x400000;
const u32 kHudRadiation = 0x100000;
const u32 kHudBiohazard = 0x200000;
const u32 kMaxFatigue = 10000;
// The most game time one tick may add. After a stall of 100 ticks game time gains 46 and the other
// 54 are dropped, because the mark still moves up to the present.
const u32 kMaxTickStep = 46;
// Hardware ware 11: the suit's protection against radiation and biohazard.
const int kProtectionWare = 11;
// Seven hours of game time: 7056000 ticks at 280 a second are 25200 seconds.
const u32 kEndgameTime = 7056000;
const i64 kCountdownShown = 8680;
const i32 kCountdownSequence = 0x400;
// Hardware ware 13 jumps; ware 8 reads messages.
const int kJumpWare = 13;
const int kReaderWare = 8;
// The worn item that runs on the player's energy while switched on.
const i32 kWornItem = 0x080304;

bool InCyberspace()
{
    return player_in_cyberspace();
}

// A timer below zero does not count as active; DrugPass brings such a timer back up to 0.
bool DrugActive(const PlayerRecord* p, int drug)
{
    return p->drug_timer[drug] > 0;
}

void RefreshStatusMfd()
{
    tarvo::Mfds().SetSlotFunction(6, 4, 0, 2, 0);
}

void SetHudFlagOnce(PlayerRecord* p, u32 flag)
{
    if (!(p->hud_flags & flag))
        tarvo::Interface().HudSetFlag(flag, 0);
}

void ClearHudFlag(PlayerRecord* p, u32 flag)
{
    if (p->hud_flags & flag)
        tarvo::Interface().HudClearFlag(flag);
}

// Rounds down for negative values too, where plain division would round towards zero: -1 gives -1,
// not 0. StatusDamage relies on this to round its damage up.
i32 FloorDiv64(i64 v)
{
    return (i32)(v >= 0 ? v / 64 : -((-v + 63) / 64));
}

i32 Clamp(i32 v, i32 lo, i32 hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

void AdvanceGameTime(PlayerRecord* p)
{
    if (!time_running)
    {
        // Moves the mark along while time stands still, so that the wait is not counted when time
        // starts again.
        game_time_counter_mark = game_tick_counter;
        return;
    }
    u32 step = game_tick_counter - game_time_counter_mark;
    if (DrugActive(p, 4) && !InCyberspace())
    {
        // Game time runs at a quarter of its speed, and the remainder is kept for the next tick: a
        // step of 10 with a carry of 3 makes 13, which gives a step of 3 and a carry of 1.
        const u32 s = step + game_time_carry;
        step = s >> 2;
        game_time_carry = (u8)(s & 3);
    }
    // Unsigned, so a counter that went backwards also gives the limit.
    if (step > kMaxTickStep)
        step = kMaxTickStep;
    p->tick_delta = (i32)step;
    p->game_time += step;
    if (step != 0)
        game_time_counter_mark = game_tick_counter;
}

void FatigueGain(PlayerRecord* p)
{
    if (InCyberspace() || player_jump_flag || phys_climbing)
        return;
    const i32 forward = (i8)p->move_state[1];
    const i32 jump = (i8)p->move_state[2];
    i32 effort = 0;
    // Only movement above a threshold tires: forward 100 costs (100 - 70) * 5 = 150 and forward 70
    // costs nothing. 70 is also the cap that classic_input_step sets at full fatigue.
    if (forward > 70)
        effort += (forward - 70) * 5;
    if (jump * 2 > 70)
        effort += (jump - 35) * 10;
    const i32 posture = p->move_state_2[0];
    if (posture != 0)
        effort /= (posture + 1) * (posture + 1);
    if (motion_hardware_mode == 1)
        effort /= 8;
    const i32 step = p->tick_delta;
    i64 fatigue = (i64)p->fatigue + effort * step / 30 + (i64)p->fatigue_rate * step;
    if (fatigue > kMaxFatigue)
        fatigue = kMaxFatigue;
    p->fatigue = (i32)fatigue;
    if (!DrugActive(p, 0) && p->fatigue > 7000)
        SetHudFlagOnce(p, kHudFatigue);
    else
        ClearHudFlag(p, kHudFatigue);
}

// The drugs' own functions belong to the player interface; here only their
// periods run down.
void DrugPass(PlayerRecord* p)
{
    if (p->game_time - p->last_drug_tick < 1024)
        return;
    p->last_drug_tick = p->game_time;
    // The drugs' effects run with their step when the interface has them.
    if (tarvo::Interface().DrugStep())
        return;
    // At fatigue 10000, 10000 >> 10 is 9 and 9 / 16 is 0, so t is 8 and a timer moves in about
    // half of the passes.
    const i32 t = (p->fatigue >> 10) / 16 + 8;
    for (int d = 0; d < 7; ++d)
    {
        if (p->drug_timer[d] == 0)
            continue;
        const bool roll = crt_rand() % 16 < t;
        if (p->drug_timer[d] > 0)
        {
            if (roll && --p->drug_timer[d] == 0)
            {
                p->drug_aux[d] = 0;
                RefreshStatusMfd();
            }
        }
        else if (roll)
            ++p->drug_timer[d];
    }
}

void WeaponCooling(PlayerRecord* p)
{
    weapon_cool_accumulator += p->tick_delta;
    // Every 25 ticks cool a slot by one. With 56 in the accumulator the loop runs twice and leaves
    // 6 for the next call.
    while (weapon_cool_accumulator > 25)
    {
        weapon_cool_accumulator -= 25;
        if (weapon_cool_accumulator < 0)
            weapon_cool_accumulator = 0;
        for (int s = 0; s < NUM_WEAPON_SLOTS; ++s)
        {
            WeaponSlot& w = p->weapon_slots[s];
            // Subclasses 4 and 5 keep heat in this field; for the others it is ammunition, which
            // must not run down here.
            if ((w.subclass != 4 && w.subclass != 5) || w.ammo_or_heat == 0)
                continue;
            --w.ammo_or_heat;
            game_request_flags |= 0x10;
            if (s != p->current_weapon)
                continue;
            tarvo::Mfds().SetSlotFunction(5, 0, 0, 2, 0);
            // The warning weighs half the setting together with the heat: at a setting of 60 it
            // starts at a heat of 53. Bit 0x80 of the setting keeps it off.
            if (!(w.setting_or_ammo_type & 0x80) && w.setting_or_ammo_type / 2 + w.ammo_or_heat >= 83)
                SetHudFlagOnce(p, kHudOverheat);
            else
                ClearHudFlag(p, kHudOverheat);
        }
    }
}

// Without energy, whatever runs on it goes off: the hardware wares that use
// energy (and the jump hardware), and the worn items that are switched on.
void EnergyOut(PlayerRecord* p)
{
    for (int w = 0; w < 15; ++w)
        if ((p->hardware_status[w] & 1) && (w == kJumpWare || tarvo::Interface().WareEnergyUse(w) > 0))
            tarvo::Interface().WareToggle(0, w);
    for (u16 id : p->general_items)
    {
        if (id == 0 || id >= NUM_OBJECTS || !objs[id].active || obj_triple(objs[id]) != kWornItem ||
            !(objs[id].flags & 0x80))
            continue;
        // EnergyOut runs on every pass without energy, and the cleared bit keeps the item's 32
        // from being taken off the drain a second time.
        objs[id].flags &= (u8)~0x80;
        p->energy_drain = (u8)std::max(p->energy_drain - 32, 0);
        tarvo::Interface().HudSetFlag(0x2000000, 840);
        char text[128];
        tarvo::Interface().ShowMessageLine(get_string_by_ref(0x08710024, text, sizeof text));
    }
}

void EnergyPass(PlayerRecord* p, u32 now, u32 last)
{
    if (p->status_byte_1 != p->energy_drain)
    {
        const i32 old = p->energy;
        const i32 now_energy =
            Clamp(old + status_share((i32)p->status_byte_1 - p->energy_drain, now, last), 0, 255);
        p->energy = (u8)now_energy;
        energy_statistics += (old - now_energy) * 50;
        game_request_flags |= 0x1;
    }
    if (p->energy == 0)
    {
        // status_byte_2 remembers that the message and sound have been given, so they come once
        // each time the energy runs out. EnergyOut still runs on every such pass and catches what
        // was switched on meanwhile.
        if (!p->status_byte_2)
        {
            char text[128];
            tarvo::Interface().ShowMessageLine(get_string_by_ref(0x08710022, text, sizeof text));
            play_sound_effect(26, 1, 0, 0, 0);
            p->status_byte_2 = 1;
        }
        EnergyOut(p);
    }
    else
        p->status_byte_2 = 0;
}

// The new-message blink of the reader ware, every 30 units while a message
// is received but not read.
void NewMessageBlink(PlayerRecord* p)
{
    if ((p->game_time >> 8) % 30 != 0)
        return;
    for (int m = 0; m < 47; ++m)
        if ((p->message_state[m] & 0xC0) == 0x80)
        {
            p->hardware_status[kReaderWare] |= 0x04;
            return;
        }
}

// Now and then the station shakes while its quest stage says so.
bool QuestBitSet(const PlayerRecord* p, u32 index)
{
    return (p->quest_bits[index >> 3] >> (index & 7)) & 1;
}

void StationQuake(const PlayerRecord* p)
{
    if (!QuestBitSet(p, 20) || QuestBitSet(p, 152) || crt_rand() % 64 != 1)
        return;
    play_sound_effect(106, 2, 0, 0, 0);
    render_extra_flags = (render_extra_flags & ~3u) | 4u;
    trap_view_effects.shake = 1400;
}

void StatusDamage(PlayerRecord* p, u32 now, u32 last)
{
    if (p->hit_points == 0)
        return;
    // A rate of 64 yields the number of 256-tick units that have passed, used below as the
    // percentage the status loses: 200 after 2 units becomes 196.
    const i32 decay = status_share(64, now, last);
    for (int i = 1; i <= 8; ++i)
    {
        const i32 s = p->damage_over_time[i - 1];
        if (s == 0)
            continue;
        // The two minus signs turn rounding down into rounding up, so even a status of 10 costs a
        // hit point in the step from unit 0 to unit 1. Held at 10, it would cost 10 over 64 units.
        i32 damage = -status_share(-s, now, last);
        if (damage > p->hit_points)
            damage = p->hit_points;
        take_player_damage(damage, i, 1);
        p->damage_over_time[i - 1] = (u8)(s * (100 - (decay < 100 ? decay : 100)) / 100);
    }
    if (p->damage_over_time[3])
        p->hud_flags |= kHudRadiation;
    else
        ClearHudFlag(p, kHudRadiation);
    if (p->damage_over_time[7])
        p->hud_flags |= kHudBiohazard;
    else
        ClearHudFlag(p, kHudBiohazard);
}

void FatigueRecovery(PlayerRecord* p)
{
    // Recovery speeds up the longer the player rests: its rate starts at body_field_2 and gains
    // 100 a pass up to body_field_3. Climbing, or moving forward above the 70 at which FatigueGain
    // starts to charge, sets it back.
    if (p->fatigue > 0 && (i8)p->move_state[1] <= 70 && !phys_climbing)
    {
        const i32 old = p->fatigue;
        p->fatigue -= p->body_field_1;
        if (p->fatigue < 0)
            p->fatigue = 0;
        if (p->fatigue != old)
            RefreshStatusMfd();
        const u32 rate = (u32)p->body_field_1 + 100;
        p->body_field_1 = (u16)(rate < p->body_field_3 ? rate : p->body_field_3);
    }
    else
        p->body_field_1 = p->body_field_2;
}
} // namespace

// Gives the whole part of a rate, counted per 64 units of 256 ticks, that falls between last and
// now. Two running totals are rounded and then subtracted, so fractions are not lost between
// passes: at rate 10 the step from unit 6 to 7 gives 70 / 64 - 60 / 64 = 1 - 0, and 64 such steps
// give 10 together. When the unit has wrapped, 64 is added, so the two times must lie less than 64
// units apart.
i32 status_share(i32 rate, u32 now, u32 last)
{
    i64 n = (now >> 8) % 64;
    const i64 l = (last >> 8) % 64;
    if (n < l)
        n += 64;
    return FloorDiv64((i64)rate * n) - FloorDiv64((i64)rate * l);
}

void classic_input_step()
{
    clear_movement_inputs();
    view_had_mouse = 0;
    tarvo::Interface().ViewMouseTick();
    read_movement_controls();
    const PlayerRecord* p = classic_player();
    const i32 limit = DrugActive(p, 0) ? 10000 : 1400;
    // Fatigue beyond the limit lowers the caps by one for each 280: at 7000 e is 20, so forward is
    // held to 80 and jump to 30. Drug 0 moves the limit to 10000, the most FatigueGain allows,
    // which leaves the caps at 100 and 50.
    const i32 e = p->fatigue > limit ? (p->fatigue - limit) / 280 : 0;
    const i32 forward_max = e > 30 ? 70 : 100 - e;
    const i32 jump_max = e > 25 ? 25 : 50 - e;
    if (latest_controls[MC_FORWARD] > forward_max)
        latest_controls[MC_FORWARD] = (i8)forward_max;
    if (latest_controls[MC_JUMP] > jump_max)
        latest_controls[MC_JUMP] = (i8)jump_max;
}

void per_frame_input()
{
    classic_input_step();
}

void run_game_systems()
{
    PlayerRecord* p = classic_player();
    step_view_effect_timers(p->tick_delta);
    step_static_dissolve();
    FatigueGain(p);
    DrugPass(p);
    WeaponCooling(p);
    run_player_status_systems();
    run_ambient_checks();
    run_timed_objects();
    run_repeating_triggers();
}

void run_player_status_systems()
{
    PlayerRecord* p = classic_player();
    // Passes lie more than one 256-tick unit apart, so status_share has at least one unit to work
    // on.
    if (p->game_time - p->time_field_1 <= 256)
        return;
    const u32 now = p->game_time;
    const u32 last = p->time_field_1;
    if (InCyberspace())
    {
        tarvo::Interface().WareTimersCheck();
        if (effect_timer && effect_timer < now && !cyberspace_guardian && !static_dissolve_mask)
        {
            spawn_cyberspace_guardian();
            // A level without the guardian's post has nothing to hunt the
            // player once the time is up: the visit ends there, as when
            // the integrity is lost (the exit check of this tick).
            if (!cyberspace_guardian)
                p->cyber_integrity = 0;
        }
        tarvo::Interface().HudClearFlag(0x0430080B);
    }
    else
    {
        StationQuake(p);
        EnergyPass(p, now, last);
        if (p->hit_points < 255 && p->regen_rate != 0)
        {
            p->hit_points = (u8)Clamp(p->hit_points + status_share(p->regen_rate, now, last), 0, 255);
            RefreshStatusMfd();
        }
        StatusDamage(p, now, last);
        NewMessageBlink(p);
    }
    FatigueRecovery(p);
    // The final countdown of quest state 3 ends the game.
    if (p->quest_vars[13] == 3)
    {
        const i64 left = (i64)kEndgameTime - (i64)now;
        // The count shows over the view in its last 31 seconds; a death or
        // revival running then keeps the view.
        if (left < kCountdownShown && (view_sequence_state == 0 || view_sequence_state == kCountdownSequence))
            view_sequence_state = kCountdownSequence;
        if (left < 280)
        {
            if (view_sequence_state == kCountdownSequence)
                view_sequence_state = 0;
            loop_switch_endgame(1);
        }
    }
    p->time_field_1 = now;
    // A value of 8 becomes 10 less a random 0 to 7, so anything from 3 to 10: it flickers but
    // shrinks on the whole. The test for v > 0 keeps the remainder from dividing by zero.
    for (i32& v : hazard_display)
        if (v > 0)
            v = v + v / 4 - crt_rand() % v;
    apply_player_tile_hazards();
    update_target_mfd(0);
}

i32 suit_absorb_status_change(i32 delta, i32 status, u8 index)
{
    PlayerRecord* p = classic_player();
    i32 v = p->hardware_version[kProtectionWare];
    // Against radiation the ware counts as one version lower, so version 1 gives no protection
    // there.
    if (index == 4 && v != 0)
        --v;
    if (v == 0)
        return delta;
    i32 m = (delta + status) * (v + 4) / (v + 5);
    if (m == 0)
        return delta;
    // A display of 0 before this change means that absorption is only starting, and the HUD notice
    // below is raised just then; apply_tile_hazards puts the display back to 0.
    const u16 display_before = absorption_display;
    absorption_display = (u16)(status * 60 / ((v + 2) * 32));
    // The display is the cost in sixtieths of an energy unit, and the random part rounds it
    // fairly: status 40 with v at 2 gives 40 * 60 / 128 = 18, so about 18 changes in 60 cost one
    // unit and the others nothing.
    const i32 cost = (absorption_display + crt_rand() % 60) / 60;
    const i32 spent = cost < p->energy ? cost : p->energy;
    p->energy = (u8)(p->energy - spent);
    game_request_flags |= 0x1;
    energy_statistics += spent * 50;
    // When the energy does not cover the cost, the absorption depends only on what could be paid.
    if (spent < cost)
        m = spent * (v + 2) / (v + 1);
    const i32 absorbed = delta < m ? delta : m;
    absorbed_shown = (i16)(absorbed / 2);
    const i32 through = delta - absorbed;
    hazard_display[index == 4 ? 0 : 1] = int_sqrt(through) + 8;
    if (absorbed_shown <= 0)
        ClearHudFlag(p, 0x4000000);
    else if (display_before == 0)
    {
        tarvo::Interface().HudSetFlag(0x4000000, 1280);
        tarvo::Interface().HudSetFlag(0x2000000, 1280);
    }
    return through;
}

void change_player_status_by(i32 delta, u8 index)
{
    if (delta == 0 || index < 1 || index > 8)
        return;
    PlayerRecord* p = classic_player();
    const i32 status = p->damage_over_time[index - 1];
    // Cuts the change to what the status byte can take before the suit sees it: at status 250 a
    // gain of 20 becomes 5.
    delta = Clamp(delta, -status, 255 - status);
    if (delta > 0 && (index == 4 || index == 8))
        delta = suit_absorb_status_change(delta, status, index);
    p->damage_over_time[index - 1] = (u8)Clamp(status + delta, 0, 255);
}

void change_player_status(u8 index, i8 amount)
{
    change_player_status_by(amount, index);
}

void timed_effects_down(u8 apply)
{
    tarvo::Interface().HudClearTimedFlags();
    tarvo::Interface().DrugsSwitchOff(apply);
    tarvo::Interface().WaresReactivateAll(apply);
}

void timed_effects_up(u8 apply)
{
    tarvo::Interface().DrugsReapply();
    tarvo::Interface().WaresSwitchOnActive(apply);
}

void switch_off_timed_effects(u8 argument)
{
    timed_effects_down(argument);
    music_countdown = 0;
    ambient_danger_level = 0;
    ambient_proximity = 0;
    zulCvar* audiolog = Cvar_Find("audiolog_setting");
    if (audiolog && audiolog->GetInt() != 0)
        audiolog_stop();
    if (sound_digital_available)
    {
        snd_stop_all();
        sound_update_voices();
    }
    render_extra_flags = 0;
    // A nonzero argument also drops the events of both schedules; when a handler led here,
    // run_schedule finds the count at 0 and stops.
    if (argument)
    {
        global_schedule.count = 0;
        if (schedule_level_map)
            schedule_level_map->schedule.count = 0;
    }
}

// Lets the music change and the 2240-tick timer, 8 seconds, start once per exit; it is cleared
// outside cyberspace.
u8 cyber_exit_started;

// The player's integrity ran out in cyberspace: thrown back to real space,
// weakened; while the static dissolve runs the mind first fills with noise.
void cyberspace_exit_check()
{
    PlayerRecord* p = classic_player();
    if (!InCyberspace())
    {
        cyber_exit_started = 0;
        return;
    }
    if (p->cyber_integrity == 1)
    {
        tarvo::Interface().HudSetFlag(0x10000, 0);
        return;
    }
    if (p->cyber_integrity != 0)
        return;
    if (static_dissolve_mask)
    {
        if (!cyber_exit_started)
        {
            cyber_exit_started = 1;
            music_death_transition();
            effect_timer = p->game_time + 2240;
        }
        if (static_saturation <= 10)
        {
            // 8000 bytes hold one bit for each of 320 by 200 pixels, and 11 is the lowest
            // saturation that draw_static_dissolve reports as full.
            std::memset(static_dissolve_mask, 0xFF, 8000);
            static_saturation = 11;
        }
        return;
    }
    if (cyber_exit_started)
        return;
    if (cyberspace_guardian)
    {
        append_destroyed_object(cyberspace_guardian);
        flush_destroyed_objects();
        cyberspace_guardian = 0;
    }
    static const u32 kPenalty[4] = {0, 0, 840, 3360};
    const u8 difficulty = p->difficulty[3] & 3;
    const u32 floor = difficulty == 0 ? 504000 : 25200;
    // The penalty stops at the floor, and a time already at or under the floor is left as it is.
    // At difficulty 3, 27000 less 3360 would be 23640, so 25200 remains.
    if (p->cyber_time_left > floor)
        p->cyber_time_left =
            std::max(p->cyber_time_left - std::min(p->cyber_time_left, kPenalty[difficulty]), floor);
    // The level changes before the move, because the return location is a place in that level.
    change_level(p->cyber_return_level);
    if (p->player_obj)
        move_object_to((ObjID)p->player_obj, &p->cyber_return_loc, true, 0, 0, 0);
    reset_mouse_limits();
    p->hit_points = (u8)std::max(p->hit_points / 2, 10);
    p->fatigue = (i32)kMaxFatigue;
}

// The game time the object animations last ran at.
u32 last_anim_time = 0;

void game_loop_tick()
{
    PlayerRecord* p = classic_player();
    if (paused)
    {
        // Paused time is no game time: the first tick after the pause
        // counts from its end.
        game_time_counter_mark = game_tick_counter;
        if (music_on)
            music_tick();
        return;
    }
    fire_and_pickup_actions();
    AdvanceGameTime(p);
    // Schedule time counts units of 16 ticks in 16 bits, so it wraps after 1048576 ticks, a little
    // over an hour.
    const u16 until = (u16)(p->game_time >> 4);
    if (schedule_level_map)
        run_schedule(&schedule_level_map->schedule, until);
    run_schedule(&global_schedule, until);
    if (time_running)
    {
        run_critter_ai();
        run_game_systems();
        run_object_animation_tick((i32)(p->game_time - last_anim_time));
        last_anim_time = p->game_time;
        tarvo::Interface().UpdatePlayerSpeedFactor();
    }
    // Once a second of game time, every ware that is on.
    if (p->game_time - p->last_ware_tick >= 280)
    {
        p->last_ware_tick = p->game_time;
        tarvo::Interface().WaresTick();
    }
    tarvo::Interface().MessageLineTick();
    step_player_physics();
    if (sound_digital_available || music_on)
    {
        music_tick();
        sound_update_voices();
    }
    flush_destroyed_objects();
    // Comes last because it may change the level, and after run_game_systems, which can set the
    // integrity to 0 within this same tick.
    cyberspace_exit_check();
}

void apply_tile_hazards(const MapTile* tile, i32 z, i32 height_shift)
{
    if (!tile)
        return;
    PlayerRecord* p = classic_player();
    // Height above the floor in a scale where 0x2000 is one unit of hazard height. With
    // height_shift 3, z 40 is 40960 and floor 4 is 32768, so h is 8192 and a hazard of height 1
    // still reaches it.
    const i32 h = (z << (13 - height_shift)) - ((tile->floor & 0x1F) << 16 >> height_shift);
    if ((tile->ceiling & 0x80) && h <= (level_radiation.height << 13))
    {
        // Asks only for what is missing up to the level's figure: level 50 against status 30 gives
        // 20, and from 50 on nothing is added.
        const i32 d = level_radiation.level - p->damage_over_time[3];
        if (d > 0)
            change_player_status_by(d, 4);
        SetHudFlagOnce(p, 0x1);
        if (crt_rand() % 255 < 128)
            play_sound_effect(2, 1, 0, 0, 0);
    }
    else
        ClearHudFlag(p, 0x1);
    if (level_fully_contaminated)
    {
        if (tile->floor & 0x80)
            SetHudFlagOnce(p, 0x800);
        else
            ClearHudFlag(p, 0x800);
    }
    else if ((tile->floor & 0x80) && h <= (level_biohazard.height << 13))
    {
        const i32 d = level_biohazard.level - p->damage_over_time[7];
        if (d > 0)
            change_player_status_by(d, 8);
        SetHudFlagOnce(p, 0x2);
    }
    else
        ClearHudFlag(p, 0x2);
    // With neither hazard nor absorption shown any more, the next absorption counts as a new start
    // in suit_absorb_status_change.
    if (!(p->hud_flags & 0x4000003))
        absorption_display = 0;
}

u8 static_saturation;

// Sets or clears up to count bits of the mask, starting from random points in the rectangle. A
// start on a bit already done moves to the next open one, at most 512 bits further on when filling
// and 32 when clearing. A fill that finds none raises static_saturation by one and stops. The
// result is true above 10, so one failed search alone does not make an unsaturated mask count as
// full.
bool draw_static_dissolve(u8* mask, i32 x, i32 y, i32 w, i32 h, i32 count, bool fill)
{
    const i32 kBits = 320 * 200;
    // An empty rectangle would make the random remainders below divide by zero.
    if (!mask || w <= 0 || h <= 0)
        return static_saturation > 10;
    auto bit = [mask](i32 i) { return (mask[i >> 3] >> (i & 7)) & 1; };
    for (i32 n = 0; n < count; n++)
    {
        const i32 dx = crt_rand() % w;
        const i32 dy = crt_rand() % h;
        i32 i = (y + dy) * 320 + x + dx;
        if (i < 0 || i >= kBits)
            continue;
        if (fill)
        {
            i32 scanned = 0;
            while (i < kBits - 1 && bit(i) && scanned <= 512)
            {
                i++;
                scanned++;
            }
            if (scanned > 512 || bit(i))
            {
                static_saturation = (u8)(static_saturation < 255 ? static_saturation + 1 : 255);
                break;
            }
            mask[i >> 3] |= (u8)(1 << (i & 7));
        }
        else
        {
            i32 scanned = 0;
            while (i < kBits - 1 && !bit(i) && scanned <= 32)
            {
                i++;
                scanned++;
            }
            if (scanned > 32 || !bit(i))
                break;
            mask[i >> 3] &= (u8) ~(1 << (i & 7));
        }
    }
    return static_saturation > 10;
}

void update_target_mfd(u8 force)
{
    tarvo::Interface().UpdateTargetMfd(force);
}
