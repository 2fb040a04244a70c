// Wares: the player's hardware implants and cyberspace programs, switched
// on and off here at their energy cost, run once a second while on, with
// the shield's and the lantern's settings. Four tables, one per kind
// (hardware 15, combat programs 7, defence programs 3, miscellaneous
// programs 9); each row has its side icon and on, tick, off and
// can-toggle operations.
//
// Usage: ware_toggle(WARE_HARDWARE, WARE_LANTERN);
//        once a second: wares_tick();
//        each status pass in cyberspace: wares_check_timers();
// Game thread only.
#pragma once
#include "zulEngine/source/common/ztypes.h"

enum WareKind : u32
{
    WARE_HARDWARE = 0,
    WARE_COMBAT = 1,
    WARE_DEFENCE = 2,
    WARE_MISC = 3
};

#define WARE_SHIELD 7
#define WARE_READER 8
#define WARE_LANTERN 9
#define WARE_FULLSCREEN 10
#define WARE_MOTION 12
#define WARE_STATUS_ON 0x01
#define WARE_NO_ICON 0xFF

typedef void (*WareSwitchFn)(u8 apply, u8 update_ui);
typedef void (*WareTickFn)();
typedef bool (*WareCanToggleFn)();

struct WareRow
{
    u8 zero;
    u8 side_icon;
    WareSwitchFn on;
    WareTickFn tick;
    WareSwitchFn off;
    WareCanToggleFn can_toggle;
};

extern const WareRow* const ware_tables[4];
extern const u8 ware_table_sizes[4];
extern const u8 shield_absorb_table[4];
extern const u8 shield_threshold_table[4];
// Game-time ends of the miscellaneous programs' timers (0: not running).
extern u32 ware_timers[3];
// The decoy of program 2 (0: none).
extern i16 ware_decoy;

// The target, status and game wares work on panels and programs above the
// inventory; those parts hand their functions down when they are installed
// (map_panels_install, info_panels_install, games_install). Before that the
// target ware picks no target and the other two switch nothing.
void wares_set_target_next(void (*next)());
void wares_set_stats_switch(WareSwitchFn on);
void wares_set_games_switch(WareSwitchFn on);

// The version (or count) and status bytes of a ware.
u8* ware_version(u32 kind, u32 index);
u8* ware_status(u32 kind, u32 index);
void ware_toggle(u32 kind, u32 index);
i32 ware_energy_use(u32 index);
void wares_switch_off_active(u8 apply);
// The on functions of every hardware ware whose on bit is set, with apply
// and no UI update: what a save (0) or a load (1) took down comes back.
void wares_switch_on_active(u8 apply);
// The per-second step: every ware that is on, kind by kind.
void wares_tick();
// The programs' timers that ran out end their programs (the player-status
// pass runs it in cyberspace).
void wares_check_timers();
void lantern_apply_light(i8 step);
bool lantern_active();
// A setting of the lantern or the shield chosen (panel or hot key).
void lantern_set_setting(u8 setting);
void shield_set_setting(u8 setting);
bool lantern_hotkey();
bool shield_hotkey();
void shield_update();
// The shield's version bits changed (its status byte before): its drain
// follows when it is on.
void shield_version_changed(u8 old_status);
void view_ware_apply(u8 setting);
// Before the extra views are drawn (a hook of the 3D view): bit 0 the
// inventory shows its view page, bit 1 the progress line was drawn in
// place of the views this frame.
u8 view_ware_progress();
const char* view_ware_progress_text();
// A new game or a test: no view page state.
void view_ware_reset();
void wares_install_hooks();
