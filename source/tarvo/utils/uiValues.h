// The 320 x 200 UI coordinate values the HUD is laid out by (MFD screens,
// button strips, message line...), read through the game shell's table.
//
// Usage: i32 mfd_width = ui_value(9);
#pragma once
#include "source/present/vdUICoords.h"

inline i32 ui_value(int id)
{
    return vdUICoords::GetValue(id);
}
