// Bitmap fonts of the classic 2D library rasterised from a TrueType font
// (one-bit glyph strip, one cell per character as wide as its advance), so
// the demo data and the tests draw real letters.
//
// Usage: std::vector<uint8_t> f; std::string error;
//        if (!reswriter::RasterFont(ttfBytes, 12, 32, 126, f, error)) report(error);
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace reswriter
{
// pixelHeight: the font's pixel size; the strip is as high as the face's
// ascender plus descender at that size.
bool RasterFont(const std::string& ttf, int pixelHeight, int first, int last, std::vector<uint8_t>& out,
                std::string& error);
} // namespace reswriter
