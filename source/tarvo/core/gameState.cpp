/*
 * Defines the shared game state and its start values; variables without an initialiser start at
 * zero.
 */
#include "source/tarvo/core/gameState.h"

// -1 matches no LoopMode, while the first request is LOOP_NORMAL.
i16 loop_current = -1;
i16 loop_requested = 0;
u32 loop_flags_extra = 0;
u32 game_request_flags = 0;

volatile u32 game_tick_counter = 0;
u8 time_running = 1;
u32 game_time_counter_mark;

u8 physics_running = 1;
u8 player_invulnerable = 0;
u8 critters_pacifist = 0;
u8 ai_running = 1;
u8 safety_net = 0;
u8 music_on = 1;
u8 music_countdown = 0;

bool mouse_look_active = false;
bool freelook_toggle = false;

u8 player_jump_flag;
u8 motion_hardware_mode;
// A {0} row is zero in all five columns; ware_energy_table[7][2] is 60.
const i16 ware_energy_table[WARE_HARDWARE_COUNT][5] = {
    {0, 50, 50, 50, 0},
    {0},
    {0, 9, 9, 9, 0},
    {0},
    {0},
    {0, 1, 0, 0, 0},
    {0},
    {0, 24, 60, 105, 30},
    {0},
    {0, 10, 25, 30, 0},
    {0},
    {0},
    {0, 0, 40, 0, 0},
    {0, 25, 30, 35, 0},
    {0},
};
i8 mouse_controls[MC_COUNT];
// The second half starts at MC_COUNT, so its MC_TURN is at 6 + 3 = 9.
i8 latest_controls[2 * MC_COUNT];

u8* static_dissolve_mask;
u32 effect_timer;
i32 ambient_proximity;
i32 ambient_danger_level;

ObjID object_on_cursor;
u8 fire_cursor_pushed;
i16 view_pointer_x, view_pointer_y;
