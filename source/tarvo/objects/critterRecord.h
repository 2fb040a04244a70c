// The critter record (class 14) with its fields named: moods, calm
// behaviours, animation states, flag bits and the accessors of CritterView.
// The store keeps the record as Class14Record; the critters' AI and the world
// objects' animation and ambient passes read it through this view.
//
// Usage: CritterView c{(Class14Record*)class_record_header(14, row)}; c.mood() = MOOD_HOSTILE;
#pragma once
#include "source/tarvo/objects/objects.h"
#include "zulEngine/source/common/ztypes.h"

// Moods.
enum CritterMood
{
    MOOD_CALM = 0,
    MOOD_SEARCHING = 1,
    MOOD_HOSTILE = 2,
    MOOD_WAITING = 3,
    MOOD_ATTACKING = 4
};
// Calm behaviours.
enum CritterIdle
{
    IDLE_STAND = 0,
    IDLE_WANDER = 1,
    IDLE_INACTIVE = 2,
    IDLE_PATROL = 3,
    IDLE_ROUTE = 4,
    IDLE_STATIONARY = 5
};
// Animation states (low nibble of the anim byte).
enum CritterAnim
{
    ANIM_STILL = 0,
    ANIM_MOVING = 1,
    ANIM_ATTACK_1 = 2,
    ANIM_DEAD = 5,
    ANIM_PAIN = 6,
    ANIM_ATTACK_2 = 7
};
// Flag bits.
#define CRITTER_ALERTED 0x01
#define CRITTER_NO_LOOT_SEED 0x02
#define CRITTER_STUNNED 0x04
#define CRITTER_DORMANT 0x10
// ObjRecord::flags as the critter's state byte.
#define CSTATE_ATTACKING 0x04
#define CSTATE_NO_DAMAGE 0x08
#define CSTATE_OUT_OF_RANGE 0x40
#define CSTATE_SIDE 0x80

// The critter record, named (the store keeps it as Class14Record).
struct CritterView
{
    Class14Record* r;
    i32& heading() { return *(i32*)&r->d6; }
    i32& drive() { return *(i32*)&r->d10; }
    i32& turn_gain() { return *(i32*)&r->d14; }
    i16& think_count() { return *(i16*)&r->w18; }
    u16& flags() { return r->w20; }
    u32& attack_time() { return r->d22; }
    u8& mood() { return r->b26[1]; }
    u8& idle() { return r->b26[2]; }
    u8& anim() { return r->b26[3]; }
    u8& goal_a_x() { return r->b26[4]; }
    u8& goal_a_y() { return r->b26[5]; }
    u8& goal_b_x() { return r->b26[6]; }
    u8& goal_b_y() { return r->b26[7]; }
    i8& wp_x() { return *(i8*)&r->b26[8]; }
    i8& wp_y() { return *(i8*)&r->b26[9]; }
    u8& path() { return r->b26[10]; }
    u8& stuck() { return r->b26[11]; }
    i16& item_a() { return *(i16*)&r->w38; }
    i16& item_b() { return *(i16*)&r->w40; }
    i32& side() { return *(i32*)&r->d42; }
    u8 anim_state() const { return r->b26[3] & 0xF; }
};
