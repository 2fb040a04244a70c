// Loading with conversions: compressed resources (game and tool writers
// against each other), code-page texts, bitmap items with palettes and
// run-length pixels, fonts re-indexed by code point, and the refusal of
// inconsistent items.
#include "tests/source/libraries/res/resTestSupport.h"

#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/res/lzw.h"
#include "tools/reswriter/bitmapWriter.h"
#include "tools/reswriter/lzwWriter.h"

namespace
{
// Stores the low byte first, in place. The string must already reach past the field, since nothing
// here makes it longer.
void put16(std::string& s, size_t at, u32 v)
{
    s[at] = (char)(v & 0xFF);
    s[at + 1] = (char)((v >> 8) & 0xFF);
}
void put32(std::string& s, size_t at, u32 v)
{
    put16(s, at, v & 0xFFFF);
    put16(s, at + 2, v >> 16);
}

// A bitmap item as stored, from the resource writer's bitmap writer.
std::string bitmap_item(u8 type, int w, int h, int row, const std::string& pixels, const std::string& palette,
                        i32 item_offset_in_resource)
{
    // 0xBEEF and 7 fill the two extra header fields, which BitmapItemsAreReLaidInMemory expects
    // back in extra[0] and extra[1]. The item offset matters to items of a compound resource,
    // whose palette offset counts from the resource start; a plain resource passes 0.
    return reswriter::BitmapItem(type, w, h, row, pixels, palette, item_offset_in_resource, 0xBEEF, 7);
}

// Copies the header out, so the block needs no particular alignment. The copied bm.bits still
// points into the loaded block.
ResBitmapItem header_of(const void* p)
{
    ResBitmapItem item;
    std::memcpy(&item, p, sizeof(item));
    return item;
}

// A one-bit font from `first` to `last`, each listed glyph `width` columns
// wide with its own bit pattern in every row.
std::string font_file(int first, int last, const std::vector<int>& glyphs, int width, int rows)
{
    std::vector<int> offs;
    int x = 0;
    // Runs one step past `last`, because a glyph's width is the next offset minus its own and the
    // last glyph needs an end too. Characters not listed repeat the offset and so get width 0.
    for (int c = first; c <= last + 1; c++)
    {
        offs.push_back(x);
        bool has = false;
        for (int g : glyphs)
            has |= g == c;
        if (c <= last && has)
            x += width;
    }
    // For characters 32 to 126 with only 'A', 4 columns wide and 2 rows high, there are 96 offsets
    // and one byte per row. The pixels then start at 84 + 192 = 276 and the file takes 278 bytes.
    int row = (x + 7) / 8;
    int strip = 84 + 2 * (int)offs.size();
    std::string f((size_t)strip + (size_t)row * rows, '\0');
    put16(f, 36, (u32)first);
    put16(f, 38, (u32)last);
    put32(f, 76, (u32)strip);
    put16(f, 80, (u32)row);
    put16(f, 82, (u32)rows);
    for (size_t k = 0; k < offs.size(); k++)
        put16(f, 84 + 2 * k, (u32)offs[k]);
    // Column b of character c is set when c + b divides by 3: 'A' (65) gets columns 1 and 4, 'B'
    // (66) columns 0 and 3.
    for (int c = first; c <= last; c++)
        for (int b = 0; b < offs[c - first + 1] - offs[c - first]; b++)
            if ((c + b) % 3 == 0)
                for (int y = 0; y < rows; y++)
                {
                    int px = offs[c - first] + b;
                    // Glyphs are packed without gaps, so two can share a byte; the bits already
                    // there are kept by the OR. The leftmost pixel is the highest bit.
                    f[(size_t)strip + y * row + px / 8] =
                        (char)(f[(size_t)strip + y * row + px / 8] | (0x80 >> (px % 8)));
                }
    return f;
}

// A glyph may begin in the middle of a byte, hence bit_offset: with an offset of 5, column 4 is
// bit 9, mask 0x40 of the row's second byte.
bool glyph_bit(const GfxBitmap& g, int x, int y)
{
    int bit = g.bit_offset + x;
    return g.bits[y * g.row + bit / 8] & (0x80 >> (bit % 8));
}
} // namespace

TEST_F(ResFiles, CompressedResourcesLoadAndBothWritersAgree)
{
    std::string text;
    for (int k = 0; k < 400; k++)
        text += "compressible text " + std::to_string(k % 7) + "\n";
    // The tool's compressor and the library's produce the same stream.
    std::vector<u8> lib(text.size() + 16);
    i32 n = lzw_compress((const u8*)text.data(), (i32)text.size(), lib.data(), (i32)lib.size());
    ASSERT_GT(n, 0);
    EXPECT_EQ(resw::LzwCompress(text), std::string((const char*)lib.data(), (size_t)n));

    resw::Writer w;
    w.Add(0x200, RES_TYPE_RAW, text, RES_FLAG_LZW);
    w.AddCompound(0x201, RES_TYPE_RAW, {text, "", text.substr(0, 100)}, RES_FLAG_LZW);
    // Two codes, the end code and the closing zero bits make 4 x 14 = 56 bits, 7 bytes against the
    // 2 of the plain text. The writer therefore drops the flag, as checked on entry 2.
    w.Add(0x202, RES_TYPE_RAW, "xy", RES_FLAG_LZW); // would grow: stored plain
    ASSERT_EQ(w.Entries()[0].flags & RES_FLAG_LZW, RES_FLAG_LZW);
    EXPECT_LT(w.Entries()[0].data.size(), text.size());
    EXPECT_EQ(w.Entries()[2].flags & RES_FLAG_LZW, 0);
    ASSERT_TRUE(w.WriteFile(dir.File("base/z.res")));
    ASSERT_GE(ResOpenResFile("z.res", RES_OPEN_READ, true, false), 0);
    EXPECT_EQ(Data(0x200), text);
    EXPECT_EQ(Item(0x201, 0), Padded(text));
    EXPECT_EQ(Item(0x201, 1), "");
    EXPECT_EQ(Item(0x201, 2), Padded(text.substr(0, 100)));
    EXPECT_EQ(Data(0x202), "xy");
}

TEST_F(ResFiles, GameWriterCompressesWithTheCodec)
{
    int slot = ResOpenResFile("g.res", RES_OPEN_CREATE, false, false);
    ASSERT_GE(slot, 0);
    SetData(0x12, slot, std::string(100, 'z'), RES_FLAG_LZW);
    // The codes stand for runs of 1, 2, 3 up to 13 bytes, 91 in all, and one more covers the last
    // 9. These 14 codes, the end code and 14 zero bits make 16 x 14 bits, which is 28 bytes.
    EXPECT_EQ(ResWriteResource(0x12), 28); // 23 bytes of stream, padded
    ASSERT_EQ(ResCloseResFile(slot, true), 0);
    ASSERT_GE(ResOpenResFile("g.res", RES_OPEN_READ, true, false), 0);
    EXPECT_EQ(Data(0x12), std::string(100, 'z'));
}

TEST_F(ResFiles, TextsByCodePage)
{
    std::string stored = "A\x82\xB0"
                         "bcdefg\0";
    // The constructor stops at the zero in the literal, leaving 9 characters; the resize adds it
    // back as a tenth stored byte.
    stored.resize(10);
    resw::Writer w;
    w.Add(0x210, RES_TYPE_TEXT, stored);
    ASSERT_TRUE(w.WriteFile(dir.File("base/t.res")));
    ASSERT_GE(ResOpenResFile("t.res", RES_OPEN_READ, true, false), 0);
    std::string cp437 = Data(0x210);
    EXPECT_EQ(cp437.size(), 40u);
    // 0x82 becomes U+00E9 in two bytes and 0xB0 becomes U+2591 in three, so "bcdefg" starts at 1 +
    // 2 + 3 = 6. The block is 40 bytes, four for each stored one.
    EXPECT_EQ(cp437.substr(0, 6), "A\xC3\xA9\xE2\x96\x91");
    EXPECT_EQ(cp437.substr(6, 6), "bcdefg");
    ResCloseAllResFiles();
    // The block is freed while the descriptor still holds its address, before ResInit prepares the
    // table for loading the same id again.
    TW_FREE(res_desc_table[0x210].data);
    ResInit();

    // Conversion happens during the load, so the switch need only be on around the open. Under
    // this code page the text stays byte for byte as stored, with no extra room.
    vd_text_is_cp1252 = 1;
    ASSERT_GE(ResOpenResFile("t.res", RES_OPEN_READ, true, false), 0);
    vd_text_is_cp1252 = 0;
    EXPECT_EQ(Data(0x210), stored);
}

TEST_F(ResFiles, BitmapItemsAreReLaidInMemory)
{
    std::string pixels = "\x01\x02\x03\x04\x05\x06"; // 3 x 2
    std::string palette = "\x10\x20\x30";
    resw::Writer w;
    w.Add(0x220, RES_TYPE_BITMAP, bitmap_item(GFX_BMT_FLAT8, 3, 2, 3, pixels, palette, 0));
    // In a compound resource the palette offset counts from the resource start.
    std::string first = bitmap_item(GFX_BMT_FLAT8, 1, 1, 1, "\x07", "", 0);
    // The second item lies behind the 2-byte count, three 4-byte offsets (two items and the end)
    // and the first item. Its palette offset is built from this position.
    i32 second_at = 2 + 4 * 3 + (i32)first.size();
    w.AddCompound(0x221, RES_TYPE_BITMAP,
                  {first, bitmap_item(GFX_BMT_FLAT8, 3, 2, 3, pixels, palette, second_at)});
    ASSERT_TRUE(w.WriteFile(dir.File("base/b.res")));
    ASSERT_GE(ResOpenResFile("b.res", RES_OPEN_READ, true, false), 0);

    const u8* block = (const u8*)ResGetPtr(0x220);
    ResBitmapItem item = header_of(block);
    // In memory the pixels follow a 40-byte header. The 6 pixels are padded to 8, which puts the
    // palette at 48, and its 3 bytes are padded to 4, giving 52 in all.
    EXPECT_EQ(item.bm.bits, block + 40);
    EXPECT_EQ(item.bm.type, GFX_BMT_FLAT8);
    EXPECT_EQ(item.bm.flags, 1);
    EXPECT_EQ(item.bm.w, 3);
    EXPECT_EQ(item.bm.row, 3);
    EXPECT_EQ(item.bm.wlog, 3);
    EXPECT_EQ(item.extra[0], 0xBEEF);
    EXPECT_EQ(item.extra[1], 7);
    EXPECT_EQ(std::string((const char*)block + 40, 8), pixels + std::string(2, '\0'));
    EXPECT_EQ(item.palette_offset, 48);
    EXPECT_EQ(std::string((const char*)block + 48, 4), palette + std::string(1, '\0'));
    EXPECT_EQ(res_desc_table[0x220].size_in_memory, 40 + 8 + 4);

    const u8* cb = (const u8*)ResGetPtr(0x221);
    const u8* second = (const u8*)ResGetRefPtr(RES_REF(0x221, 1));
    ResBitmapItem s = header_of(second);
    EXPECT_EQ(s.bm.bits, second + 40);
    // The palette offset is applied to the start of the whole block, while bits points into the
    // item itself.
    EXPECT_EQ(std::string((const char*)cb + s.palette_offset, 3), palette);
}

TEST_F(ResFiles, InconsistentBitmapsAreRejected)
{
    std::string good = bitmap_item(GFX_BMT_FLAT8, 2, 1, 2, "ab", "pal", 0);
    std::string bad_palette = good;
    // Byte 24 of a stored item holds the palette offset. The two damaged copies point it past the
    // end of the item and into its header.
    put32(bad_palette, 24, 1000); // beyond the item: a negative palette length
    std::string inside_header = good;
    put32(inside_header, 24, 10);
    resw::Writer w;
    w.Add(0x230, RES_TYPE_BITMAP, bad_palette);
    w.Add(0x231, RES_TYPE_BITMAP, inside_header);
    w.Add(0x232, RES_TYPE_BITMAP, "short");
    // One bad item is enough to refuse the whole compound, even behind a good one.
    w.AddCompound(0x233, RES_TYPE_BITMAP, {good, bad_palette});
    w.Add(0x234, RES_TYPE_BITMAP, good);
    // Headers that claim more pixels than the item holds.
    w.Add(0x235, RES_TYPE_BITMAP, bitmap_item(GFX_BMT_FLAT8, 3, 2, 3, "12345", "", 0));
    // Each of the next three is one byte short: 4 + 3 = 7 needed against 6, two 24-bit pixels need
    // 6 against 5, and 9 one-bit pixels need 2 against 1. The run-length item yields 5 of its 8
    // pixels, and the last has a negative width.
    w.Add(0x236, RES_TYPE_BITMAP, bitmap_item(GFX_BMT_FLAT8, 3, 2, 4, "123456", "", 0));
    w.Add(0x237, RES_TYPE_BITMAP, bitmap_item(GFX_BMT_FLAT24, 2, 1, 6, "12345", "", 0));
    w.Add(0x238, RES_TYPE_BITMAP, bitmap_item(GFX_BMT_MONO, 9, 1, 1, "1", "", 0));
    w.Add(0x239, RES_TYPE_BITMAP, bitmap_item(GFX_BMT_RLE8, 4, 2, 4, std::string("\x00\x05\x09", 3), "", 0));
    w.Add(0x23A, RES_TYPE_BITMAP, bitmap_item(GFX_BMT_FLAT8, -3, 2, 3, "123456", "", 0));
    // Exactly enough: the last row needs only its pixels.
    w.Add(0x23B, RES_TYPE_BITMAP, bitmap_item(GFX_BMT_FLAT8, 3, 2, 4, "1234567", "", 0));
    ASSERT_TRUE(w.WriteFile(dir.File("base/bad.res")));
    ASSERT_GE(ResOpenResFile("bad.res", RES_OPEN_READ, true, false), 0);
    // A refused item does not fail the open: the file stays usable and only the descriptor's data
    // is null.
    for (ResId id : {0x230, 0x231, 0x232, 0x233, 0x235, 0x236, 0x237, 0x238, 0x239, 0x23A})
        EXPECT_EQ(res_desc_table[id].data, nullptr) << std::hex << id;
    EXPECT_NE(res_desc_table[0x234].data, nullptr);
    EXPECT_NE(res_desc_table[0x23B].data, nullptr);
    EXPECT_TRUE(Warned("inconsistent"));
}

TEST_F(ResFiles, RunLengthBitmapsUnpackOnRequest)
{
    // The first three bytes are a run of five 9s, the next four copy the three bytes 1, 2, 3, and
    // 0x80 with two zeros ends the stream. That makes 5 + 3 = 8 pixels, exactly 4 x 2.
    std::string stream = std::string("\x00\x05\x09", 3) + "\x03\x01\x02\x03" + std::string("\x80\x00\x00", 3);
    resw::Writer w;
    w.Add(0x240, RES_TYPE_BITMAP, bitmap_item(GFX_BMT_RLE8, 4, 2, 4, stream, "", 0));
    ASSERT_TRUE(w.WriteFile(dir.File("base/r.res")));

    ASSERT_GE(ResOpenResFile("r.res", RES_OPEN_READ, true, false), 0);
    EXPECT_EQ(header_of(ResGetPtr(0x240)).bm.type, GFX_BMT_RLE8);
    ResCloseAllResFiles();
    TW_FREE(res_desc_table[0x240].data);
    ResInit();

    // Unpacking is chosen at load time; with the switch off, the same file kept its GFX_BMT_RLE8
    // type above.
    res_unpack_rle_bitmaps = 1;
    ASSERT_GE(ResOpenResFile("r.res", RES_OPEN_READ, true, false), 0);
    res_unpack_rle_bitmaps = 0;
    const u8* block = (const u8*)ResGetPtr(0x240);
    ResBitmapItem item = header_of(block);
    EXPECT_EQ(item.bm.type, GFX_BMT_FLAT8);
    EXPECT_EQ(res_desc_table[0x240].size_in_memory, 40 + 8);
    EXPECT_EQ(std::string((const char*)block + 40, 8), "\x09\x09\x09\x09\x09\x01\x02\x03");
}

TEST_F(ResFiles, FontsAreReIndexedByCodePoint)
{
    std::vector<int> glyphs = {'A', 'B', 0xB0, 0xE0};
    std::string stored = font_file(32, 255, glyphs, 5, 3);
    resw::Writer w;
    w.Add(0x250, RES_TYPE_FONT, stored);
    w.Add(0x251, RES_TYPE_FONT, font_file(32, 126, {'A'}, 4, 2)); // plain ASCII: unchanged
    ASSERT_TRUE(w.WriteFile(dir.File("base/f.res")));
    ASSERT_GE(ResOpenResFile("f.res", RES_OPEN_READ, true, false), 0);
    EXPECT_EQ(Data(0x251), font_file(32, 126, {'A'}, 4, 2));

    GfxFont* font = (GfxFont*)ResGetPtr(0x250);
    const u8* raw = (const u8*)font;
    i32 strip;
    std::memcpy(&strip, raw + 76, 4);
    // The table needs an offset for each code point from 32 to 0x2591 and one for the end: 84 + 2
    // x (0x2591 - 32 + 2). It stops at the last glyph that has columns, although code page 437
    // maps some empty ones higher.
    EXPECT_EQ(strip, 88 + 2 * (0x2591 - 32));    // table up to the largest code point
    EXPECT_EQ(raw[38] | (raw[39] << 8), 0x2591); // the last character held
    EXPECT_EQ(font_char_width(font, 'A'), 5);
    // As a code point 0xB0 is the degree sign, which this font leaves empty; the old glyph is now
    // found only at 0x2591.
    EXPECT_EQ(font_char_width(font, 0xB0), 0);
    EXPECT_EQ(font_char_width(font, 0x2591), 5); // was 0xB0
    EXPECT_EQ(font_char_width(font, 0x03B1), 5); // was 0xE0

    // The glyph moved with its pixels: compare with the stored font.
    GfxFont* old_font = (GfxFont*)stored.data();
    struct Pair
    {
        int old_code, new_code;
    } pairs[] = {{'A', 'A'}, {'B', 'B'}, {0xB0, 0x2591}, {0xE0, 0x03B1}};
    for (const Pair& p : pairs)
    {
        GfxBitmap a, b;
        ASSERT_TRUE(font_glyph(old_font, p.old_code, &a));
        ASSERT_TRUE(font_glyph(font, p.new_code, &b)) << p.new_code;
        // Compared pixel by pixel through glyph_bit, since a glyph may start at another bit of its
        // byte after the move.
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 5; x++)
                EXPECT_EQ(glyph_bit(a, x, y), glyph_bit(b, x, y)) << p.new_code << " " << x << "," << y;
    }
}

// A bitmap or font is used through its header, so an empty one is refused
// like a short one; an empty raw resource or compound item stays fine.
TEST_F(ResFiles, EmptyBitmapsAndFontsAreInconsistent)
{
    resw::Writer w;
    w.Add(0x240, RES_TYPE_FONT, "");
    w.Add(0x241, RES_TYPE_BITMAP, "");
    w.Add(0x242, RES_TYPE_RAW, "");
    ASSERT_TRUE(w.WriteFile(dir.File("base/empty.res")));
    ASSERT_GE(ResOpenResFile("empty.res", RES_OPEN_READ, true, false), 0);
    EXPECT_EQ(Data(0x240), "<none>");
    EXPECT_EQ(Data(0x241), "<none>");
    EXPECT_EQ(Data(0x242), "");
    EXPECT_TRUE(Warned("resource 0240 is inconsistent"));
    EXPECT_TRUE(Warned("resource 0241 is inconsistent"));
}
