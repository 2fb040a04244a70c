/*
 * Checks the table of 16.16 scale factors and the functions that read it. Registering modes fills
 * the table by axis, row and mode; ui_scale_mode then picks the factors that lengths and points
 * are scaled with. Whether scaling applies at all also depends on the selected canvas and the
 * force bits. This state is global, so the tests register or reset it first.
 */
#include <gtest/gtest.h>

#include "source/libraries/2d/gfx.h"
#include "source/tarvo/utils/uiScale.h"
#include "tests/source/tarvo/utils/hudTestSupport.h"

namespace
{
TEST(UiScale, RegisteredFactorsAreRoundedUpInTheirLowBits)
{
    hudtest::RegisterGameModes();
    struct Row
    {
        int row, mode;
        fix x, y, ix, iy;
    };
    // Factors that do not fit 16 fraction bits go up: 2.4 is 157286.4 / 65536, stored as 157287
    // (0x26667), and its inverse 27306.67 becomes 27307 (0x6AAB).
    const Row rows[] = {
        {0, 1, 0x10000, 0x20000, 0x10000, 0x8000}, {0, 2, 0x20000, 0x20000, 0x8000, 0x8000},
        {0, 3, 0x20000, 0x26667, 0x8000, 0x6AAB},  {1, 1, 0x8000, 0xD556, 0x20000, 0x13334},
        {1, 2, 0x10000, 0xD556, 0x10000, 0x13334}, {1, 3, 0x10000, 0x10000, 0x10000, 0x10000}};
    for (const Row& r : rows)
    {
        SCOPED_TRACE(testing::Message() << "row " << r.row << " mode " << r.mode);
        EXPECT_EQ(ui_scale_factors[UI_SCALE_X][r.row][r.mode], r.x);
        EXPECT_EQ(ui_scale_factors[UI_SCALE_Y][r.row][r.mode], r.y);
        EXPECT_EQ(ui_scale_factors[UI_SCALE_INV_X][r.row][r.mode], r.ix);
        EXPECT_EQ(ui_scale_factors[UI_SCALE_INV_Y][r.row][r.mode], r.iy);
    }
    // Slot 0 holds a plain size in pixels, not a fixed-point factor.
    EXPECT_EQ(ui_scale_factors[UI_SCALE_X][0][0], 320);
    EXPECT_EQ(ui_scale_factors[UI_SCALE_Y][1][0], 480);
}

TEST(UiScale, ZeroTargetSaturatesAndReportsOverflow)
{
    ui_scale_reset();
    fix_overflow_status = 0;
    // A width of 0 leaves the inverse X factor dividing by zero, which must give the largest fix
    // and set the status. The status is global, hence the clearing on both sides.
    const int m = ui_scale_register_mode(0, 0, 200);
    EXPECT_EQ(ui_scale_factors[UI_SCALE_INV_X][0][m], 0x7FFFFFFF);
    EXPECT_EQ(fix_overflow_status, 1);
    fix_overflow_status = 0;
}

TEST(UiScale, UnregisteredModesReadOneAndModeFiveScalesXLikeModeTwo)
{
    hudtest::RegisterGameModes();
    for (u8 mode : {4, 5, 6})
    {
        ui_scale_mode = mode;
        EXPECT_EQ(ui_factor(UI_SCALE_X), 0x10000);
        EXPECT_EQ(ui_scale_y(100), 100);
    }
    // ui_factor reads one for mode 5, yet ui_scale_x doubles, as mode 2's factor of 0x20000 does.
    ui_scale_mode = 5;
    EXPECT_EQ(ui_scale_x(100), 200);
    ui_scale_mode = 3;
    EXPECT_EQ(ui_scale_x(100), 200);
    EXPECT_EQ(ui_scale_y(100), 240);
    ui_scale_reset();
}

TEST(UiScale, WhenScalingApplies)
{
    hudtest::RegisterGameModes();
    hudtest::Canvas view(8, 8), other(8, 8);
    struct Case
    {
        u8 mode, force;
        bool on_view;
        u8 mask;
        int expected;
    };
    // The result is 0 for no scaling, 1 when a force bit matches the mask and 2 when the canvas or
    // the mode calls for it. Bit 7 wins even over a matching bit 0 in mode 3.
    const Case cases[] = {
        {0, UI_FORCE_ALL, false, 1, 0}, // mode 0 never scales
        {3, 0x80 | 1, false, 1, 0},     // bit 7: never
        {1, 0, true, 1, 2},             // the view's pixels always scale
        {1, 1, false, 1, 1},            // forced by the mask's bit
        {1, 2, false, 1, 0},            // another bit does not force
        {3, 0, false, 1, 2},            // mode 3 scales every canvas
        {4, 0, false, 1, 2},
        {2, 0, false, 4, 0},
    };
    ui_view_canvas = &view.c;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " force " << int(c.force));
        ui_scale_mode = c.mode;
        ui_scale_force = c.force;
        (c.on_view ? view : other).Select();
        EXPECT_EQ(ui_scale_applies(c.mask), c.expected);
    }
    ui_scale_reset();
}

TEST(UiScale, ConvertPointBothWays)
{
    hudtest::RegisterGameModes();
    ui_scale_mode = 3;
    i16 x = 100, y = 100;
    ui_scale_convert_point(&x, &y, false);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 240);
    // The rounding up matters here: 240 * 0x6AAB / 65536 is just over 100, while 0x6AAA would give
    // 99.996, which truncates to 99.
    ui_scale_convert_point(&x, &y, true);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 100);
    // Mode 0 must leave the point alone, since its slot holds no factor.
    ui_scale_mode = 0;
    ui_scale_convert_point(&x, &y, false);
    EXPECT_EQ(x, 100);
    ui_scale_reset();
}
} // namespace
