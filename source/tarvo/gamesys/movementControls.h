// The movement controls of the classic game: once per frame the per-frame
// input clears the control bytes and read_movement_controls turns the held
// game actions and the controller's left stick into the signed bytes the
// player physics reads. -127 in a control byte means "no value this frame";
// latest_controls keeps the last value that was not -127.
//
// Usage (game thread, once per frame):
//   clear_movement_inputs(); read_movement_controls();
//   i8 forward = latest_controls[MC_FORWARD];
#pragma once
#include "source/tarvo/core/gameState.h"
#include "zulEngine/source/common/ztypes.h"

// Index of the two stick bytes this module sets in stick_controls.
#define STICK_FORWARD 0
#define STICK_SIDEWAYS 1

extern i8 motion_controls[MC_COUNT];
extern i8 stick_controls[MC_COUNT];
// Strafe, forward: -32767..32767, stored from the gamepad's axes.
extern i32 controller_stick[2];
// The run toggle (hot key "toggle_speed"): swaps walking and running.
extern u8 run_toggle;
// A lean action was held this frame.
extern u8 lean_input;
// The eye pitch of the player state beside the record's view_pitch.
extern i32 eye_pitch;

// Stores the controller stick for the next frame (the game loop's slot).
void classic_set_controller_stick(i32 strafe, i32 forward);
// Both control arrays to 0 and the lean-input flag off.
void clear_movement_inputs();
// Only in modes 0 and 1: actions, then the stick (consumed), then the
// latest values.
void read_movement_controls();
void apply_action_controls();
