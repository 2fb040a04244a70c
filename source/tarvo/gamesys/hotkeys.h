// The classic hot-key functions: views, pause, music, grenades and drugs,
// the camera and the cheats. Console commands post them to the game thread
// (gameThreadQueue.h), where they run with the classic state to themselves.
// Also the music restart of a level and the mode switch of the endgame.
//
// Usage: post_to_game_thread(&hotkey_toggle_time, 0, 0, HOTKEY_CONTEXT_GAME, 0);
#pragma once
#include "source/tarvo/core/gameState.h"
#include "source/tarvo/gamesys/gameThreadQueue.h"

extern u8 sensaround_version;
// The detached camera's mode (0 default, 1 static, 2 following the
// current object, 3 dynamic) and the mode to return to after a cutscene.
extern u8 camera_mode;
// In camera mode 1: the keys move the followed object rather than the camera.
extern u8 camera_object_control;
extern i16 loop_return_mode;

bool hotkey_change_mode(u16 a, void*, u64 b);
bool hotkey_toggle_view(u16 a, void*, u64 b);
bool hotkey_toggle_music(u16 a, void*, u64 b);
bool hotkey_arm_grenade(u16 a, void*, u64 b);
bool hotkey_next_grenade(u16 a, void*, u64 b);
bool hotkey_next_drug(u16 a, void*, u64 b);
bool hotkey_use_drug(u16 a, void*, u64 b);
bool hotkey_next_misc_soft(u16 a, void*, u64 b);
bool hotkey_use_misc_soft(u16 a, void*, u64 b);
bool hotkey_clear_fullscreen(u16 a, void*, u64 b);
bool pause_hotkey(u16 a, void*, u64 b);
bool toggle_pause(u16 a, void*, u64 b);
bool hotkey_toggle_time(u16 a, void*, u64 b);
bool hotkey_reset_camera(u16 a, void*, u64 b);
bool hotkey_current_camera(u16 a, void*, u64 b);
bool hotkey_salt_the_player(u16 a, void*, u64 b);
bool hotkey_automap_seen(u16 a, void*, u64 b);
bool hotkey_destroy_target(u16 a, void*, u64 b);
bool hotkey_run_intro(u16 a, void*, u64 b);
bool hotkey_toggle_physics(u16 a, void*, u64 b);
bool hotkey_invulnerable(u16 a, void*, u64 b);
bool hotkey_sensaround_version(u16 a, void*, u64 b);
bool hotkey_pacifist(u16 a, void*, u64 b);
bool hotkey_diffdump(u16 a, void*, u64 b);
bool hotkey_toggle_difficulty(u16 a, void*, u64 b);
bool hotkey_toggle_ai(u16 a, void*, u64 b);
bool hotkey_toggle_safety_net(u16 a, void*, u64 b);
bool hotkey_give_player(u16 a, void*, u64 b);

bool start_level_music();
void loop_switch_endgame(u8 endgame);
// Requests the mode recorded as the one to return to, except the automap
// without its ware or in cyberspace (then nothing).
void loop_request_return_mode();
