/*
 * Builds the whole font record in one buffer: the running sum of the widths becomes the offset
 * table and fixes the buffer's size, then each glyph is painted between its two offsets.
 */
#include "tools/reswriter/fontWriter.h"

namespace reswriter
{
std::vector<uint8_t> MakeFont(bool colour, int first, int last, const std::map<int, int>& widths, int height)
{
    std::vector<int> offs;
    int x = 0;
    // One extra offset closes the last glyph. With only 'A' given as 6, the range 'A' to 'B'
    // yields 0, 6, 6: a character missing from widths is 0 wide.
    for (int c = first; c <= last + 1; c++)
    {
        offs.push_back(x);
        auto it = widths.find(c);
        if (c <= last && it != widths.end())
            x += it->second;
    }
    int row = colour ? x : (x + 7) / 8;
    int strip = 84 + 2 * (int)offs.size();
    std::vector<uint8_t> f((size_t)strip + (size_t)row * height, 0);
    auto put16 = [&](int at, int v)
    {
        f[at] = (uint8_t)v;
        f[at + 1] = (uint8_t)(v >> 8);
    };
    put16(0, colour ? 0xCCCC : 0);
    put16(36, first);
    put16(38, last);
    for (int k = 0; k < 4; k++)
        f[76 + k] = (uint8_t)(strip >> (8 * k));
    put16(80, row);
    put16(82, height);
    for (size_t k = 0; k < offs.size(); k++)
        put16(84 + 2 * (int)k, offs[k]);
    for (int c = first; c <= last; c++)
        for (int px = offs[c - first]; px < offs[c - first + 1]; px++)
            for (int y = 0; y < height; y++)
            {
                // One-bit rows keep the leftmost pixel in the top bit: px 10 sets 0x20 in byte 1.
                if (colour)
                    f[strip + y * row + px] = (uint8_t)((c & 0x1F) + 1);
                else
                    f[strip + y * row + px / 8] |= (uint8_t)(0x80 >> (px % 8));
            }
    return f;
}
} // namespace reswriter
