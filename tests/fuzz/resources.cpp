// Classic resource files, with a patch file opened over the base file:
// every kind of item (raw, text, bitmap, font, compound, compressed, holes,
// loaded at open), loaded, then every bitmap and font drawn onto a canvas,
// clipped and unclipped, at their own size and scaled. A damaged file or item is refused with a warning;
// nothing reads or writes outside its buffers.
#include <cstring>
#include <vector>

#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxcolour.h"
#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "source/libraries/tw/datapath.h"
#include "source/libraries/tw/twalloc.h"
#include "tests/fuzz/support/fuzzSupport.h"
#include "tests/fuzz/support/fuzzTarget.h"
#include "tools/reswriter/resWriter.h"

namespace
{
// Built once, as a static in Run, so the set-up of the global tables happens before the first draw
// and holds for every later input. The canvas is given the address of the pixels, so the vector
// must not be resized afterwards.
struct Canvas
{
    Canvas()
    {
        gfx_tables_init();
        if (!gfx_device_table)
            gfx_device_table = gfx_default_device.slots;
        // The game builds the palette's inverse table at start-up, before
        // anything is drawn; true-colour bitmaps are mapped through it.
        if (!gfx_inverse_table)
            gfx_build_inverse_table();
        pixels.assign(64 * 48, 0);
        canvas_init(&canvas, pixels.data(), GFX_BMT_FLAT8, 64, 64, 48);
    }
    std::vector<u8> pixels;
    GfxCanvas canvas;
};

void DrawBitmap(Canvas& c, const u8* item, i32 size)
{
    // Tested before the header is copied out: the first item of the patch seed's compound 0x106 is
    // an empty string, for instance.
    if (size < RES_BITMAP_MEM_HEADER)
        return; // an empty item
    // Copied rather than cast, because an item inside a compound block may start at any byte.
    ResBitmapItem header;
    std::memcpy(&header, item, sizeof(header));
    GfxBitmap bm = header.bm;
    const int type = bm.type;
    // The type comes from the file and is used as an index into the canvas operations below, so
    // larger values must stop here.
    if (type > GFX_BMT_FLAT32B)
        return;
    // Entries for one type lie two apart, hence 2 * type. The first position crosses the left
    // edge; the second crosses the right or bottom edge once a bitmap is wider than 24 or taller
    // than 18.
    GFX_ENTRY(CANVAS_OP_BITMAP_CLIPPED + 2 * type, GfxBitmapFn)(&bm, -3, 5);
    GFX_ENTRY(CANVAS_OP_BITMAP_CLIPPED + 2 * type, GfxBitmapFn)(&bm, 40, 30);
    // The unclipped entry gets only bitmaps that fit the 64 by 48 canvas whole.
    if (bm.w <= 64 && bm.h <= 48)
        GFX_ENTRY(CANVAS_OP_BITMAP + 2 * type, GfxBitmapFn)(&bm, 0, 0);
    // Scaled (the types that have scalers), enlarged and shrunk, clipped at
    // the canvas edges and, where the box fits, unclipped.
    if (type != GFX_BMT_MONO && type != GFX_BMT_FLAT8 && type != GFX_BMT_RLE8 && type != GFX_BMT_TRANS8)
        return;
    static u8 table[256];
    for (int i = 0; i < 256; i++)
        table[i] = (u8)(255 - i);
    const bool clut = type != GFX_BMT_MONO;
    struct Box
    {
        i32 x, y, w, h;
    };
    // The first box runs from -5 to 65 across, past both sides and the top; the second ends at 70,
    // 60, past the right and bottom. The last two lie inside, one a single pixel and one the exact
    // canvas.
    for (const Box& b : {Box{-5, -3, 70, 30}, Box{50, 40, 20, 20}, Box{3, 2, 1, 1}, Box{0, 0, 64, 48}})
    {
        const bool inside = b.x >= 0 && b.y >= 0 && b.x + b.w <= 64 && b.y + b.h <= 48;
        // A box inside the canvas is drawn twice, unclipped (0) then clipped (1); one that crosses
        // an edge starts at 1 and gets only the clipped scaler.
        for (int clipped = inside ? 0 : 1; clipped < 2; clipped++)
        {
            const int entry = 2 * type + clipped;
            GFX_ENTRY(CANVAS_OP_SCALE_BITMAP + entry, GfxScaleFn)(&bm, b.x, b.y, b.w, b.h);
            if (clut)
            {
                GfxScaleClutFn scale = GFX_ENTRY(CANVAS_OP_CLUT_SCALE_BITMAP + entry, GfxScaleClutFn);
                scale(&bm, b.x, b.y, b.w, b.h, table);
            }
        }
    }
}

void DrawFont(Canvas& c, GfxFont* font)
{
    // Mixes ASCII with a two-byte and a three-byte UTF-8 character and a line break, so measuring
    // and drawing meet each of them.
    const char* text = "Ab \xC3\xA9 W\n12\xE2\x82\xAC!";
    i32 w = 0, h = 0;
    font_string_size(font, text, &w, &h);
    // A writable local array, so wrapping starts from fresh text for every font.
    char wrap[] = "some words to wrap in a narrow box";
    font_wrap_string(font, wrap, 20);
    GFX_ENTRY(CANVAS_OP_STRING_CLIPPED, GfxStringFn)(font, text, -2, 3);
    GFX_ENTRY(CANVAS_OP_STRING_CLIPPED, GfxStringFn)(font, text, 50, 40);
    // From -4 and 90 wide, the text overruns both sides; the next call squeezes it into 7 by 3.
    GFX_ENTRY(CANVAS_OP_SCALE_STRING_CLIPPED, GfxScaleStringFn)(font, text, -4, 2, 90, 30);
    GFX_ENTRY(CANVAS_OP_SCALE_STRING_CLIPPED, GfxScaleStringFn)(font, text, 10, 10, 7, 3);
    GfxBitmap glyph;
    font_glyph(font, 'A', &glyph);
}

// Loads and draws whatever loaded.
void Touch(Canvas& c)
{
    canvas_select(&c.canvas);
    for (int id = RES_FIRST_ID; id < RES_MAX_IDS; id++)
    {
        const ResDesc& d = res_desc_table[id];
        if (!d.data)
            continue;
        const u8* block = (const u8*)d.data;
        if (d.flags & RES_FLAG_COMPOUND)
        {
            u16 n;
            std::memcpy(&n, block, 2);
            for (u16 i = 0; i < n; i++)
            {
                // Fetched for every item of a compound, whatever its type, though only bitmaps are
                // drawn.
                const u8* item = (const u8*)ResGetRefPtr(RES_REF(id, i));
                // An item's size is the distance from its offset to the next one, so n items need
                // n + 1 offsets and two equal offsets mean an empty item.
                i32 offsets[2];
                std::memcpy(offsets, block + 4 + 4 * i, sizeof(offsets));
                if (d.type == RES_TYPE_BITMAP)
                    DrawBitmap(c, item, offsets[1] - offsets[0]);
            }
        }
        else if (d.type == RES_TYPE_BITMAP)
            DrawBitmap(c, block, d.size_in_memory);
        else if (d.type == RES_TYPE_FONT)
            DrawFont(c, (GfxFont*)block);
    }
}

// The first four bytes give the base file's length; the base file follows,
// then the patch file.
void Run(const u8* data, size_t size)
{
    if (size < 4)
        return;
    // Little-endian length, cut to what the input holds: 10 bytes that claim a base of 100 give a
    // base of 6 and an empty patch. The cast keeps a top byte of 128 or more from shifting into
    // the sign of an int.
    const size_t baseSize =
        std::min<size_t>(size - 4, data[0] | data[1] << 8 | data[2] << 16 | (u32)data[3] << 24);
    const zultest::TempDir& dir = zulfuzz::Scratch();
    dir.Write("base/base.res", std::string((const char*)data + 4, baseSize));
    dir.Write("base/patch.res", std::string((const char*)data + 4 + baseSize, size - 4 - baseSize));
    zulfuzz::ScopedQuietApp quiet;
    static Canvas canvas;
    // Clears every search path up to the entry with no name, so that only the scratch folder added
    // next is searched for the two files.
    for (Datapath* p = datapath_table; p->name; p++)
        datapath_clear(p);
    datapath_add_one(datapath_find("res"), 1, dir.File("base").c_str());
    // Two passes over the same files, with the RLE unpacking switch off and then on. The switch is
    // set before the files are opened, and the second pass also loads each file's resources
    // explicitly; a negative slot is a file that was refused.
    for (u8 unpack : {0, 1})
    {
        ResInit();
        res_unpack_rle_bitmaps = unpack;
        const int base = ResOpenResFile("base.res", RES_OPEN_READ, unpack == 0, false);
        const int patch = ResOpenResFile("patch.res", RES_OPEN_READ, true, false);
        if (unpack)
            for (int slot : {base, patch})
                if (slot >= 0)
                    ResLoadFileResources(slot);
        // Caught here so that a fatal error while drawing still reaches the clean-up below, and
        // the next pass starts fresh.
        try
        {
            Touch(canvas);
        }
        catch (const zultest::FatalError&)
        {
            // A resource that cannot be used is a fatal error naming it.
        }
        ResCloseAllResFiles();
        // Blocks still in the table after the close are freed by hand, before ResInit, since their
        // pointers are needed to find them.
        for (ResDesc& d : res_desc_table)
            if (d.data)
                TW_FREE(d.data);
        ResInit();
    }
    // The switch and the search paths are global, so both are put back for the next input.
    res_unpack_rle_bitmaps = 0;
    for (Datapath* p = datapath_table; p->name; p++)
        datapath_clear(p);
}

// Writes the low bytes of v in place, lowest first: 300 in two bytes becomes 2C 01. The string
// must already reach at + bytes; it is not grown.
void Put(std::string& s, size_t at, u32 v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        s[at + i] = char((v >> (8 * i)) & 0xFF);
}

// A bitmap item as stored: 28-byte header, pixels, palette.
std::string Bitmap(u8 type, int w, int h, int row, const std::string& pixels, const std::string& palette,
                   i32 offsetInResource)
{
    std::string s(28, '\0');
    s[4] = (char)type;
    Put(s, 6, 1, 2);
    Put(s, 8, (u32)w, 2);
    Put(s, 10, (u32)h, 2);
    Put(s, 12, (u32)row, 2);
    // The palette offset counts from the start of the resource, not of the item. For 0x102 it is 0
    // + 28 + 6 = 34; without a palette the field stays zero.
    if (!palette.empty())
        Put(s, 24, (u32)(offsetInResource + 28 + (i32)pixels.size()), 4);
    return s + pixels + palette;
}

// A one-bit (or colour) font from ' ' to 'z', every glyph three columns.
std::string Font(bool colour, int height)
{
    const int first = 32, last = 122;
    std::vector<int> offs;
    // One offset more than there are glyphs, so the last glyph has an end too: 91 glyphs give 92
    // offsets, the last being 273.
    for (int c = first; c <= last + 1; c++)
        offs.push_back((c - first) * 3);
    const int x = offs.back();
    // Colour takes a byte per column, 273 a row; one-bit rows round up to 35 bytes. The strip
    // follows the 84-byte header and the two-byte offsets, at 84 + 184 = 268.
    const int row = colour ? x : (x + 7) / 8;
    const int strip = 84 + 2 * (int)offs.size();
    std::string f((size_t)strip + (size_t)row * height, '\0');
    Put(f, 0, colour ? 0xCCCC : 0, 2);
    Put(f, 36, (u32)first, 2);
    Put(f, 38, (u32)last, 2);
    Put(f, 76, (u32)strip, 4);
    Put(f, 80, (u32)row, 2);
    Put(f, 82, (u32)height, 2);
    for (size_t k = 0; k < offs.size(); k++)
        Put(f, 84 + 2 * k, (u32)offs[k], 2);
    // Every second column is set. Colour values run from 1 to 7, never 0. One-bit columns start at
    // the high bit, so column 10 is 0x20 in byte 1, and are merged with OR because eight share a
    // byte.
    for (int px = 0; px < x; px += 2)
        for (int y = 0; y < height; y++)
        {
            if (colour)
                f[(size_t)strip + y * row + px] = char(px % 7 + 1);
            else
                f[(size_t)strip + y * row + px / 8] |= char(0x80 >> (px % 8));
        }
    return f;
}

// The reverse of the split in Run: the base's length in four bytes, then both files.
std::string WithLength(const std::string& base, const std::string& patch)
{
    std::string s(4, '\0');
    Put(s, 0, (u32)base.size(), 4);
    return s + base + patch;
}

void Seeds(zulfuzz::Seeds& out)
{
    const std::string pixels = "\x01\x02\x03\x04\x05\x06";
    // The length is given because the data holds zero bytes, the first of them at the very start,
    // where a plain C string would end.
    const std::string rle("\x00\x02\x06\x02\x0b\x0c\x80\x00\x00", 9);
    resw::Writer base;
    base.Add(0x100, RES_TYPE_RAW, "raw bytes");
    base.AddHole("hole!");
    base.Add(0x101, RES_TYPE_TEXT, "Text in code page 437: \x81\x9B", RES_FLAG_LOAD_ON_OPEN);
    base.Add(0x102, RES_TYPE_BITMAP, Bitmap(GFX_BMT_FLAT8, 3, 2, 3, pixels, "\x10\x20\x30", 0));
    base.Add(0x103, RES_TYPE_BITMAP, Bitmap(GFX_BMT_RLE8, 4, 1, 4, rle, "", 0));
    base.Add(0x104, RES_TYPE_FONT, Font(false, 5));
    base.Add(0x105, RES_TYPE_FONT, Font(true, 4), RES_FLAG_LZW);
    const std::string first = Bitmap(GFX_BMT_FLAT8, 1, 1, 1, "\x07", "", 0);
    // The second item needs its place in the resource for its palette: a two-byte count, three
    // four-byte offsets and the 29-byte first item put it at 43.
    base.AddCompound(0x106, RES_TYPE_BITMAP,
                     {first, Bitmap(GFX_BMT_FLAT8, 3, 2, 3, pixels, "pal", 2 + 4 * 3 + (i32)first.size())});
    base.AddCompound(0x107, RES_TYPE_TEXT, {"first", "", "third item"}, RES_FLAG_LZW);
    base.Add(0x108, RES_TYPE_RAW, std::string(600, 'z'), RES_FLAG_LZW);
    // Reuses 0x100 and 0x106 from the base, so the patch has something to replace, and adds ids of
    // its own, among them a bitmap of zero width.
    resw::Writer patch;
    patch.Add(0x100, RES_TYPE_RAW, "patched raw");
    patch.AddCompound(0x106, RES_TYPE_BITMAP, {"", Bitmap(GFX_BMT_MONO, 8, 2, 1, "\xAA\x55", "", 0)});
    patch.Add(0x10A, RES_TYPE_BITMAP, Bitmap(GFX_BMT_MONO, 0, 2, 0, "", "", 0));
    patch.Add(0x10B, RES_TYPE_BITMAP, Bitmap(GFX_BMT_TRANS8, 3, 2, 3, pixels, "", 0));
    patch.Add(0x109, RES_TYPE_BITMAP, Bitmap(GFX_BMT_RLE8, 4, 1, 4, rle, "", 0), RES_FLAG_LZW);
    out.push_back(WithLength(base.Bytes(), patch.Bytes()));
    out.push_back(WithLength(base.Bytes(), ""));
    // The roles swapped: the larger file is opened over the smaller one.
    out.push_back(WithLength(patch.Bytes(), base.Bytes()));
}
} // namespace

ZUL_FUZZ_TARGET(resources, Run, Seeds)
