// Objects whose picture changes over time: the 64-entry animation list
// (doors, screens, switches), the class-11 impact and explosion effects,
// the critters' behaviour animations, the level's three animated textures
// and the weapon hand. run_object_animations advances all of them once per
// classic tick by the elapsed game units, fires the end callbacks and ends
// with the flush of the destroyed-object queue.
//
// Usage:
//   anim_end_callbacks[6] = &my_callback;          // at game start
//   add_object_animation(door, false, true, false, 0, 0, 0, 0);
//   run_object_animations(elapsed);                 // once per tick
#pragma once
#include "source/tarvo/objects/levelmap.h"
#include "source/tarvo/objects/objects.h"

#define ANIM_LOOP 0x01
#define ANIM_BACKWARDS 0x02
#define ANIM_PING_PONG 0x04
#define ANIM_CALL_ON_REMOVE 0x0001
#define ANIM_CALL_AT_TURN 0x0002
// Results of add and remove.
#define ANIM_LIST_FULL 7
#define ANIM_NO_ENTRY 6
#define NUM_ANIM_CALLBACKS 7 // 1..6 are used
#define NUM_TEXTURE_ANIMS 3

// An end callback gets the object and, on removal, the entry's user data.
typedef i32 (*AnimEndCallback)(ObjID id, u64 user_data);

extern AnimListEntry object_anims[MAX_ANIMATIONS];
extern i16 object_anim_count;
extern AnimEndCallback anim_end_callbacks[NUM_ANIM_CALLBACKS];
// The level archive keeps four records; the first three animate.
extern TextureAnimRecord level_texture_anims[4];

// The weapon held in the view: frame 0 or 1 is at rest.
struct HandArt
{
    u8 frame;
    u8 rest_switch; // off: the animation ends on frame 2
    u8 counter;
    u8 mode; // bits 0..6 the last frame; 2 selects slow frames
};
extern HandArt hand_art;

void reset_object_animations();
i32 add_object_animation(ObjID id, bool loop, bool backwards, bool ping_pong, i16 frame_time, i32 callback,
                         u64 user_data, u16 callback_flags);
i32 remove_object_animation(ObjID id);
bool object_animating_dir(ObjID id, u8 dir);
i32 object_frame_count(ObjID id);
void run_object_animations(i32 elapsed);
void mark_tiles_around_object(ObjID id);
void unmark_tiles_around_object(ObjID id);
// End callback 2: a broken screen shows its static picture again.
i32 broken_screen_reset(ObjID id, u64 user_data);
// The per-tick pass: the animations by the game time elapsed, then the
// timed view sequence.
void run_object_animation_tick(i32 elapsed);
// Sets the end callbacks 1 (removal), 2 (broken screen) and 6 (a trap).
void install_object_animation_calls();
