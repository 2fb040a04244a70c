// Writes font records of the classic 2D library (header, x offsets, glyph
// strip) for tests and the demo data: glyphs are solid blocks of the given
// widths, one-bit or coloured ((code & 0x1F) + 1).
//
// Usage: std::vector<u8> f = reswriter::MakeFont(false, 32, 127, {{'A', 6}}, 9);
//        GfxFont* font = (GfxFont*)f.data();
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace reswriter
{
std::vector<uint8_t> MakeFont(bool colour, int first, int last, const std::map<int, int>& widths, int height);
} // namespace reswriter
