/*
 * Packs theme entries into 16-byte records behind a two-byte header, and dumps the theme tables as
 * one flat block of bytes.
 */
#include "tools/sndwriter/themeWriter.h"

std::vector<u8> ThemeWriteDat(u8 startUnit, const std::vector<ThemeEntry>& entries)
{
    std::vector<u8> out{(u8)entries.size(), startUnit};
    for (const ThemeEntry& e : entries)
    {
        // Multi-byte fields go low byte first: a channel_mask of 0x7C00 is stored as 00 7C.
        u8 rec[16] = {0,
                      e.free_voices,
                      (u8)e.channel_mask,
                      (u8)(e.channel_mask >> 8),
                      e.granularity,
                      (u8)e.priority,
                      (u8)(e.priority >> 8),
                      (u8)(e.priority >> 16),
                      (u8)(e.priority >> 24),
                      e.base_voices};
        std::memcpy(rec + 10, e.optional_voices, 6);
        out.insert(out.end(), rec, rec + 16);
    }
    return out;
}

std::vector<u8> ThemeWriteBin(const ThemeTables& t)
{
    std::vector<u8> out;
    auto add = [&](const void* p, size_t n) { out.insert(out.end(), (const u8*)p, (const u8*)p + n); };
    // The tables carry no header, so their order and sizes are the format: 32 + 9 + 320 + 44 = 405
    // bytes.
    add(t.base, sizeof(t.base));
    add(t.transitions, sizeof(t.transitions));
    add(t.rows, sizeof(t.rows));
    add(t.columns, sizeof(t.columns));
    return out;
}
