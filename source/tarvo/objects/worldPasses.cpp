// Timed objects, repeating triggers, tile visits, the guardian's spawn,
// the ambient checks and the end callback of the animated fixtures.
#include "source/tarvo/objects/worldPasses.h"

#include <algorithm>
#include <cstdlib>

#include "source/tarvo/objects/critterHooks.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/damage.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objectAnimation.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/playerState.h"
#include "source/libraries/snd/digivoice.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/sound/sfx.h"
#include "source/tarvo/core/gameSystemHooks.h"
#include "source/tarvo/core/gameState.h"
#include "source/tarvo/objects/scheduleQueue.h"
#include "source/tarvo/objects/critterRecord.h"

// Periodic passes over the world's objects, driven by the player's game time. Expired objects are
// destroyed, repeating triggers fired, and the tiles around the player scanned for sounds, music
// danger and proximity. The two times here hold off the trigger and ambient passes until game time
// has gone beyond them. Resting fixtures met by the scan are set running, and their animation's
// end callback puts them back to rest, so that callback has to be installed before the first scan.
u32 repeating_trigger_time;
u32 ambient_check_time;

namespace
{
const u32 kRepeatInterval = 1400;
const i32 kRepeatingTrigger = 0x0C0009;
const i32 kGuardianMarker = 0x080504;
const i32 kGuardian = 0x0E0305;
// The art state a fixture's animation leaves behind when it has run, and
// the frame count and first frame of its run.
const u32 kFixtureResting = 246;
const u16 kFixtureFrames = 6;
const u32 kFixtureFirstFrame = 63;

} // namespace

// Expired objects are only queued during the walk and destroyed after it, so the class list does
// not change under the iteration. An object whose d12 equals the current time lives on until a
// later pass.
void run_timed_objects()
{
    const u32 now = player->game_time;
    for_each_in_class(2,
                      [now](ObjID id, ObjClassHeader* h)
                      {
                          if (((const Class2Record*)h)->d12 < now)
                              append_destroyed_object(id);
                      });
    flush_destroyed_objects();
}

void run_repeating_triggers()
{
    const u32 now = player->game_time;
    if (now <= repeating_trigger_time)
        return;
    for_each_in_class(12,
                      [](ObjID id, ObjClassHeader*)
                      {
                          if (obj_triple(objs[id]) == kRepeatingTrigger)
                              tarvo::Systems().ActivateTrap(id, nullptr);
                      });
    // Counted from now and not from the missed time, so a long gap gives one run and no burst of
    // late ones.
    repeating_trigger_time = now + kRepeatInterval;
}

// Follows the tile's reference chain, where 0 ends the list. A missing tile or a null fn visits
// nothing.
void for_each_object_on_tile(i32 x, i32 y, void (*fn)(ObjID id, void* user), void* user)
{
    const MapTile* t = level_tile(x, y);
    if (!t || !fn)
        return;
    ObjRefID r = t->first_ref;
    // The step count is bounded by the size of the reference table, so a chain that loops back on
    // itself still ends.
    for (i32 guard = 0; r > 0 && r < NUM_REF_OBJECTS && guard < NUM_REF_OBJECTS; guard++)
    {
        // The next reference is read first: fn may move the object away.
        const ObjID id = obj_refs[r].obj;
        r = obj_refs[r].next_in_tile;
        if (id > 0 && id < NUM_OBJECTS && objs[id].active)
            fn(id, user);
    }
}

// Clears effect_timer even when no guardian can be placed. With several markers the last one in
// the class walk wins.
void spawn_cyberspace_guardian()
{
    effect_timer = 0;
    ObjID marker = 0;
    for_each_in_class(8,
                      [&marker](ObjID id, ObjClassHeader*)
                      {
                          if (obj_triple(objs[id]) == kGuardianMarker)
                              marker = id;
                      });
    if (!marker || objs[marker].loc.x == OBJ_NO_LOCATION)
        return;
    const ObjLoc& at = objs[marker].loc;
    // Packs the tile as y in the high half and x in the low: a marker at x 0x0A80, y 0x1480 gives
    // 0x0014000A.
    const ObjID guardian = create_object_at_tile(kGuardian, (at.y >> 8) << 16 | (at.x >> 8));
    if (!guardian)
        return;
    cyberspace_guardian = guardian;
    if (Class14Record* r = (Class14Record*)obj_class_record(guardian))
        CritterView{r}.mood() = 2;
}

namespace
{
bool OneIn16()
{
    return crt_rand() % 16 == 0;
}
} // namespace

// Returns the sound to play or -1. The random roll comes last, so only a critter that has a sound
// and passes the other tests uses up a random number.
i32 critter_idle_sound_due(ObjID id, i32 distance)
{
    CritterView c{(Class14Record*)obj_class_record(id)};
    if (!c.r || distance >= 5 || c.mood() == 4 || c.anim_state() == 5)
        return -1;
    const u8 sound = tarvo::Critters().IdleSound((u32)obj_triple(objs[id]));
    if (sound == 0xFF || !OneIn16())
        return -1;
    return sound;
}

namespace
{
bool SamplePlaying(i32 effect)
{
    if (effect < 0 || effect >= SFX_COUNT)
        return false;
    for (const snd_voice_params& v : snd_params)
        if ((v.flags & SND_FLAG_IN_USE) && v.sample == sfx_handles[effect])
            return true;
    return false;
}

// Carried through one scan: the player's tile, and the danger level with a flag that it has been
// chosen.
struct AmbientScan
{
    i32 px, py;
    i32 danger;
    bool danger_set;
};

void AmbientObject(ObjID id, void* user)
{
    AmbientScan& a = *static_cast<AmbientScan*>(user);
    if (id == (ObjID)player->player_obj)
        return;
    const ObjRecord& o = objs[id];
    const i32 dx = std::abs((o.loc.x >> 8) - a.px), dy = std::abs((o.loc.y >> 8) - a.py);
    // Approximate distance in tiles without a square root: 4 across and 3 down gives 4 + 3 / 2 =
    // 5.
    const i32 d = std::max(dx, dy) + std::min(dx, dy) / 2;
    const i32 triple = obj_triple(o);
    if (o.obj_class == 14)
    {
        CritterView c{(Class14Record*)obj_class_record(id)};
        if (!c.r)
            return;
        // The first critter met within 8 tiles sets the danger, in scan order and not by distance;
        // later ones leave it alone.
        if (music_on && d < 8 && !a.danger_set)
        {
            a.danger_set = true;
            const bool fierce =
                triple == 0x0E0101 || triple == 0x0E0102 || (triple >= 0x0E0108 && triple <= 0x0E010A);
            a.danger = fierce ? 3 : o.subclass;
        }
        if (d < 4 && c.mood() != 0 && c.idle() != 2)
            music_countdown = 100;
        const i32 sound = critter_idle_sound_due(id, d);
        if (sound >= 0)
            play_sound_effect(sound, 1, (i32)id, 0, 0);
        return;
    }
    if (triple == 0x070006 || triple == 0x070007 || triple == 0x070206 || triple == 0x070208 ||
        triple == 0x070209)
    {
        Class7Record* r = (Class7Record*)obj_class_record(id);
        if (r && r->d12 == kFixtureResting && OneIn16())
            restart_resting_fixture(id);
        return;
    }
    if (triple == 0x0B0003)
    {
        // Started only while no voice plays this sample, so several such objects do not stack it.
        if (!SamplePlaying(70))
            play_sound_effect(70, 1, (i32)id, 0, 0);
    }
    else if (triple == 0x0B0004)
    {
        if (d < 5 && OneIn16())
            play_sound_effect(87, 1, (i32)id, 0, 0);
    }
    else if (triple == 0x0C0104)
    {
        if (player->level < 11)
        {
            if (const TriggerRecord* t = (const TriggerRecord*)obj_class_record(id))
                ambient_proximity = (i32)t->operands[0] + 25;
        }
        else if (crt_rand() % 16 < 2)
            play_sound_effect(43, 1, (i32)id, 0, 0);
    }
}
} // namespace

void run_ambient_checks()
{
    const u32 now = player->game_time;
    if (now <= ambient_check_time)
        return;
    // Both results below are cleared on each pass and set again by the scan, so they drop to 0
    // once their cause is out of reach.
    ambient_check_time = now + 280;
    ambient_proximity = 0;
    music_countdown = 0;
    const ObjID me = (ObjID)player->player_obj;
    if (me <= 0 || me >= NUM_OBJECTS || !objs[me].active)
        return;
    // Starts from the present danger level, which therefore stays as it is when no critter sets a
    // new one.
    AmbientScan a = {objs[me].loc.x >> 8, objs[me].loc.y >> 8, ambient_danger_level, false};
    // A window of 14 by 14 tiles: a player at tile 32 covers 25 to 38. Tiles off the map are
    // skipped.
    for (i32 x = a.px - 7; x <= a.px + 6; x++)
        for (i32 y = a.py - 7; y <= a.py + 6; y++)
            if (x >= 0 && y >= 0 && x < MAP_SIZE && y < MAP_SIZE)
                for_each_object_on_tile(x, y, &AmbientObject, &a);
    ambient_danger_level = a.danger;
}

// Leaving the resting state in d12 also keeps the next scan from restarting a fixture that is
// still running.
void restart_resting_fixture(ObjID id)
{
    Class7Record* r = (Class7Record*)obj_class_record(id);
    if (!r)
        return;
    objs[id].frame = 0;
    r->w6 = kFixtureFrames;
    r->d12 = kFixtureFirstFrame;
    add_object_animation(id, false, false, false, 0, FIXTURE_ANIM_CALLBACK, 1, ANIM_CALL_ON_REMOVE);
}

i32 gamesys_anim_end_callback(ObjID id, u64 ended)
{
    if (id <= 0 || id >= NUM_OBJECTS || !objs[id].active)
        return 0;
    // With ended zero the animation is entered again with the same callback, and the fixture's
    // record keeps its running state.
    if (!ended)
    {
        add_object_animation(id, false, false, false, 0, FIXTURE_ANIM_CALLBACK, 1, ANIM_CALL_ON_REMOVE);
        return 0;
    }
    objs[id].frame = 0;
    if (Class7Record* r = (Class7Record*)obj_class_record(id))
    {
        r->w6 = 0;
        // This value is what the ambient scan looks for, so the fixture can be picked for another
        // run.
        r->d12 = kFixtureResting;
    }
    return 0;
}

void install_world_pass_calls()
{
    anim_end_callbacks[FIXTURE_ANIM_CALLBACK] = &gamesys_anim_end_callback;
}
