/*
 * Runs the critters' thinking and carries out their attacks, damage reactions, corpses and
 * container loot. run_critter_ai works out the player's visibility once, then walks the class 14
 * records; an active critter is steered on each pass but perceives and decides only when its think
 * count runs out. Perceive may change the mood, ChooseAttack sets the shared attack mask and
 * Pursue reads it, so those two must run back to back for one critter. Decisions are written into
 * the critter's record, and Drive hands them to the physics body on the next pass. A path slot
 * belongs to the record that names it until DropPath frees it.
 */
#include "source/tarvo/critters/critterAi.h"

#include <algorithm>
#include <cstdlib>

#include "source/libraries/res/res.h"
#include "source/tarvo/critters/pathFind.h"
#include "source/tarvo/physics/physics.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/critterHooks.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include <cmath>
#include "source/tarvo/sound/mlimbs.h"
#include "source/tarvo/core/gameSystemHooks.h"
#include "source/tarvo/core/gameState.h"
#include "source/tarvo/objects/scheduleQueue.h"
#include "source/tarvo/sound/sfx.h"
#include "source/tarvo/objects/objectAnimation.h"
#include "source/tarvo/objects/combatRays.h"
#include "source/tarvo/objects/damage.h"
#include "source/tarvo/objects/doors.h"
#include "source/tarvo/objects/playerDamage.h"

// An x of 0xFF means the position is not known; player_position_known tests just that field.
ObjLoc player_last_known_loc = {0xFF, 0, 0, 0, 0, 0};
u32 player_last_seen_time = 0;
// Bit k is set when attack k reaches the player. All critters share it, so it holds good only
// between ChooseAttack and the Pursue that follows for the same critter.
u8 critter_attack_mask = 0;
// Zero means no decoy, since Active rejects id 0.
ObjID critter_decoy_object = 0;
// The game time that must have passed before CyberDefences fires again.
u32 cyber_defence_time = 0;

namespace
{
// Drive and turn values are 16.16 fixed point.
const fix kWalk = 13 << 16;
const fix kStalk = 0x1A000; // 1.625
const fix kTurn = 48 << 16;
const fix kTurnStalk = 24 << 16;
const fix kTurnCharge = 96 << 16;
// The one critter type that blows itself up in critter_attack and never slows to a stalk in
// Pursue.
const u32 kExploder = 0x0E0108;

u32 Now()
{
    return player_state.game_time;
}
// A launch test's reach: past every place of the map (a ray stops where
// the map ends), and far from the ray cast's fixed-point limits.
const fix kAcrossTheMap = 100 << 16;
// The object a combat ray from the attacker toward a place meets within
// range (16.16), or 0.
ObjID AttackRay(ObjID attacker, const ObjLoc& to, fix range)
{
    const fix params[4] = {0, 0x1000, 0xA0000, range};
    // The place travels in one 64-bit word: x in bits 0 to 15, y in 16 to 31, z from 32. The casts
    // come before the shifts so that the high parts are not lost.
    return compute_attack_vector(attacker, (u64)to.x | (u64)to.y << 16 | (u64)to.z << 32, params);
}
ObjID PlayerObj()
{
    return (ObjID)player_state.player_obj;
}
bool Active(ObjID id)
{
    // The range is tested before the table is indexed, so callers may pass 0, a negative id or a
    // stale number.
    return id > 0 && id < NUM_OBJECTS && objs[id].active;
}
bool Cyberspace()
{
    return level_map.cyberspace != 0;
}
i32 Difficulty()
{
    // Not clamped here; a caller that uses it as a shift or an index has to bound it.
    return player_state.quest_vars[15];
}
i32 HeightShift()
{
    return level_map.header[4];
}
ObjID Owner(i16 row)
{
    return class_record_owner(class_record_header(14, row));
}
i32 BodyRow(ObjID id)
{
    // Gives -1 for an inactive or bodiless object, which callers must test before they index
    // phys_state.
    return Active(id) && obj_has_body(objs[id]) ? phys_row_of(objs[id].ph) : -1;
}
// 16-bit angle from a heading byte.
u16 FacingOf(const ObjRecord& o)
{
    // Heading bytes run the other way round from the angles and start a quarter turn off: heading
    // 64 is angle 0, heading 0 is 0x4000 and heading 128 is 0xC000.
    return (u16)((64 - (i32)o.loc.heading) * 256);
}
u16 Folded(u16 a, u16 b)
{
    // The signed 16-bit cast takes the short way round: 0xFF00 against 0x0100 gives -0x200, so
    // 0x200. The result lies between 0 and 0x8000, the latter for exactly opposite angles.
    const i32 d = (i16)(u16)(a - b);
    return (u16)std::abs(d);
}
i32 Octagonal(i32 dx, i32 dy)
{
    dx = std::abs(dx);
    dy = std::abs(dy);
    // An estimate of distance without a square root, never below the true one and at most about 12
    // percent above it: 300 and 400 give 400 + 150 = 550 where the true length is 500.
    return std::max(dx, dy) + std::min(dx, dy) / 2;
}
void BodyPosition(ObjID id, fix* x, fix* y, fix* z)
{
    const i32 row = BodyRow(id);
    // The physics state is preferred because it has finer steps than the map location. The
    // fallback brings x and y from 256 units a tile to 16.16, and z by a shift that depends on the
    // level's height scale.
    if (row >= 0)
    {
        *x = phys_state[row][0].pos;
        *y = phys_state[row][1].pos;
        *z = phys_state[row][2].pos;
        return;
    }
    *x = (fix)objs[id].loc.x << 8;
    *y = (fix)objs[id].loc.y << 8;
    *z = (fix)objs[id].loc.z << (13 - HeightShift());
}
void SetAnim(CritterView& c, ObjID id, u8 state)
{
    // Returning early keeps a running animation from being set back to frame 0 whenever the same
    // state is asked for again.
    if (c.anim_state() == state)
        return;
    // The state fills the low four bits; the high four belong to something else and are kept.
    c.anim() = (u8)((c.anim() & 0xF0) | state);
    objs[id].frame = 0;
}
void DropPath(CritterView& c)
{
    // The slot is freed before the record forgets it; clearing the record first would leave the
    // slot taken for good.
    if (c.path() != PATH_NO_SLOT)
        free_path_slot(c.path());
    c.path() = PATH_NO_SLOT;
}
void Steer(i16 row, CritterView& c, ObjID id)
{
    const i32 body = BodyRow(id);
    if (body < 0)
        return;
    // The physics call takes pointers, so it gets local copies and not the record's fields. A
    // stationary critter is given no forward drive whatever its record says, but it can still
    // turn.
    fix heading = c.heading(), drive = c.idle() == IDLE_STATIONARY ? 0 : c.drive(), side = c.side(),
        gain = c.turn_gain(), off = 0, scale = 1 << 16;
    phys_steer_sphere(body, &heading, &drive, &side, &gain, &off, &scale);
    (void)row;
}
void StopSteering(ObjID id)
{
    const i32 body = BodyRow(id);
    if (body < 0)
        return;
    // Only the body's controls are zeroed. The record keeps its values, and the next Steer resumes
    // from them.
    fix zero = 0, off = 0, scale = 1 << 16;
    phys_steer_sphere(body, &zero, &zero, &zero, &zero, &off, &scale);
}
void PlaySound(u8 sound, ObjID id)
{
    // Sound 0 means the critter type has none.
    if (sound)
        play_sound_effect(sound, 1, id, 0, 0);
}
void HoldCombatMusic()
{
    music_combat_deadline = (i32)(Now() + 1000);
}

bool IsActive(i16 row, CritterView& c, ObjID id, i32 d)
{
    // The distance is in 256ths of a tile, so 0x6FF still counts as 6 tiles and passes, while
    // 0x700 does not. A critter with a path or a fighting mood stays active at any distance.
    if (c.path() != PATH_NO_SLOT || c.mood() == MOOD_HOSTILE || c.mood() == MOOD_ATTACKING ||
        (d >> 8) <= (Cyberspace() ? 10 : 6))
        return true;
    // This test has a side effect: a critter found inactive has its controls zeroed, or its body
    // would keep following the last ones.
    StopSteering(id);
    (void)row;
    return false;
}

void Drive(i16 row, CritterView& c, ObjID id)
{
    const i32 body = BodyRow(id);
    if (body >= 0)
    {
        // The sum of the three speeds swaps just the still and moving animations at 0x400, 1/64 in
        // 16.16. Attack, pain and death animations are left to run.
        const fix speed = std::abs(phys_state[body][0].vel) + std::abs(phys_state[body][1].vel) +
                          std::abs(phys_state[body][2].vel);
        if (speed > 0x400 && c.anim_state() == ANIM_STILL)
            SetAnim(c, id, ANIM_MOVING);
        else if (speed <= 0x400 && c.anim_state() == ANIM_MOVING)
            SetAnim(c, id, ANIM_STILL);
    }
    // StandGoal sets the gain to 0, and without this a critter that had stood could no longer turn
    // toward a new heading.
    if (c.turn_gain() == 0 && !(c.flags() & CRITTER_DORMANT))
        c.turn_gain() = kTurn;
    Steer(row, c, id);
}

void NotePlayerPosition()
{
    const ObjID p = PlayerObj();
    fix x, y, z;
    BodyPosition(p, &x, &y, &z);
    // The whole location is copied for its remaining fields, then x, y and z are replaced by the
    // body's position, scaled back to map units.
    player_last_known_loc = objs[p].loc;
    player_last_known_loc.x = (u16)(x >> 8);
    player_last_known_loc.y = (u16)(y >> 8);
    player_last_known_loc.z = (u8)(z >> (13 - HeightShift()));
}

void NoticePlayer(CritterView& c, ObjID id, bool* seen)
{
    *seen = true;
    // The time and place are shared by all critters, so one that sees the player informs the rest.
    player_last_seen_time = Now();
    NotePlayerPosition();
    if (c.mood() != MOOD_CALM && c.idle() != IDLE_INACTIVE && !(c.flags() & CRITTER_DORMANT))
        HoldCombatMusic();
    // At difficulty 0 a sighting still updates the shared position and perhaps the music, but it
    // turns no critter hostile.
    if (Difficulty() < 1)
        return;
    // Calm, searching and waiting critters turn hostile.
    if (c.mood() != MOOD_HOSTILE && c.mood() != MOOD_ATTACKING)
    {
        // A calm route leads to the wrong place once the critter is hostile; with the slot free,
        // Pursue can ask for a new one.
        DropPath(c);
        c.flags() |= CRITTER_ALERTED;
        c.mood() = MOOD_HOSTILE;
        PlaySound(critter_type(obj_triple(objs[id])).alert_sound, id);
    }
    else if (c.path() != PATH_NO_SLOT)
    {
        // The goal holds tile x in its low half and y in its high half. Tile 10 has its centre at
        // 10 * 256 + 128 = 2688. A path is given up once that centre is five tiles or more from
        // the player.
        const u32 goal = path_goal(c.path());
        const i32 gx = (i32)(goal & 0xFFFF) * 256 + 128, gy = (i32)(goal >> 16) * 256 + 128;
        if (Octagonal(gx - player_last_known_loc.x, gy - player_last_known_loc.y) >= 5 * 256)
            DropPath(c);
    }
}

void Perceive(CritterView& c, ObjID id, i32 v, bool* seen)
{
    // An active decoy replaces the player altogether: its place becomes the known position, no
    // roll is made and the mood does not change.
    if (Active(critter_decoy_object))
    {
        player_last_seen_time = Now();
        *seen = true;
        player_last_known_loc = objs[critter_decoy_object].loc;
        return;
    }
    const ObjID p = PlayerObj();
    // An alerted critter keeps the shared position up to date even when the rolls below fail.
    if (c.flags() & CRITTER_ALERTED)
        player_last_known_loc = objs[p].loc;
    // The score starts from visibility. With visibility 200, a height difference of 10 and
    // perception 50 it is 200 - 10 + 50 - 64 = 176.
    i32 s = v;
    if (!Cyberspace())
        s -= std::abs((i32)objs[p].loc.z - (i32)objs[id].loc.z);
    fix cx, cy, cz, px, py, pz;
    BodyPosition(id, &cx, &cy, &cz);
    BodyPosition(p, &px, &py, &pz);
    const u16 f = Folded(FacingOf(objs[id]), (u16)fix_atan2(py - cy, px - cx));
    s += critter_type(obj_triple(objs[id])).perception - 64;
    // Only a facing exactly opposite to the player's direction costs this penalty.
    if (f == 0x8000)
        s -= 128;
    // The roll runs from 0 to 254, so a score of 176 passes 176 times in 255 and one of 255 or
    // more passes always. The line of sight is cast only after the roll succeeds.
    if (s > 0 && crt_rand() % 255 < s && object_line_of_sight(id, p) == p)
        NoticePlayer(c, id, seen);
}

void LeaveAttackAnim(CritterView& c, ObjID id)
{
    if (c.anim_state() == ANIM_ATTACK_1 || c.anim_state() == ANIM_ATTACK_2)
        SetAnim(c, id, ANIM_STILL);
}

u8 UsableAttacks(const CritterType& t)
{
    // Bit 0 is the first attack and bit 1 the second. A chance of 0 rules out the second, 0xFF
    // rules out the first, and anything between allows both.
    return t.second_attack_chance == 0 ? 1 : t.second_attack_chance == 0xFF ? 2 : 3;
}

void ChooseAttack(i16 row, CritterView& c, ObjID id, i32 d, bool seen)
{
    // Cleared before any return, so Pursue never acts on the mask of the critter handled before.
    critter_attack_mask = 0;
    if (!player_position_known())
    {
        c.flags() &= (u16)~CRITTER_ALERTED;
        c.mood() = MOOD_SEARCHING;
        SetAnim(c, id, ANIM_STILL);
        return;
    }
    const CritterType t = critter_type(obj_triple(objs[id]));
    const i32 dz = std::abs((i32)objs[id].loc.z - (i32)objs[PlayerObj()].loc.z) << HeightShift();
    // Attacks with a range of 2 tiles or less also need the height difference to be under 160, so
    // that a critter does not strike at a player far above or below it.
    for (i32 k = 0; k < 2; k++)
        if ((d >> 8) <= t.attack[k].range && (t.attack[k].range > 2 || dz < 160))
            critter_attack_mask |= (u8)(1 << k);
    const u8 usable = UsableAttacks(t);
    // The flag goes up as soon as one usable attack falls short, even if the other reaches.
    // Nothing here takes it down; critter_attack does on a hit, and critter_roll_reaction may.
    if ((critter_attack_mask & usable) != usable)
        objs[id].flags |= CSTATE_OUT_OF_RANGE;
    if (!(critter_attack_mask & usable))
        return;
    // Besides measuring the angle left to turn, this call sets the heading, so the critter turns
    // toward the known place even when it cannot attack yet.
    const u16 left =
        critter_steer_to(row, (fix)player_last_known_loc.x << 8, (fix)player_last_known_loc.y << 8);
    // Less than 0x2000, 45 degrees, is near enough to attack.
    if (left < 0x2000)
    {
        c.mood() = MOOD_ATTACKING;
        // A sighting in this pass makes the second ray needless; without one the player must be in
        // plain line, or the critter goes back to hostile.
        if (!seen && object_line_of_sight(id, PlayerObj()) != PlayerObj())
        {
            c.mood() = MOOD_HOSTILE;
            LeaveAttackAnim(c, id);
        }
    }
    else
    {
        c.mood() = MOOD_HOSTILE;
        LeaveAttackAnim(c, id);
    }
}

bool ArtResident(i32 id)
{
    // An id out of range and a resource that does not exist both count as present, so the caller
    // does not try to load them.
    return id < 0 || id >= RES_MAX_IDS || !ResExists((ResId)id) || res_desc_table[id].data != nullptr;
}

void Pursue(i16 row, CritterView& c, ObjID id, bool seen)
{
    const CritterType t = critter_type(obj_triple(objs[id]));
    // A new attack starts only when no attack animation is running; otherwise it would be cut
    // short.
    if (c.mood() == MOOD_ATTACKING && c.anim_state() != ANIM_ATTACK_1 && c.anim_state() != ANIM_ATTACK_2)
    {
        if (critter_attack_mask == 0)
            SetAnim(c, id, ANIM_STILL);
        else if (Now() > c.attack_time())
        {
            // The pictures are loaded before the animation that shows them is set.
            critter_make_attack_art_resident(class_type_index(obj_triple(objs[id])));
            i32 k = 0;
            // With both attacks in reach the type's chance decides: 0 never picks the second and
            // 0xFF always does, since the roll stays below 255.
            if (critter_attack_mask == 2)
                k = 1;
            else if (critter_attack_mask == 3)
                k = crt_rand() % 255 < t.second_attack_chance ? 1 : 0;
            SetAnim(c, id, k ? ANIM_ATTACK_2 : ANIM_ATTACK_1);
            HoldCombatMusic();
            c.attack_time() = Now() + (u32)t.attack[k].delay;
        }
    }
    const ObjID p = PlayerObj();
    if (seen)
    {
        // A sideways drive of -200 to 199 whole units in 16.16, rolled anew at each sighting, so
        // the critter weaves as it comes.
        c.side() = c.idle() == IDLE_STATIONARY ? 0 : (crt_rand() % 400 - 200) * 65536;
        DropPath(c);
        // Keeping the high bits and setting bit 7 gives the middle of the player's tile: 0x0A37
        // and 0x0AC4 both become 0x0A80. This replaces the heading that ChooseAttack set.
        critter_steer_to(row, (fix)((objs[p].loc.x & 0xFF80) | 0x80) << 8,
                         (fix)((objs[p].loc.y & 0xFF80) | 0x80) << 8);
        // With every usable attack in reach the critter slows down and holds its ground. At
        // difficulty 3, and for the exploding type, it goes on charging.
        if (critter_attack_mask && !(objs[id].flags & CSTATE_OUT_OF_RANGE) && Difficulty() < 3 &&
            (u32)obj_triple(objs[id]) != kExploder)
        {
            c.drive() = kStalk;
            c.turn_gain() = kTurnStalk;
        }
        else
        {
            c.drive() = kWalk;
            c.turn_gain() = kTurnCharge;
        }
        return;
    }
    c.side() = 0;
    c.drive() = kWalk;
    if (c.path() != PATH_NO_SLOT)
    {
        critter_follow_path(row);
        return;
    }
    // A critter that is attacking and not marked out of range stays where it is and asks for no
    // path.
    if (!(objs[id].flags & CSTATE_OUT_OF_RANGE) && c.mood() != MOOD_HOSTILE)
        return;
    c.path() =
        request_path(path_tile(objs[id].loc.x >> 8, objs[id].loc.y >> 8),
                     path_tile(objs[p].loc.x >> 8, objs[p].loc.y >> 8), objs[p].loc.z, objs[id].loc.z, true);
    // The request is worked out at once because the next test reads its step count.
    compute_pending_paths(true);
    // With no way to the player, the critter gives up 48 times in 256 and goes back to searching;
    // otherwise it stays hostile and tries again at a later think.
    if ((c.path() == PATH_NO_SLOT || path_steps(c.path()) == 0) && (crt_rand() & 0xFF) < 48)
    {
        c.mood() = MOOD_SEARCHING;
        c.flags() &= (u16)~CRITTER_ALERTED;
        SetAnim(c, id, ANIM_STILL);
    }
}

// Calm behaviours: a goal tile (x | y << 8) or -1.
i32 StandGoal(CritterView& c, ObjID)
{
    // Zero drive and gain hold the body still, and -1 tells Idle to request no path.
    c.drive() = 0;
    c.turn_gain() = 0;
    c.side() = 0;
    return -1;
}

i32 WanderGoal(CritterView& c, ObjID id)
{
    // This byte doubles as the wander timer that Idle counts up, so a new walk starts it from 0.
    c.goal_a_x() = 0;
    const i32 range = c.goal_a_y() ? c.goal_a_y() : 5;
    const i32 x0 = objs[id].loc.x >> 8, y0 = objs[id].loc.y >> 8;
    i32 x = x0, y = y0;
    for (i32 tries = 0; tries < 25; tries++)
    {
        // The default range 5 gives offsets from -2 to +3, clamped to the map. If none of the 25
        // tries finds a tile of kind 1, the last one tried is used.
        x = std::clamp(x0 + crt_rand() % (range + 1) - range / 2, 0, MAP_SIZE - 1);
        y = std::clamp(y0 + crt_rand() % (range + 1) - range / 2, 0, MAP_SIZE - 1);
        if (level_tile(x, y)->kind == 1)
            break;
    }
    return x | y << 8;
}

i32 PatrolGoal(CritterView& c, ObjID)
{
    const i32 goal = c.goal_a_x() | c.goal_a_y() << 8;
    // The two ends change places at each call, so the next request leads back to the other one.
    std::swap(c.goal_a_x(), c.goal_b_x());
    std::swap(c.goal_a_y(), c.goal_b_y());
    return goal;
}

i32 RouteGoal(CritterView& c, ObjID)
{
    // On a route, item_b names the current waypoint, an object of class 12, and not something
    // carried.
    const ObjID wp = c.item_b();
    if (!Active(wp) || objs[wp].obj_class != 12)
        return -1;
    const TriggerRecord* t = (const TriggerRecord*)obj_class_record(wp);
    // goal_a_x picks which of the first three operands names the next waypoint; larger values use
    // the third.
    const ObjID next = (ObjID)(t->operands[std::min<i32>(c.goal_a_x(), 2)] & 0xFFFF);
    // The fourth operand can set something off on the way: 0x00050001 triggers object 5. This
    // happens when the next goal is asked for, even if no next waypoint is found.
    if ((t->operands[3] & 0xFFFF) == 1)
        tarvo::Systems().TriggerObject((ObjID)(t->operands[3] >> 16));
    if (!Active(next) || objs[next].obj_class != 12)
        return -1;
    // The record moves on before the walk begins, so the following call starts from the waypoint
    // the critter is now heading for.
    c.item_b() = next;
    c.goal_b_x() = (u8)(objs[next].loc.x >> 8);
    c.goal_b_y() = (u8)(objs[next].loc.y >> 8);
    return c.goal_b_x() | c.goal_b_y() << 8;
}

typedef i32 (*IdleGoal)(CritterView& c, ObjID id);
// Indexed by the idle mode, which Idle caps at 5; modes 0, 2 and 5 stand still.
const IdleGoal critter_idle_table[6] = {StandGoal, WanderGoal, StandGoal, PatrolGoal, RouteGoal, StandGoal};

void Idle(i16 row, CritterView& c, ObjID id, i32 d)
{
    c.side() = 0;
    if (c.path() == PATH_NO_SLOT)
    {
        if (IsActive(row, c, id, d))
        {
            const i32 goal = critter_idle_table[std::min<i32>(c.idle(), 5)](c, id);
            if (goal != -1)
                c.path() = request_path(path_tile(objs[id].loc.x >> 8, objs[id].loc.y >> 8),
                                        path_tile(goal & 0xFF, goal >> 8), 0, objs[id].loc.z, false);
        }
    }
    else if (c.idle() == IDLE_WANDER || (c.flags() & CRITTER_STUNNED))
    {
        // The timer is a byte and its wrap past 255 is the alarm, after 256 thinks, or 64 when
        // stunned. The path is then dropped only if it is longer than 32 steps.
        const u8 before = c.goal_a_x();
        c.goal_a_x() = (u8)(before + ((c.flags() & CRITTER_STUNNED) ? 4 : 1));
        if (c.goal_a_x() < before && path_steps(c.path()) > 32)
            DropPath(c);
        else
            critter_follow_path(row);
    }
    else
        critter_follow_path(row);
    // The stun wears off with a chance of 5 in 4096 at each call.
    if ((c.flags() & CRITTER_STUNNED) && (crt_rand() & 0xFFF) < 5)
    {
        c.flags() &= (u16)~CRITTER_STUNNED;
        SetAnim(c, id, ANIM_MOVING);
    }
}

void GuardianChase(ObjID g, i32 d)
{
    // Within 160 units, five eighths of a tile, the guardian hurts the player instead of moving.
    if (d < 160)
    {
        take_player_damage(15, 7, 1);
        return;
    }
    const ObjRecord& p = objs[PlayerObj()];
    ObjLoc loc = objs[g].loc;
    const i32 dx = (p.loc.x >> 8) - (loc.x >> 8), dy = (p.loc.y >> 8) - (loc.y >> 8);
    // At least 1, as both may stand in the same tile and the length is a divisor below.
    const i32 len = std::max(1, (i32)std::sqrt((double)(dx * dx + dy * dy)));
    // The step is about a quarter of a tile: 3 tiles across and 4 up give a length of 5 and steps
    // of 38 and 51, together about 64 units.
    loc.x = (u16)(loc.x + dx * 256 / len / 4);
    loc.y = (u16)(loc.y + dy * 256 / len / 4);
    loc.z = p.loc.z;
    move_object_to(g, &loc, true);
}

void CyberDefences()
{
    if (!Cyberspace() || cyber_defence_time >= Now())
        return;
    static const i32 kChance[4] = {64, 128, 208, 240};
    const ObjID p = PlayerObj();
    for (ObjID id = objs[0].ref; id > 0 && id < NUM_OBJECTS; id = objs[id].next)
    {
        const ObjRecord& o = objs[id];
        if (!o.active || o.obj_class == 11 || o.obj_class == 14 || o.frame == 0 || o.mark_column == 0)
            continue;
        const i32 dx = (o.loc.x >> 8) - (objs[p].loc.x >> 8), dy = (o.loc.y >> 8) - (objs[p].loc.y >> 8);
        // The top two flag bits pick the chance and also the shot's power: flags of 0x80 give 208
        // in 256. The squared distance limits this to less than 7 tiles.
        if ((crt_rand() & 0xFF) < kChance[o.flags >> 6] && dx * dx + dy * dy < 49)
            launch_projectile(id, p, 0x020109, o.loc, objs[p].loc, (u8)(o.flags >> 6));
    }
    cyber_defence_time = Now() + 140;
}

struct Alarm
{
    ObjID victim;
};

void RaiseAlarm(ObjID victim)
{
    // Searches the square of 7 by 7 tiles around the victim and rouses critters with the same side
    // bit, the victim included.
    const i32 x0 = objs[victim].loc.x >> 8, y0 = objs[victim].loc.y >> 8;
    const u8 side = objs[victim].flags & CSTATE_SIDE;
    // A local cursor over each tile's references: the store's links stay
    // as they are.
    for (i32 y = y0 - 3; y <= y0 + 3; y++)
        for (i32 x = x0 - 3; x <= x0 + 3; x++)
        {
            // Tiles beyond the map's edge give null and are passed over.
            const MapTile* t = level_tile(x, y);
            if (!t)
                continue;
            // An object may be referenced from several tiles and met more than once; setting the
            // mood again changes nothing.
            for (ObjRefID r = t->first_ref; r > 0 && r < NUM_REF_OBJECTS; r = obj_refs[r].next_in_tile)
            {
                const ObjID id = obj_refs[r].obj;
                if (!Active(id) || objs[id].obj_class != 14 || id == PlayerObj())
                    continue;
                CritterView c = critter_view(objs[id].specID);
                if (c.mood() != MOOD_WAITING && (objs[id].flags & CSTATE_SIDE) == side)
                    c.mood() = MOOD_HOSTILE;
            }
        }
}
} // namespace

// Each entry is a chance in percent and a triple, with 0xFFFFFFFF for nothing. The chances in a
// row add up to 100 and must go on doing so, since one roll of 0 to 99 is spent along the row.
// Short rows are filled with zero chances, which end the search. Crates use rows 11 to 14.
const LootEntry loot_table[15][7] = {
    {{100, 0xFFFFFFFF}},
    {{7, 0x040002}, {15, 0x040003}, {13, 0x080000}, {65, 0xFFFFFFFF}},
    {{14, 0x010000}, {8, 0x010001}, {17, 0x010100}, {6, 0x040003}, {5, 0x030000}, {50, 0xFFFFFFFF}},
    {{40, 0x010000}, {15, 0x010100}, {8, 0x010001}, {7, 0x010101}, {30, 0xFFFFFFFF}},
    {{25, 0x010000}, {25, 0x010001}, {15, 0x010400}, {5, 0x010401}, {5, 0x030000}, {25, 0xFFFFFFFF}},
    {{30, 0x010000}, {10, 0x010100}, {5, 0x010001}, {5, 0x010400}, {50, 0xFFFFFFFF}},
    {{20, 0x010400},
     {20, 0x010200},
     {15, 0x010401},
     {15, 0x010300},
     {10, 0x010001},
     {10, 0x010201},
     {10, 0xFFFFFFFF}},
    {{25, 0xFFFFFFFF},
     {25, 0x010401},
     {15, 0x010200},
     {10, 0x010400},
     {10, 0x010300},
     {7, 0x010201},
     {8, 0xFFFFFFFF}},
    {{10, 0x030001},
     {40, 0x010300},
     {13, 0x010500},
     {12, 0x010501},
     {8, 0x040003},
     {2, 0x080303},
     {15, 0x040000}},
    {{40, 0x010200}, {40, 0x010201}, {10, 0x010300}, {7, 0xFFFFFFFF}, {3, 0x010301}},
    {{15, 0x010601},
     {20, 0x010501},
     {20, 0x010201},
     {11, 0x040003},
     {2, 0x080303},
     {27, 0xFFFFFFFF},
     {5, 0x010301}},
    {{80, 0xFFFFFFFF},
     {5, 0x080005},
     {5, 0x080000},
     {5, 0x080001},
     {2, 0x040002},
     {2, 0x000400},
     {1, 0x040000}},
    {{10, 0x010000}, {10, 0x040000}, {5, 0x080305}, {11, 0x040003}, {64, 0xFFFFFFFF}},
    {{5, 0x080300}, {15, 0x080305}, {80, 0xFFFFFFFF}},
    {{35, 0x080000},
     {5, 0x040003},
     {15, 0x0D0203},
     {15, 0x0D0202},
     {12, 0x080305},
     {1, 0x08020B},
     {17, 0xFFFFFFFF}},
};

CritterView critter_view(i16 row)
{
    // The view points into the record itself, so writing through it changes the critter, and two
    // views of one row see the same values.
    return CritterView{(Class14Record*)class_record_header(14, row)};
}

CritterType critter_type(i32 triple)
{
    CritterType t = {};
    const i32 index = class_type_index(triple);
    // For anything that is not a known critter all fields stay zero: no corpse, no sounds, no hit
    // points, and loot row 0, which yields nothing.
    if (TRIPLE_CLASS(triple) != 14 || index < 0 || index >= NUM_CRITTER_PROPS)
        return t;
    // Where the behaviour fields sit in the property record (the fields
    // in file order: two attack groups, perception, launch height, the
    // flag word, the animation bytes, the corpse triple, the tail bytes).
    const CritterProps& p = critter_props[index];
    t.attack[0] = {p.b7[0], p.b7[1], p.b7[2], p.b12[0], (i32)p.d14[0], p.d14[1], p.w5};
    t.attack[1] = {p.b28[0], p.b28[1], p.b28[2], p.b33[0], (i32)p.d35[0], p.d35[1], p.w26};
    t.perception = p.b43[0];
    t.launch_height = p.b43[1];
    t.floats = (u8)(p.d46 & 1);
    t.attack_sound = p.b51[9];
    t.pain_sound = p.b51[10];
    t.alert_sound = p.b51[11];
    t.idle_sound = p.b51[13];
    t.corpse = p.d65;
    t.second_attack_chance = p.b69[1];
    t.pain_threshold = p.b69[2];
    t.loot_row = p.b69[3];
    t.hit_points = obj_common_props[triple_type_index(triple)].hit_points;
    return t;
}

bool player_position_known()
{
    return player_last_known_loc.x != 0xFF;
}

i16 player_visibility()
{
    // With a decoy out, Perceive does not use the score.
    if (Active(critter_decoy_object))
        return 0;
    if (player_last_seen_time > Now() + 2800)
        player_last_known_loc.x = 0xFF;
    const ObjRecord& p = objs[PlayerObj()];
    const MapTile* t = level_tile(p.loc.x >> 8, p.loc.y >> 8);
    // The larger this divisor, the less the player shows. Differences of 4 and 6 give 5, which
    // adds 75 / 5 = 15. It is held at 1 or more to keep the division valid.
    i32 l = 1;
    if (t)
    {
        const i32 a = std::max(0, (t->bytes[2] & 0xF) - (t->bytes[7] & 0xF));
        const i32 b = std::max(0, (t->bytes[3] & 0xF) - (t->bytes[7] >> 4));
        l = std::max(1, (a + b) / 2);
    }
    // Kept in 32 bits: a shot in this very tick adds 47040.
    i32 v = 75 / l + 80 * player_state.lantern_state + 178;
    // The effect of a shot fades with time: 280 time units later it still adds 47040 / 280 = 168.
    // A fire time of 0 means no shot.
    if (player_state.last_fire_time != 0)
        v += 47040 / (i32)std::max<u32>(1, Now() - player_state.last_fire_time);
    if (!player_position_known())
        v -= 44;
    if (!Cyberspace())
        v -= 16 * player_state.move_state_2[0];
    // A fresh shot goes past 32767, and a plain cast would wrap it to a negative score that hides
    // the player.
    return (i16)std::clamp(v, -32768, 32767);
}

i32 run_critter_ai()
{
    compute_pending_paths(false);
    CyberDefences();
    const i32 v = player_visibility();
    const ObjID p = PlayerObj();
    const u32 t = game_tick_counter;
    if (obj_class_tables[14].records)
    {
        // Record 0 is not a critter; the low 15 bits of its id hold the first row in use. The
        // guard stops the walk after as many rows as the table has, even if the links form a ring.
        i32 row = class_record_header(14, 0)->id & 0x7FFF;
        for (i32 guard = 0; row > 0 && row < obj_class_counts[14] && guard < obj_class_counts[14]; guard++)
        {
            // Read before the critter acts, so the walk continues from the link as it stood at the
            // start.
            const i32 next = class_record_header(14, row)->next;
            const ObjID id = Owner((i16)row);
            CritterView c = critter_view((i16)row);
            // The guardian takes part without a physics body because GuardianChase moves it
            // directly.
            const bool bodied = Active(id) && (obj_has_body(objs[id]) || id == cyberspace_guardian);
            if (!bodied || c.idle() == IDLE_INACTIVE || c.anim_state() == ANIM_DEAD || id == p || !Active(p))
            {
                row = next;
                continue;
            }
            if (c.flags() & CRITTER_DORMANT)
            {
                // A dormant critter wakes with a chance of 5 in 4096 per pass. Floating types then
                // lose the gravity that critter_take_damage gave them.
                if ((crt_rand() & 0xFFF) < 5)
                {
                    c.flags() &= (u16)~CRITTER_DORMANT;
                    if (critter_type(obj_triple(objs[id])).floats)
                        tarvo::PhysicsDriver().SetObjectGravity(id, 0);
                }
                row = next;
                continue;
            }
            const i32 d = Octagonal((i32)objs[p].loc.x - objs[id].loc.x, (i32)objs[p].loc.y - objs[id].loc.y);
            if (id == cyberspace_guardian)
            {
                if (Cyberspace() && ai_running)
                    GuardianChase(id, d);
            }
            else if (IsActive((i16)row, c, id, d))
            {
                c.think_count()--;
                // Steering runs on every pass, also between thinks, with the values of the last
                // decision.
                Drive((i16)row, c, id);
                if (!ai_running)
                {
                    // With the AI switched off, the controls come from the tick counter alone and
                    // nothing is perceived or decided.
                    c.heading() = (i32)((t & 0xFFFF) << 4);
                    c.drive() = (i32)((t & 0xFFFF) + 0xF0000);
                    c.turn_gain() = (i32)((t & 0xFFFF) << 8);
                }
                else if (c.think_count() <= 0)
                {
                    bool seen = false;
                    Perceive(c, id, v, &seen);
                    if ((c.mood() == MOOD_HOSTILE || c.mood() == MOOD_ATTACKING) &&
                        !(c.flags() & CRITTER_STUNNED))
                    {
                        ChooseAttack((i16)row, c, id, d, seen);
                        Pursue((i16)row, c, id, seen);
                        // A fighting critter thinks again after 2 passes and a calm one after 13,
                        // each with 0 or 2 added below from the tick counter.
                        c.think_count() = 2;
                    }
                    else
                    {
                        Idle((i16)row, c, id, d);
                        c.think_count() = 13;
                    }
                    c.think_count() = (i16)(c.think_count() + (t & 2));
                }
            }
            row = next;
        }
    }
    // Idle only files its requests, so they are worked out here, before the next pass.
    if (path_requests_pending)
        compute_pending_paths(true);
    return 0;
}

u16 critter_steer_to(i16 row, fix x, fix y)
{
    const ObjID id = Owner(row);
    CritterView c = critter_view(row);
    fix bx, by, bz;
    BodyPosition(id, &bx, &by, &bz);
    // The row must have a valid owner, as no test is made before its position is read.
    const u16 angle = (u16)fix_atan2(y - by, x - bx);
    // Turns the 16-bit angle into the physics' own measure: 0x4000 becomes a quarter of
    // PHYS_TWO_PI. The product does not fit in 32 bits.
    c.heading() = (i32)(((i64)angle * PHYS_TWO_PI) >> 16);
    return Folded(angle, FacingOf(objs[id]));
}

void critter_follow_path(i16 row)
{
    const ObjID id = Owner(row);
    CritterView c = critter_view(row);
    const u8 slot = c.path();
    if (slot >= NUM_PATH_SLOTS)
        return;
    const i8 steps = path_steps(slot);
    if (steps < 0)
        return;
    // Reaching the goal sets the step count to 0 further down, and the slot is then freed here on
    // the next call.
    if (steps == 0)
    {
        DropPath(c);
        return;
    }
    const u32 here = path_tile(objs[id].loc.x >> 8, objs[id].loc.y >> 8);
    if (here == path_goal(slot))
    {
        path_set_steps(slot, 0);
        return;
    }
    // Caught up with the route further on: skip to there.
    u32 ahead = path_position(slot);
    for (i32 k = 1; k <= 3; k++)
    {
        // Moves are stored last first, and the taken count starts below 0. With 10 steps and a
        // count of -1, the next move is index 9, then 8, down to 0.
        const i32 idx = steps - 1 - (path_taken(slot) + k);
        if (idx < 0)
            break;
        ahead = path_apply_move(ahead, path_move(slot, idx));
        if (ahead == here)
        {
            // The waypoint becomes the tile the critter stands in, so the test below passes and
            // moves it on by one.
            path_set_position(slot, ahead);
            path_set_taken(slot, (i8)(path_taken(slot) + k));
            c.wp_x() = (i8)(ahead & 0xFF);
            c.wp_y() = (i8)(ahead >> 16);
            break;
        }
    }
    const u32 wp = path_tile((u8)c.wp_x(), (u8)c.wp_y());
    // A new waypoint is needed when there is none (-1), when the path has not been started, or
    // when the current one is reached.
    if (c.wp_x() == -1 || path_taken(slot) < 0 || wp == here)
    {
        const i32 idx = steps - 2 - path_taken(slot);
        // No moves are left, so the path goes and the waypoint is cleared for the next one.
        if (idx < 0)
        {
            DropPath(c);
            c.wp_x() = c.wp_y() = -1;
            return;
        }
        const u32 next = path_apply_move(path_position(slot), path_move(slot, idx));
        path_set_position(slot, next);
        path_set_taken(slot, (i8)(path_taken(slot) + 1));
        c.stuck() = 0;
        c.wp_x() = (i8)(next & 0xFF);
        c.wp_y() = (i8)(next >> 16);
    }
    else
    {
        // After more than 26 calls without reaching the waypoint the path is given up, so a
        // blocked critter does not push forever.
        if (++c.stuck() > 26)
        {
            DropPath(c);
            return;
        }
        const i32 hx = (i32)(here & 0xFFFF), hy = (i32)(here >> 16);
        const i32 dx = c.wp_x() - hx, dy = c.wp_y() - hy;
        // Types with this flag leave doors alone.
        const bool opens_doors = !(obj_common_props[obj_type_index(objs[id])].flags & 0x2000);
        if (opens_doors && std::abs(dx) + std::abs(dy) == 1)
        {
            const i32 dir = dy == 1    ? PATH_MOVE_NORTH
                            : dx == 1  ? PATH_MOVE_EAST
                            : dy == -1 ? PATH_MOVE_SOUTH
                                       : PATH_MOVE_WEST;
            ObjID door = 0;
            // The door may stand on this tile's edge or on the neighbour's facing edge, so the
            // second lookup uses the opposite direction.
            tile_door_state(here, dir, &door);
            if (!door)
                tile_door_state(path_tile(c.wp_x(), c.wp_y()), (dir + 2) & 3, &door);
            // A door already well open or in motion is left alone; operating it again could close
            // it.
            if (door && objs[door].frame < 3 && !object_animating_dir(door, 0))
                operate_door(door, 2);
        }
    }
    // Aims at the middle of the tile: waypoint 10 becomes 10.5 in 16.16.
    critter_steer_to(row, (fix)(c.wp_x() << 16 | 0x8000), (fix)(c.wp_y() << 16 | 0x8000));
    // A critter that stood or was knocked out has zero drive and would turn without walking.
    if (c.drive() == 0)
        c.drive() = kWalk;
}

void critter_roll_reaction(i16 row)
{
    const ObjID id = Owner(row);
    // One time in four the critter turns hostile and is marked out of range, which lets Pursue
    // look for a path. Otherwise the mark is cleared.
    if ((crt_rand() & 3) == 1)
    {
        critter_view(row).mood() = MOOD_HOSTILE;
        objs[id].flags |= CSTATE_OUT_OF_RANGE;
    }
    else
        objs[id].flags &= (u8)~CSTATE_OUT_OF_RANGE;
}

i32 critter_attack(i16 row, i8 k)
{
    if (critters_pacifist)
        return 0;
    const ObjID id = Owner(row);
    if (!Active(id))
        return 0;
    // Tested before the player's position, as the blast needs no aim.
    if ((u32)obj_triple(objs[id]) == kExploder)
        return critter_self_destruct(id, row);
    CritterView c = critter_view(row);
    if (!player_position_known())
    {
        c.mood() = MOOD_HOSTILE;
        return 0;
    }
    const CritterType t = critter_type(obj_triple(objs[id]));
    const CritterAttack& a = t.attack[k & 1];
    // The spread is 1 to 255 less the accuracy, so an accuracy of 255 never misses its aim point.
    // Accuracy 100 with a roll of 50 gives 105, which shifts x and y by -52 to +52 each. The
    // height is only ever raised.
    const i32 spread = 255 - crt_rand() % 255 - a.accuracy;
    PlaySound(t.attack_sound, id);
    objs[id].flags |= CSTATE_ATTACKING;
    ObjLoc aim = player_last_known_loc;
    if (spread > 0)
    {
        aim.x = (u16)(aim.x + crt_rand() % spread - spread / 2);
        aim.y = (u16)(aim.y + crt_rand() % spread - spread / 2);
        aim.z = (u8)(aim.z + crt_rand() % spread);
    }
    // Without a projectile the attack lands at once on the first object the ray meets, which need
    // not be the player.
    if (a.projectile == 0)
    {
        const ObjID hit = AttackRay(id, aim, (fix)a.range << 16);
        if (!hit)
            critter_roll_reaction(row);
        else
        {
            attack_object(hit, a.damage_type, a.damage, 0, 0, 0, 100, nullptr, nullptr, 0, nullptr);
            objs[id].flags &= (u8)~CSTATE_OUT_OF_RANGE;
        }
        return 0;
    }
    launch_projectile(id, PlayerObj(), a.projectile, objs[id].loc, aim, (u8)k);
    return 0;
}

i32 launch_projectile(ObjID launcher, ObjID target, u32 triple, ObjLoc from, ObjLoc to, u8 power)
{
    // Outside cyberspace nothing is launched unless the ray meets the target first, so a critter
    // does not fire into a wall. Every outcome returns 0.
    if (!Cyberspace() && AttackRay(launcher, to, kAcrossTheMap) != target)
        return 0;
    const ObjID shot = create_object((i32)triple);
    if (!shot)
        return 0;
    const bool missile = TRIPLE_CLASS(triple) == 2;
    if (missile)
    {
        Class2Record* r = (Class2Record*)obj_class_record(shot);
        r->w6 = (u16)launcher;
        r->d8 = power;
        r->d12 = Now() + 1000;
    }
    else
        tarvo::Interface().GrenadeSetTimer(shot);
    const fix speed = missile ? 5 << 16 : 7 << 16;
    // The launch height is scaled to the level's height units, so the shot leaves from the same
    // point of the critter on any map.
    if (Active(launcher) && objs[launcher].obj_class == 14)
        from.z =
            (u8)(from.z + (critter_type(obj_triple(objs[launcher])).launch_height >> (3 - HeightShift())));
    // Brings the differences to 16.16. They are multiplied and not shifted, as they may be
    // negative.
    const fix dx = ((fix)to.x - from.x) * 256, dy = ((fix)to.y - from.y) * 256;
    const fix dz = ((fix)to.z - from.z) * (1 << (13 - HeightShift()));
    // At least 1, because start and aim may be the same place and the speeds are divided by this.
    const fix dist = std::max<fix>(1, Octagonal(dx, dy));
    const fix vx = fix_mul_div(dx, speed, dist), vy = fix_mul_div(dy, speed, dist);
    // A missile climbs in proportion to its path. Anything else is lobbed: for a target less than
    // a quarter unit higher it rises at 0.21875 times the distance, so 0.875 over 4 tiles, and for
    // a higher one at four times the height.
    const fix vz = missile ? fix_mul_div(dz, speed, dist) : dz < 0x4000 ? fix_mul(0x3800, dist) : 4 * dz;
    // The reverse of FacingOf: angle 0x4000 gives heading 0.
    if (Cyberspace())
        from.heading = (u8)(64 - ((u16)fix_atan2(dy, dx) >> 8));
    move_object_to(shot, &from, true, vx, vy, vz);
    if (obj_has_body(objs[shot]))
    {
        if (Active(launcher) && obj_has_body(objs[launcher]))
            phys_link_bodies(objs[launcher].ph, objs[shot].ph);
        fix params[8] = {};
        // The parameters are read first so that the ones not changed here are written back as they
        // were.
        phys_get_params_k1(objs[shot].ph, params);
        params[4] = missile ? 0xC00 : 0x8000;
        params[5] = (fix)0xFFFFFFFF;
        phys_set_params_k1(objs[shot].ph, params);
    }
    return 0;
}

i32 critter_self_destruct(ObjID id, i16 row)
{
    const CritterType t = critter_type(obj_triple(objs[id]));
    tarvo::CritterBlast(&objs[id].loc, 3 << 16, 0x18000, t.attack[0].damage, t.attack[0].damage / 2, 44,
                        ANIM_DEAD);
    CritterView c = critter_view(row);
    // The object is not removed here. The dead animation keeps run_critter_ai from picking it
    // again.
    SetAnim(c, id, ANIM_DEAD);
    mark_tiles_around_object(id);
    return 0;
}

i32 critter_take_damage(i16 row, i16 damage, bool stun, bool stagger)
{
    const ObjID id = Owner(row);
    if (!Active(id))
        return 0;
    // Handles just the reaction to a hit; hit points are not lowered here.
    CritterView c = critter_view(row);
    // A hit clears both states 7 times in 16. This comes before the test below, so a woken critter
    // reacts to the same hit, while one still dormant ignores it.
    if ((c.flags() & (CRITTER_STUNNED | CRITTER_DORMANT)) && (crt_rand() & 0xF) < 7)
        c.flags() &= (u16) ~(CRITTER_STUNNED | CRITTER_DORMANT);
    if (c.idle() == IDLE_INACTIVE || (c.flags() & CRITTER_DORMANT))
        return 0;
    const CritterType t = critter_type(obj_triple(objs[id]));
    if ((u32)obj_triple(objs[id]) == 0x0E0400)
        tarvo::Systems().DrawStaticDissolve(static_dissolve_mask, 0, 0, 320, 200, damage * 16, true);
    // A type without hit points makes no pain sound (no division by zero).
    if (t.hit_points > 0 && damage * 100 / t.hit_points > 25)
        PlaySound(t.pain_sound, id);
    // The difficulty is a shift here: outside 0..3 it would be undefined.
    const i32 shift = 5 - std::clamp(Difficulty(), 0, 3);
    // A higher difficulty makes pain likelier: 40 damage adds 40 >> 5 = 1 at difficulty 0 and 40
    // >> 2 = 10 at difficulty 3.
    if (crt_rand() % 255 < t.pain_threshold + (damage >> shift))
    {
        SetAnim(c, id, ANIM_PAIN);
        // Pain also puts off the next attack by the first attack's delay.
        c.attack_time() = Now() + (u32)t.attack[0].delay;
    }
    c.mood() = MOOD_HOSTILE;
    NotePlayerPosition();
    // The critter decides anew on the next pass instead of waiting out its count.
    c.think_count() = 0;
    if (stun)
    {
        // The stun argument sets the dormant flag, while stagger sets the stunned flag; the two
        // names do not line up. Gravity makes a floating critter drop until run_critter_ai wakes
        // it.
        c.flags() |= CRITTER_DORMANT;
        c.drive() = c.turn_gain() = c.side() = 0;
        tarvo::PhysicsDriver().SetObjectGravity(id, 4 << 16);
        tarvo::PhysicsDriver().PushObject(id);
        if (c.anim_state() == ANIM_ATTACK_1 || c.anim_state() == ANIM_ATTACK_2)
            SetAnim(c, id, ANIM_STILL);
    }
    if (stagger)
        c.flags() |= CRITTER_STUNNED;
    // Cyberspace has its own difficulty entry, 14. At 0 the neighbours stay as they are.
    if (player_state.quest_vars[Cyberspace() ? 14 : 15] > 0)
        RaiseAlarm(id);
    return 0;
}

i32 critter_spawn_corpse(i16 row)
{
    const ObjID id = Owner(row);
    if (!Active(id))
        return 0;
    const CritterType t = critter_type(obj_triple(objs[id]));
    if (t.corpse == 0)
        return 0;
    const ObjID corpse = create_object((i32)t.corpse);
    if (!corpse)
        return 0;
    // These three bits give the number of extra pictures: 3 means a random frame from 0 to 3.
    const i32 frames = (obj_common_props[obj_type_index(objs[corpse])].art >> 12) & 7;
    objs[corpse].frame = (u8)(crt_rand() % (frames + 1));
    move_object_to(corpse, &objs[id].loc, true);
    u32 *first = nullptr, *second = nullptr;
    if (!get_container_slots(corpse, &first, &second))
        return 0;
    CritterView c = critter_view(row);
    // For now the first slot holds the critter's triple and the flag says that the contents are
    // still to be rolled; fill_container_contents reads both later.
    if (!(c.flags() & CRITTER_NO_LOOT_SEED))
    {
        *first = (u32)obj_triple(objs[id]);
        objs[corpse].flags |= OBJ_FLAG_UPRIGHT;
    }
    else
        *first = 0;
    // A route critter's item_b is its waypoint and must not end up in the corpse.
    const ObjID carried[2] = {c.idle() != IDLE_ROUTE ? c.item_b() : (ObjID)0, c.item_a()};
    for (ObjID item : carried)
    {
        if (!Active(item) || !first)
            continue;
        *first = (u32)item;
        // A carried item takes the place of the stored triple, so the flag must go, or the item id
        // would be read as a triple.
        objs[corpse].flags &= (u8)~OBJ_FLAG_UPRIGHT;
        if (objs[item].hit_points == 0)
            objs[corpse].hit_points = 0;
        // The next item goes into the other slot. If the corpse has just one, the pointer is now
        // null and that item is passed over.
        std::swap(first, second);
    }
    return 0;
}

void roll_loot_item(u32* word, i32 row)
{
    if (row < 0 || row >= 15)
        return;
    // In row 3 a roll of 50 spends 40 on the first entry, and the 10 left is below 15, so the
    // second is taken.
    i32 r = crt_rand() % 100;
    for (const LootEntry& e : loot_table[row])
    {
        if (e.chance == 0)
            break;
        bool take = false;
        if (TRIPLE_CLASS(e.triple) == 1 && e.triple != 0xFFFFFFFF)
        {
            const i32 type = class_type_index((i32)e.triple);
            // Class 1 entries are given without regard to the roll when the player has neither
            // clips nor loose rounds of that type.
            take = type >= 0 && type < 15 && player_state.ammo_clips[type] == 0 &&
                   player_state.ammo_loose[type] == 0;
        }
        if (!take)
        {
            if (r < e.chance)
                take = true;
            else
                r -= e.chance;
        }
        if (!take)
            continue;
        // At difficulty 3 half of the finds turn into nothing.
        if (e.triple == 0xFFFFFFFF || (Difficulty() == 3 && (crt_rand() & 0xFF) >= 128))
            return;
        if (const ObjID item = create_object((i32)e.triple))
            *word = (u32)item;
        return;
    }
}

i32 fill_container_contents(ObjID id)
{
    // The flag marks a container not yet filled. It is cleared at the end, so contents are rolled
    // once.
    if (!Active(id) || !(objs[id].flags & OBJ_FLAG_UPRIGHT))
        return 0;
    const u32 triple = (u32)obj_triple(objs[id]);
    const bool corpse = triple >= 0x0D0300 && triple <= 0x0D0607;
    const bool crate = triple >= 0x080200 && triple <= 0x080207;
    if (!corpse && !crate)
        return 0;
    u32 *first = nullptr, *second = nullptr;
    if (!get_container_slots(id, &first, &second))
        return 0;
    i32 row = -1;
    // The low byte picks the crate's row: 0 to 3 give rows 11 to 14, and anything higher is
    // refused by roll_loot_item.
    if (crate)
        row = (i32)(((Class7Record*)obj_class_record(id))->w6 & 0xFF) + 11;
    else
    {
        // The slot still holds the critter's triple from critter_spawn_corpse. It is zeroed before
        // the rolls, or the loop would take the slot as filled.
        row = critter_type((i32)*first).loot_row;
        if (TRIPLE_CLASS(*first) != 14)
            row = -1;
        *first = 0;
    }
    for (u32* word : {first, second})
    {
        if (!word || *word != 0)
            continue;
        roll_loot_item(word, row);
        // Below difficulty 2 an empty slot gets a second roll.
        if (*word == 0 && Difficulty() < 2)
            roll_loot_item(word, row);
    }
    objs[id].flags &= (u8)~OBJ_FLAG_UPRIGHT;
    return 0;
}

void critter_make_attack_art_resident(i32 critter)
{
    // The first resource of animations 2 to 7 (the view-less ones).
    static const i32 kAttackArt[6] = {1400, 1437, 1511, 1474, 1548, 2113};
    // The first picture set stands for all six, so a critter whose first set is present costs
    // nothing more here.
    if (critter < 0 || ArtResident(kAttackArt[0] + critter))
        return;
    const u32 start = game_tick_counter;
    for (const i32 base : kAttackArt)
        if (!ArtResident(base + critter))
            ResLoadResource((ResId)(base + critter), nullptr);
    // Loading is not play: the game clock's base moves past it.
    if (time_running)
        game_time_counter_mark += game_tick_counter - start;
}

namespace
{
// The critters as the world objects reach them: damage, attacks and corpses
// of a critter row; the object store fills a container's contents when it
// is made and frees a removed critter's path slot.
class ObjectCrittersLocal : public ObjectCritters
{
public:
    i32 TakeDamage(i16 row, i16 damage, bool stun, bool stagger) override
    {
        return critter_take_damage(row, damage, stun, stagger);
    }
    i32 Attack(i16 row, i8 k) override { return critter_attack(row, k); }
    i32 SelfDestruct(ObjID id, i16 row) override { return critter_self_destruct(id, row); }
    void RollReaction(i16 row) override { critter_roll_reaction(row); }
    i32 SpawnCorpse(i16 row) override { return critter_spawn_corpse(row); }
    // A triple that is not a critter gives 0.
    u8 IdleSound(u32 triple) override { return critter_type((i32)triple).idle_sound; }
    void FillContainerContents(ObjID container) override { fill_container_contents(container); }
    void FreePathSlot(u8 slot) override { free_path_slot(slot); }
};

ObjectCrittersLocal s_critters;
} // namespace

void install_critter_hooks()
{
    // Hands over the address of a static object, which lasts as long as the program does.
    tarvo::Install(&s_critters);
}
