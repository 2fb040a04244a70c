// Writes the game music's theme files: the segment entries ("thm%d.dat")
// and the state tables ("thm%d.bin"). The theme's XMIDI file comes from
// xmiWriter.h.
//
// Usage:
//   ThemeEntry e; e.channel_mask = 0x7C00; e.granularity = 4;
//   std::vector<u8> dat = ThemeWriteDat(1, {e});
//   ThemeTables t; t.base[0][0] = 0;  std::vector<u8> bin = ThemeWriteBin(t);
#pragma once
#include <cstring>
#include <vector>

#include "zulEngine/source/common/ztypes.h"

struct ThemeEntry
{
    u8 free_voices = 0;
    u16 channel_mask = 0;
    u8 granularity = 1;
    u32 priority = 0;
    u8 base_voices = 2;
    u8 optional_voices[6] = {1, 1, 1, 1, 1, 1};
};

struct ThemeTables
{
    u8 base[8][4];
    u8 transitions[9];
    u8 rows[32][10];
    u8 columns[22][2];
    ThemeTables()
    {
        std::memset(base, 0xFF, sizeof(base));
        std::memset(transitions, 0xFF, sizeof(transitions));
        std::memset(rows, 0xFF, sizeof(rows));
        std::memset(columns, 0, sizeof(columns));
    }
};

// The entry count byte holds entries.size() (at most 255).
std::vector<u8> ThemeWriteDat(u8 startUnit, const std::vector<ThemeEntry>& entries);
std::vector<u8> ThemeWriteBin(const ThemeTables& tables);
