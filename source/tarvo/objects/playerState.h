// The one player record of the running game. The player state, the object
// store and the player interface read and write it directly on the game
// thread; saving and loading fill it field by field.
//
// Usage: if (player->quest_vars[QV_LEVEL_SECURITY + player->level] > 0) ...
#pragma once
#include <cstring>

#include "source/tarvo/objects/player.h"

extern PlayerRecord player_state;
inline PlayerRecord* const player = &player_state;

// The automap ware is the map ware (hardware 6).
inline bool player_has_automap_ware()
{
    return player_state.hardware_version[6] != 0;
}

// A value an MFD function keeps in its private bytes of the player record
// (mfd_func_data[func]) at a byte offset, copied as bytes (unaligned).
template <class T> T mfd_func_value(i32 func, i32 offset)
{
    T value;
    std::memcpy(&value, &player_state.mfd_func_data[func][offset], sizeof value);
    return value;
}
template <class T> void set_mfd_func_value(i32 func, i32 offset, T value)
{
    std::memcpy(&player_state.mfd_func_data[func][offset], &value, sizeof value);
}
