// The equipment MFD panels' input rules: the energy weapon's power slider,
// the grenade timer's slider and the setting buttons of the lantern, the
// shield and the movement-mode ware. The panels' drawing calls these with
// MFD-screen units.
//
// Usage: setting = weapon_power_from_slider(x - WEAPON_SLIDER_LEFT, beam);
// Game thread only.
#pragma once
#include "source/tarvo/mfd/weaponPanel.h"
#include "zulEngine/source/common/ztypes.h"

// The grenade slider (1, 51)-(71, 56), right and bottom edges excluded (the
// weapon panel's power slider lies beside it: mfd/weaponPanel.h).
#define GRENADE_SLIDER_LEFT 1
#define GRENADE_SLIDER_RIGHT 71

// The grenade timer in tenths of a second for slider position a (0..70),
// from the kind's shortest and longest times in seconds; a kind whose
// longest time is 21 s or more splits the track at 10 s.
i32 grenade_timer_from_slider(i32 a, i32 shortest, i32 longest);
// A left press on setting button b of the lantern (9), shield (7) or
// movement-mode (12) panel: on the current setting the ware toggles, a
// setting below the version is chosen. False when the button is not there.
bool ware_setting_button_press(u32 index, i32 b);
