// Level change: the carried items, the archives out and in, the kind of
// space, and the physics catch-up.
#include "source/tarvo/gamesys/levelChange.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "source/libraries/res/res.h"
#include "source/libraries/tw/twmsg.h"
#include "source/tarvo/physics/physics.h"
#include "source/tarvo/gamesys/criticalError.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/gamesys/gameViewTick.h"
#include "source/tarvo/gamesys/hotkeys.h"
#include "source/tarvo/gamesys/gameOperations.h"
#include "source/tarvo/gamesys/levelArchive.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/gamesys/startup.h"
#include "source/tarvo/gamesys/trapActions.h"
#include "source/tarvo/gamesys/traps.h"
#include "source/tarvo/objects/critterHooks.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objectArt.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/viewEffects.h"
#include "source/tarvo/sound/mlimbs.h"

i64 level_catch_up_remainder = 0;

i32 level_catch_up_steps(u32 now, u32 leftAt, i64* remainder)
{
    // 64 bits throughout: 655360 s in 16.16 would overflow 32 bits.
    i64 seconds = now > leftAt ? (i64)(now - leftAt) / LEVEL_TIME_PER_SECOND : 0;
    if (seconds > LEVEL_CATCH_UP_MAX_SECONDS)
        seconds = LEVEL_CATCH_UP_MAX_SECONDS;
    i64 total = (seconds << 16) + (*remainder > 0 ? *remainder : 0);
    if (total > ((i64)LEVEL_CATCH_UP_MAX_SECONDS << 16))
        total = (i64)LEVEL_CATCH_UP_MAX_SECONDS << 16;
    *remainder = total % PHYS_STEP;
    return (i32)(total / PHYS_STEP);
}

namespace
{
// One carried item: its object record and its class record.
struct Carried
{
    ObjRecord record;
    std::vector<u8> classRecord;
};

void CarryOut(std::vector<Carried>* carried)
{
    carried->assign(CARRIED_ITEMS, Carried());
    for (i32 k = 0; k < CARRIED_ITEMS; k++)
    {
        Carried& c = (*carried)[k];
        std::memset(&c.record, 0, sizeof c.record);
        const ObjID id = (ObjID)player->general_items[k];
        if (id == 0)
            continue;
        if (id < 0 || id >= NUM_OBJECTS || !objs[id].active)
        {
            player->general_items[k] = 0;
            continue;
        }
        c.record = objs[id];
        const ObjClassTable& t = obj_class_tables[objs[id].obj_class];
        const u8* r = (const u8*)obj_class_record(id);
        c.classRecord.assign(r, r + t.record_size);
        // The item leaves the old level with the player: its archive keeps
        // no copy of it.
        remove_object(id);
    }
}

bool CarryIn(const std::vector<Carried>& carried)
{
    bool all = true;
    for (i32 k = 0; k < CARRIED_ITEMS; k++)
    {
        const Carried& c = carried[k];
        player->general_items[k] = 0;
        if (!c.record.active)
            continue;
        const ObjID id = create_object(obj_triple(c.record));
        if (!id)
        {
            all = false;
            continue;
        }
        // Everything from the physics handle to the end of the record, and
        // the class record after its links.
        const size_t from = offsetof(ObjRecord, ph);
        std::memcpy((u8*)&objs[id] + from, (const u8*)&c.record + from, sizeof(ObjRecord) - from);
        objs[id].ph = -1;
        u8* r = (u8*)obj_class_record(id);
        std::memcpy(r + sizeof(ObjClassHeader), c.classRecord.data() + sizeof(ObjClassHeader),
                    c.classRecord.size() - sizeof(ObjClassHeader));
        player->general_items[k] = (u16)id;
    }
    return all;
}

void CatchUpPhysics(u32 leftAt)
{
    const i32 steps = level_catch_up_steps(player->game_time, leftAt, &level_catch_up_remainder);
    const fix dt = PHYS_STEP;
    for (i32 k = 0; k < steps; k++)
        phys_run_step(&dt);
}
} // namespace

i32 change_level(i32 level)
{
    const bool wasCyber = level_map.cyberspace != 0;
    level_parts_mask = 0xFFFFFFFFu;
    const bool toCyber = level_is_cyberspace(level);
    i32 result = 0;
    bool transition = false;
    if (toCyber && !wasCyber)
    {
        transition = true;
        result = tarvo::Interface().CyberspaceEnter(level);
    }
    else if (!toCyber && wasCyber)
        transition = true;
    const bool music = music_on && music_sequencer_running();
    if (transition)
    {
        // No effect of the space left runs on into the other; the music
        // stops, and the view shows static for a moment.
        trap_view_effects.shake = 0;
        trap_view_effects.duration = 0;
        trap_view_effects.flash_timer = 0;
        play_sound_effect(27, 1, 0, 0, 0);
        if (music)
            music_reset_channels();
        render_extra_flags = (render_extra_flags & ~VIEW_CUSTOM_MASK) | VIEW_CUSTOM_NOISE;
        level_parts_mask = 54;
        transition_static_end = (i32)player->game_time + 80;
    }
    else
    {
        // The music plays on across the change: the layers' sequences are
        // made ready again, and bar ends met while the level loads are
        // stepped at once.
        if (music)
        {
            music_register_playing_layers();
            music_immediate = true;
        }
        // The drugs' and wares' effects come down before the change (the
        // view's brightness offset with them) and go up after it, as around
        // a load, so that a running drug never applies twice. Entering
        // cyberspace pauses them itself and leaving it brings them back.
        timed_effects_down(1);
    }
    level_state.left_time = player->game_time;
    std::vector<Carried> carried;
    CarryOut(&carried);
    if (wasCyber)
    {
        // The guardian belongs to this visit: a later one starts without it.
        if (cyberspace_guardian > 0 && cyberspace_guardian < NUM_OBJECTS && objs[cyberspace_guardian].active)
            remove_object(cyberspace_guardian);
        cyberspace_guardian = 0;
    }
    else
    {
        const ObjID me = (ObjID)player->player_obj;
        if (me > 0 && me < NUM_OBJECTS && objs[me].active && obj_has_body(objs[me]))
        {
            PhysState state;
            phys_get_state_k2(objs[me].ph, &state);
            i32* body = player_saved_body();
            for (int k = 0; k < 6; k++)
            {
                body[k] = state.pos[k];
                body[6 + k] = state.vel[k];
            }
        }
    }
    if (write_level_archive(level_archive_base(player->level)) != 0)
        report_critical_error(0x4004);
    if (load_level(level, 0) != 0)
        report_critical_error(0x4001);
    if (!CarryIn(carried))
        tw_warning("Unable to recreate some objects during level transition.\n");
    if (res_desc_table[OBJ_ART_RESOURCE].data)
        load_object_art();

    if (wasCyber)
    {
        tarvo::Mfds().SetSlotFunction(0, 4, 1, 2, 1);
        // The visit is over: no guardian is due and its HUD lines go.
        effect_timer = 0;
        tarvo::Interface().HudClearFlag(127104);
        tarvo::Interface().CyberspaceReturn();
    }
    else if (!toCyber)
    {
        run_schedule(&level_map.schedule, schedule_now());
        run_schedule(&global_schedule, schedule_now());
        CatchUpPhysics(level_state.left_time);
    }
    run_level_entry_triggers();
    if (!transition)
        timed_effects_up(1);
    player->target_obj = 0;
    if (transition)
    {
        if (music_on)
            start_level_music();
    }
    else if (music)
        music_immediate = false;
    level_parts_mask = 0xFFFFFFFFu;
    tarvo::Mfds().RefreshBoth();
    return result;
}
