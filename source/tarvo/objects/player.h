// The player state: the one record holding everything the game knows about
// the player (identity, difficulty, clock, level, vitals, quest bits and
// variables, MFD state, inventory, wares, statistics). Every part of the
// classic game reads and writes it directly on the game thread; saving packs
// it field by field in this declaration order (source/tarvo/objects/vdSaveRecords.h).
//
// Usage: if (player->quest_vars[QV_CHEATS_USED] == CHEATS_USED_MARK) ...
#pragma once
#include "source/tarvo/objects/objects.h"
#include "zulEngine/source/common/ztypes.h"

#define PLAYER_NAME_SIZE 20
#define NUM_QUEST_VARS 64
#define NUM_QUEST_BIT_BYTES 64
#define NUM_LEVELS 22
#define NUM_WEAPON_SLOTS 7
#define PLAYER_PUZZLE_STATE_SIZE 64
// Quest variable 44 holds this once a cheat has been used in the game.
#define QV_CHEATS_USED 44
#define CHEATS_USED_MARK 69
// Quest variable 16 + n is level n's current security value.
#define QV_LEVEL_SECURITY 16

struct WeaponSlot
{
    u8 subclass; // 0xFF: the slot is empty
    u8 type;
    u8 ammo_or_heat;
    u8 setting_or_ammo_type;
    u8 spare;
};

struct PlayerRecord
{
    char name[PLAYER_NAME_SIZE]; // UTF-8, NUL-padded
    u8 cyber_return_level;
    u8 difficulty[4]; // combat, mission, puzzle, cyberspace
    u8 spare_bytes[3];
    u32 game_time;
    u32 time_field_1;
    u32 last_drug_tick;
    u32 last_ware_tick;
    u32 last_anim_tick;
    u32 time_field_2;
    i32 tick_delta;
    u8 detail_level;
    u8 level;
    i16 level_initial_security[NUM_LEVELS]; // -1 until the level is entered
    u8 move_state[6];
    u16 player_obj;
    ObjLoc cyber_return_loc;
    u32 save_field_1;
    u16 general_items[14];
    u8 move_state_2[4]; // [1] is a flag: saved games store it as 0 or 1
    u16 move_field;
    u8 hit_points;
    u8 cyber_integrity;
    u16 regen_rate;
    u8 damage_over_time[8];
    u16 trap_field_1;
    u16 trap_field_2;
    u8 energy;
    u8 energy_drain;
    u8 status_byte_1;
    u8 status_byte_2; // a flag
    u16 status_word;
    u32 cyber_time_left;
    u8 quest_bits[NUM_QUEST_BIT_BYTES];
    i16 quest_vars[NUM_QUEST_VARS];
    u32 hud_flags;
    u8 hud_byte; // a flag
    i32 fatigue;
    u16 fatigue_rate;
    u16 body_field_1;
    u16 body_field_2;
    u16 body_field_3;
    u8 body_byte;
    u8 shield_absorb;
    u8 shield_threshold;
    u8 lantern_state;
    u8 mfd_slot_map[2][5];
    u8 mfd_slot_status[7];
    u8 mfd_slot_func[7]; // entry 4 is the special slot
    u8 mfd_func_state[32];
    u8 mfd_func_data[32][8];
    u8 mfd_current_slot[2];
    u8 mfd_default_func[2];
    u8 puzzle_state[PLAYER_PUZZLE_STATE_SIZE];
    u8 mfd_saved_slot[2];
    u8 hardware_version[15];
    u8 software_version[19];
    u8 ammo_clips[15];
    u8 ammo_loose[15];
    u8 drug_count[7];
    u8 grenade_count[7];
    u8 message_state[294];
    u8 message_group_count[14];
    WeaponSlot weapon_slots[NUM_WEAPON_SLOTS];
    u8 hardware_status[15];
    u8 software_status[19];
    u8 body_state_byte;
    u8 sender_count[32];
    i8 drug_timer[7];
    u8 drug_aux[7];
    u16 grenade_timer[7];
    u16 spare_word;
    u16 panel_field;
    u16 target_obj;
    u32 last_fire_time;
    u16 auto_fire_rate;
    u8 current_weapon;
    u8 current_selection[9];
    u16 level_field;
    u16 open_panel_obj;
    u32 stat_counters[5];
    i32 view_pitch;
    u32 respawn_records[12];
    u8 sel_byte;
    u8 sel_byte_2;
    u16 message_field;
    char version_stamp[6];
    u8 dead; // a flag
    u16 move_field_2;
    u16 move_field_3;
    u8 mfd_save_byte;
    u32 last_trigger_press;
    u32 move_field_4;
    u8 spare_byte; // a flag
    u32 sway_time;
    u8 tail[9];
};
