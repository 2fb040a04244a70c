// Bitmaps, canvases, selection and the canvas stack; table dispatch.
#include <gtest/gtest.h>

#include <vector>

#include "gfxTestSupport.h"
#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxtables.h"

using gfxtest::CanvasTest;

// Checks how bitmaps, canvases and sub-bitmaps are laid out, how the current canvas is selected,
// pushed and popped, and how start-up binds a screen buffer. The current canvas, the screen and
// the function tables are process-wide, so tests that depend on them begin with gfx_reset,
// gfx_tables_init or both. Drawing goes through the table of the selected canvas, which is why a
// canvas must be selected before a GFX_ENTRY call. The last tests pin down which slots of the
// 8-bit table do nothing.
TEST(GfxBitmap, InitSetsRowAndLogsPerType)
{
    struct Case
    {
        u8 type;
        int w, h, row, wlog, hlog;
    } cases[] = {
        {GFX_BMT_FLAT8, 1, 1, 1, 0, 0},     {GFX_BMT_FLAT8, 640, 480, 640, 9, 8},
        {GFX_BMT_FLAT8, 256, 2, 256, 8, 1}, {GFX_BMT_MONO, 13, 4, 2, 3, 2},
        {GFX_BMT_FLAT24, 5, 5, 15, 2, 2},   {GFX_BMT_FLAT32B, 4, 4, 16, 2, 2},
        {GFX_BMT_RLE8, 100, 10, 0, 6, 3},   {GFX_BMT_TRANS8, 33, 1, 33, 5, 0},
    };
    for (const Case& c : cases)
    {
        GfxBitmap b;
        // row is in bytes and depends on the type: 13 mono pixels round up to 2 bytes, 5 pixels of
        // 24 bits take 15, and run-length data has no fixed stride, so 0. wlog and hlog are base-2
        // logarithms rounded down, taken from the pixel size: 640 gives 9, 480 gives 8.
        bitmap_init(&b, nullptr, c.type, 1, c.w, c.h);
        EXPECT_EQ(b.row, c.row) << (int)c.type << " " << c.w;
        EXPECT_EQ(b.wlog, c.wlog) << (int)c.type << " " << c.w;
        EXPECT_EQ(b.hlog, c.hlog) << (int)c.type << " " << c.h;
        EXPECT_EQ(b.flags, 1);
        EXPECT_EQ(b.bit_offset, 0);
    }
}

TEST(GfxBitmap, SubBitmapsMoveBitsPerType)
{
    static u8 mem[4096];
    GfxBitmap p, s;
    bitmap_init(&p, mem, GFX_BMT_MONO, 0, 64, 8);
    p.bit_offset = 5;
    // A 64-pixel mono row is 8 bytes, so two rows skip 16. Column 13 plus the parent's offset 5 is
    // bit 18, which is 2 more bytes with 2 bits left for bit_offset.
    bitmap_init_sub(&p, &s, 13, 2, 4, 4);
    EXPECT_EQ(s.bits, mem + 2 * 8 + 1 + 1); // 13 / 8 = 1, then 5 + 5 carries
    EXPECT_EQ(s.bit_offset, 2);
    EXPECT_EQ(s.w, 4);

    for (u8 type : {GFX_BMT_FLAT32, GFX_BMT_FLAT32B})
    {
        bitmap_init(&p, mem, type, 0, 10, 10);
        bitmap_init_sub(&p, &s, 3, 2, 2, 2);
        EXPECT_EQ(s.bits, mem + 2 * 40 + 12);
    }
    bitmap_init(&p, mem, GFX_BMT_FLAT24, 0, 10, 10);
    bitmap_init_sub(&p, &s, 3, 2, 2, 2);
    EXPECT_EQ(s.bits, mem + 2 * 30 + 9);
    bitmap_init(&p, mem, GFX_BMT_RLE8, 0, 10, 10);
    // The pointer stays at the start because run-length rows vary in length, so x and y give no
    // byte position.
    bitmap_init_sub(&p, &s, 3, 2, 2, 2);
    EXPECT_EQ(s.bits, mem);
}

TEST(GfxCanvas, InitWithStride)
{
    static u8 mem[1024 * 4];
    GfxCanvas c;
    canvas_init(&c, mem, GFX_BMT_FLAT8, 1024, 640, 4);
    EXPECT_EQ(c.bm.row, 1024);
    // wlog follows the stride here: 1024 gives 10, where the width of 640 would give 9.
    EXPECT_EQ(c.bm.wlog, 10);
    EXPECT_EQ(c.bm.w, 640);
    // Clip edges are 16.16 fixed point, hence the shift by 16.
    EXPECT_EQ(c.clip_right, 640 << 16);
    EXPECT_EQ(c.clip_bottom, 4 << 16);
    EXPECT_EQ(c.colour, 15);
    EXPECT_EQ(c.fill_type, GFX_FILL_NORM);
}

TEST(GfxCanvas, StackHoldsSixteenAndRestoresInOrder)
{
    gfx_reset();
    gfx_tables_init();
    static u8 mem[17][4];
    GfxCanvas cs[17];
    for (int i = 0; i < 17; i++)
        canvas_init(&cs[i], mem[i], GFX_BMT_FLAT8, 2, 2, 2);

    // The first push stores the null current canvas.
    EXPECT_EQ(canvas_push(&cs[0]), 0);
    for (int i = 1; i < 16; i++)
        EXPECT_EQ(canvas_push(&cs[i]), 0);
    // A push saves the canvas that was current and then selects its argument. After 16 pushes the
    // stack holds null and cs[0] to cs[14], while cs[15] is only current.
    EXPECT_EQ(gfx_cur_canvas, &cs[15]);
    // The seventeenth push fails and must not change the current canvas.
    EXPECT_EQ(canvas_push(&cs[16]), -1);
    EXPECT_EQ(gfx_cur_canvas, &cs[15]);
    for (int i = 14; i >= 0; i--)
    {
        EXPECT_EQ(canvas_pop(), &cs[i]);
        EXPECT_EQ(gfx_cur_canvas, &cs[i]);
    }
    // Popping the stored null leaves cs[0] selected, so a null result looks the same here as it
    // does for an empty stack.
    EXPECT_EQ(canvas_pop(), nullptr); // the null pushed first
    EXPECT_EQ(gfx_cur_canvas, &cs[0]);
    EXPECT_EQ(canvas_pop(), nullptr); // empty
    EXPECT_EQ(gfx_cur_canvas, &cs[0]);
}

TEST(GfxCanvas, SelectRefusesTypesWithoutTables)
{
    gfx_reset();
    static u8 a[16], b[64];
    GfxCanvas flat, wide;
    canvas_init(&flat, a, GFX_BMT_FLAT8, 4, 4, 4);
    canvas_init(&wide, b, GFX_BMT_FLAT32, 4, 4, 4);
    ASSERT_TRUE(canvas_select(&flat));
    // A refused selection returns false and keeps the previous canvas current.
    EXPECT_FALSE(canvas_select(&wide));
    EXPECT_EQ(gfx_cur_canvas, &flat);
    GfxCanvas device;
    canvas_init(&device, a, GFX_BMT_DEVICE, 4, 4, 4);
    EXPECT_FALSE(canvas_select(&device)); // before start-up
}

TEST(GfxCanvas, AllocBitsRefusesTypesWithoutPixels)
{
    GfxCanvas c;
    EXPECT_EQ(canvas_alloc_bits(&c, GFX_BMT_RLE8, 4, 4), nullptr);
}

TEST(GfxInit, DeviceCanvasDrawsLikeFlat8)
{
    gfx_reset();
    std::vector<u8> screen(640 * 480, 0);
    gfx_init(screen.data());
    ASSERT_NE(gfx_screen, nullptr);
    EXPECT_EQ(gfx_cur_canvas, gfx_screen_canvas);
    // The screen canvas has the device type but shares the 8-bit table.
    EXPECT_EQ(gfx_cur_table, gfx_flat8_canvas_table);
    EXPECT_EQ(gfx_screen_canvas->bm.type, GFX_BMT_DEVICE);
    EXPECT_EQ(gfx_aspect, FIX_ONE);
    gfx_screen_canvas->colour = 9;
    // The rectangle runs past the 640 x 480 screen, so only columns 638-639 of rows 478-479 may be
    // painted.
    GFX_ENTRY(CANVAS_OP_FILL_RECT_CLIPPED, GfxRectFn)(638, 478, 700, 500);
    EXPECT_EQ(screen[479 * 640 + 639], 9);
    EXPECT_EQ(screen[478 * 640 + 638], 9);
    EXPECT_EQ(screen[477 * 640 + 639], 0);

    // A sub-bitmap of the device goes through the own-type table.
    GfxBitmap sub;
    bitmap_init_sub(&gfx_screen->bm, &sub, 3, 2, 10, 10);
    EXPECT_EQ(sub.bits, screen.data() + 2 * 640 + 3);

    gfx_reset();
    gfx_init(nullptr); // no screen memory: no screen record
    EXPECT_EQ(gfx_screen, nullptr);
    gfx_reset();
}

TEST_F(CanvasTest, EmptyEntriesDoNothing)
{
    std::vector<u8> before = pixels;
    for (int e : {13, 14, 19, 40, 109, 128, 166, 322, 323})
        gfx_fn<GfxDeviceFn>(gfx_cur_table[e])();
    EXPECT_EQ(pixels, before);
}

TEST(GfxTables, EightBitTableHoldsTheEmptyFunctionExactlyWhereListed)
{
    gfx_tables_init();
    const std::pair<int, int> empty_ranges[] = {
        {13, 14},   {19, 24},   {40, 41},   {43, 43},   {45, 45},   {47, 47},   {49, 49},   {51, 51},
        {53, 57},   {66, 69},   {72, 73},   {76, 81},   {84, 85},   {90, 95},   {98, 99},   {102, 107},
        {109, 111}, {113, 119}, {122, 123}, {126, 129}, {132, 133}, {136, 141}, {154, 157}, {160, 161},
        {164, 169}, {174, 175}, {180, 185}, {188, 189}, {194, 197}, {200, 209}, {212, 221}, {224, 233},
        {236, 257}, {259, 281}, {283, 305}, {307, 313}, {322, 323}};
    std::vector<bool> empty(GFX_CANVAS_TABLE_SIZE, false);
    int count = 0;
    for (auto& r : empty_ranges)
        for (int k = r.first; k <= r.second; k++, count++)
            empty[k] = true;
    // Both ends of a range count, and an index listed twice is counted twice, so the total catches
    // slips in the list itself.
    ASSERT_EQ(count, 205);
    // The comparison works both ways: giving a listed slot a real drawer fails the test just as
    // emptying an unlisted one does.
    for (int k = 0; k < GFX_CANVAS_TABLE_SIZE; k++)
        EXPECT_EQ(gfx_flat8_canvas_table[k] == (GfxFunc)&gfx_empty, (bool)empty[k]) << k;
}

TEST_F(CanvasTest, MapColourKeepsLow16Bits)
{
    // Bit 16 is dropped, but the value is not cut down to the 8 bits of a pixel.
    EXPECT_EQ(GFX_ENTRY(CANVAS_OP_MAP_COLOUR, GfxValueFn)(0x12345), 0x2345);
}
