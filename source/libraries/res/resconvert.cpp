// Conversion of loaded items into their in-memory form: text from the
// classic code page to UTF-8, bitmap headers re-laid for memory (run-length
// bitmaps optionally unpacked), fonts re-indexed by code point. Items whose
// offsets or sizes contradict their length are refused (-1), and the loader
// then rejects the resource.
#include <cstring>
#include <vector>

#include "source/libraries/2d/gfxblit.h"
#include "source/libraries/2d/gfxrle.h"
#include "source/libraries/res/res.h"
#include "source/libraries/res/resio.h"
#include "source/host/vdText.h"

// Turns the stored bytes of one item into the form used in memory. res_convert_item picks the
// conversion by the descriptor's type and copies other types unchanged. With a null dest the same
// call only measures: it returns the size the result needs, so that a caller can allocate and call
// again with the same arguments. The length checks run in both passes, before anything is written
// to dest. res_unpack_rle_bitmaps and vd_text_is_cp1252 affect the size, so neither may change
// between the two calls.
u8 res_unpack_rle_bitmaps = 0;
i32 res_cp437_to_unicode(u8 c)
{
    return vd_cp_table[c];
}

// Fills the unused rest of dest with zeros and returns the length without that fill. Conversion
// stops at the first character that vd_utf8_put does not store.
i32 res_cp437_to_utf8(u8* dest, const u8* source, i32 length, i32 capacity)
{
    i32 out = 0;
    for (i32 k = 0; k < length; k++)
    {
        if (vd_utf8_put((char*)dest, &out, vd_cp_table[source[k]], capacity) == 0)
            break;
    }
    if (out < capacity)
        std::memset(dest + out, 0, (size_t)(capacity - out));
    return out;
}

static i32 get_i32(const u8* p)
{
    return (i32)res_get_u32(p);
}

// Whether the pixel data the header describes lies inside the item: every
// blitter trusts width, height and row length, and walks a run-length stream
// up to its end code.
static bool bitmap_fits(u8 type, u8 bit_offset, i32 w, i32 h, i32 row, const u8* pixels, i32 pix_len)
{
    if (w < 0 || h < 0)
        return false;
    // A run-length stream has no fixed row length to multiply, so it is walked and must reach its
    // end code before the item ends.
    if (type == GFX_BMT_RLE8)
    {
        RleReader r = {pixels, pixels + pix_len};
        RleOp op;
        while (rle_next(&r, &op))
            if (op.kind == RLE_END)
                return true;
        return false;
    }
    i64 line;
    switch (type)
    {
        case GFX_BMT_MONO:
            // Rounds up to whole bytes: bit offset 3 and width 10 give (3 + 10 + 7) / 8 = 2.
            line = ((i64)bit_offset + w + 7) / 8;
            break;
        case GFX_BMT_DEVICE:
        case GFX_BMT_FLAT8:
        case GFX_BMT_TRANS8:
            line = w;
            break;
        case GFX_BMT_FLAT24:
            line = (i64)w * 3;
            break;
        case GFX_BMT_FLAT32:
        case GFX_BMT_FLAT32B:
            line = (i64)w * 4;
            break;
        default:
            return true; // no layout known here
    }
    if (w == 0 || h == 0)
        return true;
    // The last row needs its own pixels but not the full row step: row 16, height 3 and a line of
    // 10 bytes need 16 * 2 + 10 = 42.
    return (i64)row * (h - 1) + line <= pix_len;
}

// Lays out the memory header, the pixels and the palette in that order, with pixels and palette
// padded to 4 bytes. Palette offsets count from a base that lies file_offset bytes before the item
// in the source and memory_offset bytes before it in memory.
i32 ResConvertBitmap(u8* dest, const u8* source, i32 length, i32 file_offset, i32 memory_offset)
{
    if (length < RES_BITMAP_FILE_HEADER)
        return -1;
    i32 pal_off = get_i32(source + 24);
    i32 pal_len = 0;
    if (pal_off != 0)
    {
        // The palette runs to the end of the item: length 1100, file_offset 12 and palette offset
        // 344 give 1112 - 344 = 768 bytes.
        i64 l = (i64)length + file_offset - pal_off;
        if (l < 0 || l > length - RES_BITMAP_FILE_HEADER)
            return -1; // the palette must lie inside the item, after the header
        pal_len = (i32)l;
    }
    i32 pix_len = length - pal_len - RES_BITMAP_FILE_HEADER;
    u8 type = source[4];
    // Width and height are read as signed, so a stored value above 32767 turns negative and
    // bitmap_fits refuses it.
    i32 w = (i16)res_get_u16(source + 8), h = (i16)res_get_u16(source + 10), row = res_get_u16(source + 12);
    if (!bitmap_fits(type, source[5], w, h, row, source + RES_BITMAP_FILE_HEADER, pix_len))
        return -1;
    bool unpack = res_unpack_rle_bitmaps && type == GFX_BMT_RLE8;
    i64 area = res_align4(pix_len);
    if (unpack)
    {
        // Unpacking fills row * h bytes, so the row must hold the width and the product must stay
        // under the cap. It is taken in 64 bits so that it cannot wrap.
        if (w < 0 || h < 0 || row < w || (i64)row * h > RES_BITMAP_MAX_UNPACKED)
            return -1;
        area = ((i64)row * h + 3) & ~3;
    }
    i32 pal_area = res_align4(pal_len);
    i32 size = (i32)(RES_BITMAP_MEM_HEADER + area + pal_area);
    if (!dest)
        return size;

    // Items are only 4-aligned in a compound block: build the header aside.
    ResBitmapItem header;
    ResBitmapItem* item = &header;
    std::memset(item, 0, sizeof(*item));
    u8* bits = dest + RES_BITMAP_MEM_HEADER;
    bitmap_init(&item->bm, nullptr, type, res_get_u16(source + 6), w, h);
    item->bm.bit_offset = source[5];
    item->bm.row = (u16)row;
    item->bm.wlog = source[14];
    item->bm.hlog = source[15];
    for (int k = 0; k < 4; k++)
        item->extra[k] = res_get_u16(source + 16 + 2 * k);
    const u8* pixels = source + RES_BITMAP_FILE_HEADER;
    if (unpack)
    {
        std::memset(bits, 0, (size_t)area);
        GfxBitmap packed = item->bm, out;
        packed.bits = (u8*)pixels;
        // The area limits the output and pixels + pix_len marks the end of the packed input.
        bitmap_unpack_rle_into(&packed, &out, bits, (i32)area, pixels + pix_len);
        // The pixels are plain bytes now, so the header must no longer announce a run-length
        // stream.
        item->bm.type = GFX_BMT_FLAT8;
    }
    else
    {
        std::memcpy(bits, pixels, (size_t)pix_len);
        std::memset(bits + pix_len, 0, (size_t)(area - pix_len));
    }
    item->bm.bits = bits;
    if (pal_len)
    {
        u8* pal = bits + area;
        std::memcpy(pal, pixels + pix_len, (size_t)pal_len);
        std::memset(pal + pal_len, 0, (size_t)(pal_area - pal_len));
        // Stays 0 for a bitmap without a palette.
        item->palette_offset = memory_offset + RES_BITMAP_MEM_HEADER + (i32)area;
    }
    std::memset(dest, 0, RES_BITMAP_MEM_HEADER);
    std::memcpy(dest, item, sizeof(*item));
    return size;
}

// The source holds the first and last character at 36 and 38, the x offsets from 84 on, and the
// glyph strip at the offset stored at 76. A glyph reaches from its own x offset to the next one,
// so there is one offset more than there are characters.
i32 ResConvertFont(u8* dest, const u8* source, i32 length)
{
    if (length < 88)
        return -1;
    i32 first = res_get_u16(source + 36), last = res_get_u16(source + 38);
    i32 strip = get_i32(source + 76), row = res_get_u16(source + 80), rows = res_get_u16(source + 82);
    // Characters 32 to 255 need 225 offsets, so their strip cannot start before 84 + 450 = 534.
    if (last < first || strip < 84 + 2 * (last - first + 2) || strip > length ||
        (i64)row * rows > length - strip)
        return -1;
    bool colour = (i16)res_get_u16(source) == (i16)0xCCCC;
    i32 limit = colour ? row : row * 8; // x offsets count bytes or bits
    auto old_off = [&](i32 c) { return (i32)res_get_u16(source + 84 + 2 * (c - first)); };
    // Offsets must not fall or leave the row, because their differences serve as glyph widths
    // below.
    for (i32 c = first; c <= last + 1; c++)
        if (old_off(c) > limit || (c > first && old_off(c) < old_off(c - 1)))
            return -1;
    // A font ending below 127 has no character that the loop below would move, and one ending
    // above 255 does not fit a one-byte code page, so both are copied unchanged.
    if (last < 127 || last > 255)
    {
        if (dest)
            std::memcpy(dest, source, (size_t)length);
        return length;
    }
    auto code_of = [](i32 c) { return res_cp437_to_unicode((u8)c); };
    i32 new_max = -1;
    // Characters of zero width are passed over, so that they do not lengthen the new table.
    for (i32 c = first; c <= last; c++)
        if (old_off(c + 1) != old_off(c) && code_of(c) > new_max)
            new_max = code_of(c);
    if (new_max < first)
    {
        if (dest)
            std::memcpy(dest, source, (size_t)length);
        return length;
    }
    i32 glyph_size = length - strip;
    // The same as 84 + 2 * (new_max - first + 2): one offset for each code point and a closing
    // one.
    i32 new_strip = 88 + 2 * (new_max - first);
    i32 size = glyph_size + new_strip;
    if (!dest)
        return size;

    std::memcpy(dest, source, 88);
    for (int k = 0; k < 4; k++)
        dest[76 + k] = (u8)((u32)new_strip >> (8 * k));
    // The in-memory record names the last character it really holds.
    res_put_u16(dest + 38, (u16)new_max);
    i32 entries = new_max - first + 2;
    std::vector<i32> offs((size_t)entries, 0);
    for (i32 c = first; c <= last; c++)
    {
        // Each width is stored one place after its code, so that the running sum below turns
        // widths into start offsets: widths 5 and 3 become 0, 5, 8. Codes without a glyph keep
        // width 0.
        i32 w = old_off(c + 1) - old_off(c);
        i32 k = code_of(c) - first + 1;
        if (w > 0 && k > 0 && k < entries)
            offs[(size_t)k] = w;
    }
    for (i32 k = 1; k < entries; k++)
        offs[(size_t)k] += offs[(size_t)k - 1];
    for (i32 k = 0; k < entries; k++)
        res_put_u16(dest + 84 + 2 * k, (u16)offs[(size_t)k]);

    u8* out = dest + new_strip;
    const u8* in = source + strip;
    std::memset(out, 0, (size_t)glyph_size);
    // The columns before character 127 are copied in one block, and the loop below places the rest
    // one by one.
    i32 keep = first <= 127 ? old_off(127) : 0;
    static const u8 masks[8] = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE};
    for (i32 y = 0; y < rows; y++)
    {
        const u8* src_row = in + (size_t)y * row;
        u8* dst_row = out + (size_t)y * row;
        if (colour)
            std::memcpy(dst_row, src_row, (size_t)keep);
        else
        {
            std::memcpy(dst_row, src_row, (size_t)(keep / 8));
            // With keep at 13, one byte is copied whole and mask 0xF8 takes 5 bits of the next.
            // The other bits must stay clear, because glyphs are ORed in below.
            if (keep % 8)
                dst_row[keep / 8] = src_row[keep / 8] & masks[keep % 8];
        }
        for (i32 c = 127 > first ? 127 : first; c <= last; c++)
        {
            i32 w = old_off(c + 1) - old_off(c);
            i32 k = code_of(c) - first;
            if (w <= 0 || k < 0 || k + 1 >= entries)
                continue;
            i32 from = old_off(c), to = offs[(size_t)k];
            // Leaves out a glyph whose new columns would run past the end of the row.
            if (to + w > limit)
                continue;
            // Columns count from the high bit in one-bit fonts: column 10 is bit 0x20 of byte 1.
            if (colour)
                std::memcpy(dst_row + to, src_row + from, (size_t)w);
            else
                for (i32 b = 0; b < w; b++)
                    if (src_row[(from + b) >> 3] & (0x80 >> ((from + b) & 7)))
                        dst_row[(to + b) >> 3] |= (u8)(0x80 >> ((to + b) & 7));
        }
    }
    return size;
}

i32 res_convert_item(const ResDesc* desc, u8* dest, const u8* source, i32 length, i32 file_offset,
                     i32 memory_offset)
{
    if (length <= 0)
        return 0;
    switch (desc->type)
    {
        case RES_TYPE_TEXT:
            if (!vd_text_is_cp1252)
            {
                // Keeps 4 * length, room for the longest UTF-8 form of each character, within an
                // i32.
                if (length > 0x3FFFFFFF / 4)
                    return -1;
                if (dest)
                    res_cp437_to_utf8(dest, source, length, 4 * length);
                return 4 * length;
            }
            break;
        case RES_TYPE_BITMAP:
            return ResConvertBitmap(dest, source, length, file_offset, memory_offset);
        case RES_TYPE_FONT:
            return ResConvertFont(dest, source, length);
        default:
            break;
    }
    if (dest)
        std::memcpy(dest, source, (size_t)length);
    return length;
}
