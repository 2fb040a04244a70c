// Bitmap fonts of the classic 2D library rasterised from a TrueType font
// (one-bit glyph strip, one cell per character as wide as its advance), so
// the demo data and the tests draw real letters.
//
// A line of text can also be set as an 8-bit picture (a title's art).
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
// As above, with character c's cell cells[c - first] pixels wide (the glyph
// centred in it, what lies past the cell dropped): a high-resolution font
// whose cells are a classic font's advances times its scale places every
// word where the classic font's layout put it.
bool RasterFont(const std::string& ttf, int pixelHeight, int first, int last, const std::vector<int>& cells,
                std::vector<uint8_t>& out, std::string& error);
// The advance of each character, first to last, of a font RasterFont made.
std::vector<int> FontAdvances(const std::vector<uint8_t>& font);

// The text (ASCII) set in the middle of a width x height 8-bit picture: its
// letters in colour ink over a copy in colour shadow shifted by the offset
// (2, 2), everything else colour 0 (transparent). Fails when the text does
// not fit.
bool RasterText(const std::string& ttf, int pixelHeight, const std::string& text, int width, int height,
                uint8_t ink, uint8_t shadow, std::string& pixels, std::string& error);
} // namespace reswriter
