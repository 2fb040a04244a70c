// Writes bitmap items of resource files as stored: the 28-byte header, the
// pixels, then an optional palette chunk ({first i16, count i16, RGB
// triples}) whose offset counts from the start of the resource. The
// anchor's first pair is the point the item is placed by (a cursor's hot
// spot); its second pair ends the box the first begins (a popup frame's
// text box).
//
// Usage: w.Add(0x220, 2, reswriter::BitmapItem(2, 3, 2, 3, pixels, "", 0));
#pragma once
#include <string>

namespace reswriter
{
std::string BitmapItem(unsigned char type, int w, int h, int row, const std::string& pixels,
                       const std::string& palette, int item_offset_in_resource, int anchor_x = 0,
                       int anchor_y = 0, int anchor_x2 = 0, int anchor_y2 = 0);
// A flat 8-bit bitmap of one colour.
std::string SolidBitmap(int w, int h, unsigned char colour);
} // namespace reswriter
