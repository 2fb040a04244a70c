// The game shell's part of the program's start-up wiring: its settings (the
// language, the mission, the script folder, the MIDI device), the host
// calls, the world objects' slots, the resource items, the mission and
// main-loop hooks and the shell's console command.
//
// Usage: bind_lib_enhanced();   // from BindLayers
#pragma once

void bind_lib_enhanced();

// Each file's share of the settings, called only by the bind above.
void vd_res_table_register_settings();
void vd_mission_register_settings();
void vd_external_script_register_settings();
void vd_game_loop_register_settings();
