// The classic game's shared state: the mode loop's requests, the clock's
// switches, the cheat and music switches, the controls the player physics
// reads and the view pointer. The game systems write most of it; the world
// objects, the critters and the physics driver read it, so it lives below
// all of them. Every variable is used on the game thread only.
//
// Usage: loop_requested = LOOP_AUTOMAP; game_request_flags |= LOOP_CHANGE_PENDING;
#pragma once
#include "source/tarvo/core/objectId.h"
#include "zulEngine/source/common/ztypes.h"

#define NUM_LOOPS 10
#define LOOP_CHANGE_PENDING 0x8000u
#define LOOP_NO_INPUT 0x2000u

enum LoopMode
{
    LOOP_NORMAL = 0,
    LOOP_FULLSCREEN = 1,
    LOOP_EMPTY = 4,
    LOOP_CUTSCENE = 6,
    LOOP_FULLSCREEN_2 = 7,
    LOOP_AUTOMAP = 8,
    LOOP_MENU = 9
};

// The movement controls (indices of the control bytes).
enum MotionControl
{
    MC_SIDEWAYS = 0, // strafe; roll in cyberspace
    MC_FORWARD = 1,  // negative backward; in cyberspace climb < 0, dive > 0
    MC_JUMP = 2,     // jump; thrust in cyberspace
    MC_TURN = 3,     // negative left; bank in cyberspace
    MC_EYE = 4,      // eye pitch, positive up
    MC_LEAN = 5,     // negative left
    MC_COUNT = 6
};
// A control byte without a value this frame.
#define CONTROL_NO_VALUE (-127)

// The mode loop: the current mode, the one requested, the extra loop flags
// and the requests of the tick (LOOP_CHANGE_PENDING...).
extern i16 loop_current;
extern i16 loop_requested;
extern u32 loop_flags_extra;
extern u32 game_request_flags;

// The game timer's count (280 a second) and whether game time runs; the
// counter value at which game time last advanced.
extern volatile u32 game_tick_counter;
extern u8 time_running;
extern u32 game_time_counter_mark;

// Switched by the cheat hot keys (each 0 or 1).
extern u8 physics_running;
extern u8 player_invulnerable;
extern u8 critters_pacifist;
extern u8 ai_running;
extern u8 safety_net;
// The music switch and the tics until the music starts again.
extern u8 music_on;
extern u8 music_countdown;

// Freelook state: the hot key flips freelook_toggle.
extern bool mouse_look_active;
extern bool freelook_toggle;

// The jump flag of the player physics and the motion hardware byte.
extern u8 player_jump_flag;
extern u8 motion_hardware_mode;
// The hardware wares' energy use by version (the lantern and the shield by
// setting + 1). The wares switch by it; the player physics reads the jump
// hardware's row, which the wares leave alone.
#define WARE_HARDWARE_COUNT 15
extern const i16 ware_energy_table[WARE_HARDWARE_COUNT][5];
// Set by the view's motion cursors; CONTROL_NO_VALUE when the mouse gives
// no value.
extern i8 mouse_controls[MC_COUNT];
// motion_controls then stick_controls.
extern i8 latest_controls[2 * MC_COUNT];

// The mask while the static dissolve runs (null otherwise; the screen
// effect's trap action sets it up).
extern u8* static_dissolve_mask;
// The next step of the static dissolve while its mask exists, else the
// game time at which the cyberspace guardian appears (0: none due).
extern u32 effect_timer;
// The ambient checks' nearness value of the level's sound volumes.
extern i32 ambient_proximity;
// The danger the critters near the player mean to the music (their
// subclass; 3 for the fiercest), kept by the ambient checks.
extern i32 ambient_danger_level;

// The object held on the mouse cursor (0: none) in cursor mode 1.
extern ObjID object_on_cursor;
// The firing cursor shows while a trigger pull goes on.
extern u8 fire_cursor_pushed;
// The pointer's last place in the view region (its own units), seen by the
// view's handler.
extern i16 view_pointer_x, view_pointer_y;
