// Bitmap draws of every source type, clipping, lookup, mirrored, masked and
// copy-back draws, and the run-length code stream.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gfxTestSupport.h"
#include "source/libraries/2d/gfxblit.h"

using gfxtest::CanvasTest;

namespace
{
struct Bm
{
    std::vector<u8> bits;
    GfxBitmap bm;
    Bm(u8 type, int w, int h, std::vector<u8> data, u16 flags = 0) : bits(std::move(data))
    {
        bitmap_init(&bm, bits.data(), type, flags, w, h);
    }
};

int draw(int entry, GfxBitmap* bm, int x, int y)
{
    return GFX_ENTRY(entry, GfxBitmapFn)(bm, x, y);
}

std::vector<u8> rle_unpack(std::vector<u8> stream, int w, int h, int row = 0, u16 flags = 0)
{
    stream.resize(stream.size() + 8, 0x80); // keep reads of a truncated stream in bounds
    GfxBitmap src;
    bitmap_init(&src, stream.data(), GFX_BMT_RLE8, flags, w, h);
    src.row = (u16)(row ? row : w);
    GfxBitmap out;
    EXPECT_EQ(bitmap_unpack_rle(&src, &out), 0);
    return std::vector<u8>(out.bits, out.bits + src.row * h);
}
} // namespace

TEST(GfxRle, CodeStreamVectors)
{
    gfx_tables_init();
    struct Case
    {
        std::vector<u8> stream;
        int w, h;
        std::vector<u8> pixels;
    } cases[] = {
        {{0x00, 0x03, 0x07, 0x02, 0x01, 0x02, 0x80, 0x00, 0x00}, 5, 1, {7, 7, 7, 1, 2}},
        {{0x85, 0x01, 0x09, 0x80, 0x00, 0x00}, 6, 1, {0, 0, 0, 0, 0, 9}},
        {{0x80, 0x05, 0x00, 0x01, 0x09, 0x80, 0x00, 0x00}, 6, 1, {0, 0, 0, 0, 0, 9}},
        {{0x80, 0x03, 0x80, 4, 5, 6, 0x80, 0x02, 0xC0, 0x09, 0x80, 0x00, 0x00}, 5, 1, {4, 5, 6, 9, 9}},
        // A run crossing the end of a row continues on the next; the rest is cleared.
        {{0x00, 0x05, 0x03, 0x80, 0x00, 0x00}, 3, 3, {3, 3, 3, 3, 3, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rle_unpack(c.stream, c.w, c.h), c.pixels);
    // Rows shorter than the row bytes are padded with 0.
    EXPECT_EQ(rle_unpack({0x00, 0x04, 0x05, 0x80, 0x00, 0x00}, 2, 2, 3), std::vector<u8>({5, 5, 0, 5, 5, 0}));
}

TEST(GfxRle, ExpansionIsBoundedByItsDestination)
{
    const u8 stream[] = {0x00, 0xFF, 0x01, 0x00, 0xFF, 0x02, 0x80, 0x00, 0x00};
    u8 out[300];
    std::memset(out, 0xEE, sizeof(out));
    u8* end = rle_expand(stream, stream + sizeof(stream), out, out + 100);
    EXPECT_EQ(end, out + 100);
    EXPECT_EQ(out[99], 1);
    EXPECT_EQ(out[100], 0xEE);
    // A truncated stream stops at its end.
    end = rle_expand(stream, stream + 2, out, out + 300);
    EXPECT_EQ(end, out);

    // A bitmap larger than the unpack buffer is refused.
    GfxBitmap big, dst;
    bitmap_init(&big, (u8*)stream, GFX_BMT_RLE8, 0, 4000, 4000);
    big.row = 4000;
    EXPECT_EQ(bitmap_unpack_rle(&big, &dst), 3);
    GfxBitmap flat;
    bitmap_init(&flat, (u8*)stream, GFX_BMT_FLAT8, 0, 4, 4);
    EXPECT_EQ(bitmap_unpack_rle(&flat, &dst), 2);
}

TEST_F(CanvasTest, BitmapTypesDraw)
{
    canvas.colour = 5;
    canvas.bg_colour = 1;
    // One-bit, bit offset 3: the first pixel is bit 0x10 of the first byte.
    Bm mono(GFX_BMT_MONO, 4, 2, {0x10 | 0x04, 0x08});
    mono.bm.bit_offset = 3;
    draw(CANVAS_OP_BITMAP + 2, &mono.bm, 0, 0);
    Bm mono_t(GFX_BMT_MONO, 3, 1, {0xA0}, GFX_BMF_TRANSPARENT);
    draw(CANVAS_OP_BITMAP + 2, &mono_t.bm, 5, 0);
    Bm flat(GFX_BMT_FLAT8, 3, 2, {7, 0, 8, 9, 9, 9}, GFX_BMF_TRANSPARENT);
    pixels[1 * 12 + 9] = 3;
    draw(CANVAS_OP_BITMAP + 4, &flat.bm, 8, 0);
    // 24-bit through the nearest palette index; transparent skips black.
    Bm rgb(GFX_BMT_FLAT24, 2, 1, {0, 0, 0, 40, 215, 24}, GFX_BMF_TRANSPARENT);
    draw(CANVAS_OP_BITMAP + 6, &rgb.bm, 0, 3);
    // Run-length: unpacked and drawn.
    Bm rle(GFX_BMT_RLE8, 4, 1, {0x00, 0x02, 0x06, 0x02, 0x0b, 0x0c, 0x80, 0x00, 0x00});
    rle.bm.row = 4; // the unpacked row
    draw(CANVAS_OP_BITMAP + 8, &rle.bm, 4, 4);
    EXPECT_EQ(Dump(), "5151.5.57.8.\n"
                      "1511....999.\n"
                      "............\n"
                      ".#..........\n"
                      "....66bc....\n"
                      "............\n"
                      "............\n"
                      "............\n");
}

TEST_F(CanvasTest, GenericClipAtEveryEdge)
{
    Bm flat(GFX_BMT_FLAT8, 3, 2, {1, 2, 3, 4, 5, 6});
    Clip(2, 1, 10, 7);
    struct Case
    {
        int x, y, code, drawn;
    } cases[] = {
        {-1, 3, 1, 0}, // right edge touches the clip's left edge
        {-2, 3, 16, 0}, {0, 3, 1, 2},   {9, 3, 4, 2},   {4, 0, 2, 3},  {4, 6, 8, 3},
        {4, 3, 0, 6},   {10, 3, 16, 0}, {4, -2, 16, 0}, {4, -1, 2, 0}, // touching the top edge: cut to
                                                                       // nothing
    };
    for (const Case& c : cases)
    {
        Make(12, 8);
        Clip(2, 1, 10, 7);
        EXPECT_EQ(draw(CANVAS_OP_BITMAP_CLIPPED + 4, &flat.bm, c.x, c.y), c.code) << c.x << "," << c.y;
        EXPECT_EQ(Count(), c.drawn) << c.x << "," << c.y;
    }
    Make(12, 8);
    Clip(2, 1, 10, 7);
    draw(CANVAS_OP_BITMAP_CLIPPED + 4, &flat.bm, 1, 0);
    EXPECT_EQ(At(2, 1), 5); // the kept part starts at source (1, 1)
    // The one-bit clip moves the bit offset.
    Bm mono(GFX_BMT_MONO, 10, 1, {0x01, 0x80});
    canvas.colour = 2;
    EXPECT_EQ(draw(CANVAS_OP_BITMAP_CLIPPED + 2, &mono.bm, -5, 3), 1);
    EXPECT_EQ(At(2, 3), 2); // bit 7 of the first byte
    EXPECT_EQ(At(3, 3), 2); // bit 8
    // Run-length clipped draws decode in place.
    Bm rle(GFX_BMT_RLE8, 4, 2, {0x00, 0x04, 0x06, 0x04, 1, 2, 3, 4, 0x80, 0x00, 0x00});
    rle.bm.row = 4;
    Make(12, 8);
    Clip(2, 1, 10, 7);
    EXPECT_EQ(draw(CANVAS_OP_BITMAP_CLIPPED + 8, &rle.bm, 0, 0), 1 | 2);
    EXPECT_EQ(Dump().substr(13, 13), "..34........\n");
    EXPECT_EQ(Count(), 2);
}

TEST_F(CanvasTest, LookupMirroredMaskedAndCopyBack)
{
    static u8 table[256];
    for (int i = 0; i < 256; i++)
        table[i] = (u8)(i + 10);
    Bm flat(GFX_BMT_FLAT8, 3, 1, {1, 0, 3}, GFX_BMF_TRANSPARENT);
    GFX_ENTRY(CANVAS_OP_CLUT_BITMAP + 4, GfxBitmapClutFn)(&flat.bm, 0, 0, table);
    draw(CANVAS_OP_HFLIP_BITMAP + 4, &flat.bm, 4, 0);
    Clip(0, 0, 10, 8);
    EXPECT_EQ(draw(CANVAS_OP_HFLIP_BITMAP + 5, &flat.bm, 9, 1), 4);
    EXPECT_EQ(GFX_ENTRY(CANVAS_OP_HFLIP_CLUT_BITMAP + 4, GfxBitmapClutFn)(&flat.bm, 0, 2, table), 0);
    // Masked: only the row's first span right of x.
    GfxSpan s1 = {1, 2, nullptr};
    GfxSpan s0 = {0, 1, &s1};
    static GfxSpan* rows[8];
    rows[3] = &s0;
    Bm wide(GFX_BMT_FLAT8, 4, 2, {5, 6, 7, 8, 5, 6, 7, 8});
    GFX_ENTRY(CANVAS_OP_MASK_BITMAP + 5, GfxBitmapMaskFn)(&wide.bm, 1, 3, rows);
    EXPECT_EQ(Dump(), "b.d.3.1.....\n"
                      ".........3..\n"
                      "dab.........\n" // mirrored draws have no transparency
                      ".5..........\n"
                      "............\n"
                      "............\n"
                      "............\n"
                      "............\n");
    std::vector<u8> back(3);
    GfxBitmap got;
    bitmap_init(&got, back.data(), GFX_BMT_FLAT8, 0, 3, 1);
    draw(CANVAS_OP_GET_BITMAP + 4, &got, 0, 0);
    EXPECT_EQ(back, std::vector<u8>({11, 0, 13}));
}

TEST_F(CanvasTest, FillTypesOnBitmaps)
{
    Bm flat(GFX_BMT_FLAT8, 2, 1, {4, 5});
    SetFill(GFX_FILL_XOR, 0);
    draw(CANVAS_OP_BITMAP + 4, &flat.bm, 0, 0);
    SetFill(GFX_FILL_SOLID, 3);
    draw(CANVAS_OP_BITMAP + 4, &flat.bm, 0, 0);
    EXPECT_EQ(Count(), 0);
    static u8 table[256];
    for (int i = 0; i < 256; i++)
        table[i] = (u8)(i * 2);
    SetFill(GFX_FILL_CLUT, (intptr_t)table);
    draw(CANVAS_OP_BITMAP + 4, &flat.bm, 0, 0);
    EXPECT_EQ(At(1, 0), 10);
    // Run-length under a fill type other than plain: runs as lines.
    SetFill(GFX_FILL_XOR, 0);
    Bm rle(GFX_BMT_RLE8, 3, 1, {0x00, 0x03, 0x01, 0x80, 0x00, 0x00});
    draw(CANVAS_OP_BITMAP + 8, &rle.bm, 0, 0);
    EXPECT_EQ(At(0, 0), 8 ^ 1);
    EXPECT_EQ(At(2, 0), 1);
    // In place, a skip leaves the canvas untouched and literals stay inside
    // the clip rectangle.
    Make(12, 8);
    SetFill(GFX_FILL_XOR, 0);
    pixels[1] = 0x40;
    Clip(0, 0, 7, 8);
    Bm skip(GFX_BMT_RLE8, 8, 1, {0x85, 0x03, 1, 2, 3, 0x80, 0x00, 0x00});
    draw(CANVAS_OP_BITMAP + 8, &skip.bm, 0, 0);
    EXPECT_EQ(Dump().substr(0, 13), ".#...12.....\n");
}

TEST_F(CanvasTest, ScaledOneBitBitmap)
{
    canvas.colour = 4;
    Bm mono(GFX_BMT_MONO, 2, 2, {0x80, 0x40}, GFX_BMF_TRANSPARENT);
    GFX_ENTRY(CANVAS_OP_SCALE_BITMAP + 2, GfxScaleFn)(&mono.bm, 0, 0, 4, 4);
    EXPECT_EQ(Dump().substr(0, 4 * 13), "44..........\n"
                                        "44..........\n"
                                        "..44........\n"
                                        "..44........\n");
    Clip(1, 1, 12, 8);
    EXPECT_EQ(GFX_ENTRY(CANVAS_OP_SCALE_BITMAP + 3, GfxScaleFn)(&mono.bm, 0, 4, 4, 4), 1);
    EXPECT_EQ(At(0, 4), 0);
    EXPECT_EQ(At(1, 4), 4);
    EXPECT_EQ(At(3, 6), 4);
}

// A source without pixels (from a damaged resource) draws nothing and reads
// nothing, whichever scaler draws it; the bits are an allocation of no bytes.
TEST_F(CanvasTest, ScalingAnEmptySourceDrawsNothing)
{
    canvas.colour = 4;
    canvas.bg_colour = 5;
    static u8 table[256];
    for (int i = 0; i < 256; i++)
        table[i] = (u8)(i + 1);
    struct Case
    {
        u8 type;
        int w, h;
    };
    const Case cases[] = {{GFX_BMT_MONO, 0, 2},  {GFX_BMT_MONO, 9, 0},  {GFX_BMT_MONO, -3, 2},
                          {GFX_BMT_FLAT8, 0, 2}, {GFX_BMT_FLAT8, 3, 0}, {GFX_BMT_FLAT8, 3, -2}};
    for (const Case& c : cases)
    {
        for (bool clipped : {false, true})
        {
            SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.w) + "x" + std::to_string(c.h) +
                         (clipped ? " clipped" : ""));
            std::unique_ptr<u8[]> none(new u8[0]);
            GfxBitmap bm;
            bitmap_init(&bm, none.get(), c.type, 0, 1, 1);
            bm.w = (i16)c.w;
            bm.h = (i16)c.h;
            const int entry = 2 * c.type + (clipped ? 1 : 0);
            GFX_ENTRY(CANVAS_OP_SCALE_BITMAP + entry, GfxScaleFn)(&bm, 1, 1, 8, 4);
            if (c.type == GFX_BMT_FLAT8)
                GFX_ENTRY(CANVAS_OP_CLUT_SCALE_BITMAP + entry, GfxScaleClutFn)(&bm, 1, 1, 8, 4, table);
            EXPECT_EQ(Count(), 0);
        }
    }
}
