/*
 * Fills a zeroed header field by field, low byte first whatever the host's byte order, then
 * appends pixels and palette unchanged. The one-colour maker goes through the same path with a row
 * as long as the width.
 */
#include "tools/reswriter/bitmapWriter.h"

namespace reswriter
{
namespace
{
void put16(std::string& s, size_t at, unsigned v)
{
    s[at] = (char)(v & 0xFF);
    s[at + 1] = (char)((v >> 8) & 0xFF);
}
void put32(std::string& s, size_t at, unsigned v)
{
    put16(s, at, v & 0xFFFF);
    put16(s, at + 2, v >> 16);
}
} // namespace

std::string BitmapItem(unsigned char type, int w, int h, int row, const std::string& pixels,
                       const std::string& palette, int item_offset_in_resource, int anchor_x, int anchor_y,
                       int anchor_x2, int anchor_y2)
{
    std::string s(28, '\0');
    s[4] = (char)type;
    put16(s, 6, 1);
    put16(s, 8, (unsigned)w);
    put16(s, 10, (unsigned)h);
    put16(s, 12, (unsigned)row);
    s[14] = 3;
    put16(s, 16, (unsigned)anchor_x);
    put16(s, 18, (unsigned)anchor_y);
    put16(s, 20, (unsigned)anchor_x2);
    put16(s, 22, (unsigned)anchor_y2);
    // Without a palette the offset stays 0. An item at 10 with 6 pixels gets 10 + 28 + 6 = 44.
    if (!palette.empty())
        put32(s, 24, (unsigned)(item_offset_in_resource + 28 + (int)pixels.size()));
    return s + pixels + palette;
}

std::string SolidBitmap(int w, int h, unsigned char colour)
{
    return BitmapItem(2, w, h, w, std::string((size_t)(w * h), (char)colour), "", 0);
}
} // namespace reswriter
