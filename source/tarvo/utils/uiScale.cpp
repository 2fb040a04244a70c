/*
 * Converts positions and lengths between classic interface units and the pixels of the current
 * mode, by a table lookup and a 16.16 multiply. A static object resets the tables at start-up,
 * each ui_scale_register_mode call then fills one column from its row's base size, and
 * ui_scale_mode picks the column that the scaling functions read, in row 0. Those functions do not
 * consult ui_scale_applies; callers ask it first.
 */
#include "source/tarvo/utils/uiScale.h"

#include <cstring>

#include "source/libraries/2d/gfx.h"

u8 ui_scale_mode = 0;
u8 ui_scale_force = 0;
fix ui_scale_factors[4][UI_SCALE_ROWS][UI_SCALE_MODES];
u8 ui_scale_mode_count[UI_SCALE_ROWS];
GfxCanvas* ui_view_canvas = nullptr;

namespace
{
const i32 kBase[UI_SCALE_ROWS][2] = {{320, 200}, {640, 480}};

// a / b in 16.16 computed in 64 bits, saturating like the fixed-point divide.
fix Quotient(i64 a, i64 b)
{
    if (b == 0)
    {
        fix_overflow_status = 1;
        return a < 0 ? (fix)0x80000001 : (fix)0x7FFFFFFF;
    }
    // Both operands are whole numbers, so the shift alone makes the result 16.16: 640 over 320
    // gives 0x20000, which is 2.0.
    const i64 q = (a << 16) / b;
    if (q > 0x7FFFFFFF || q < -0x7FFFFFFF)
    {
        fix_overflow_status = 1;
        return a < 0 ? (fix)0x80000001 : (fix)0x7FFFFFFF;
    }
    return (fix)q;
}

// Factors not exact in 16.16 are raised by one unit so that scaling a
// whole classic length never falls a pixel short.
fix RoundUp(fix v)
{
    // 1024 over 320 truncates to 0x33333, and scaling 320 by that gives 1023; 0x33334 gives 1024.
    return ((v & 0xF) && v != 0x7FFFFFFF) ? v + 1 : v;
}
} // namespace

void ui_scale_reset()
{
    for (int t = 0; t < 4; ++t)
        for (int r = 0; r < UI_SCALE_ROWS; ++r)
            for (int m = 0; m < UI_SCALE_MODES; ++m)
                ui_scale_factors[t][r][m] = 0x10000;
    for (int r = 0; r < UI_SCALE_ROWS; ++r)
    {
        // Plain pixel counts, not 16.16; they must follow the fill with 1.0, which would overwrite
        // them.
        ui_scale_factors[UI_SCALE_X][r][0] = kBase[r][0];
        ui_scale_factors[UI_SCALE_Y][r][0] = kBase[r][1];
        ui_scale_mode_count[r] = 0;
    }
    ui_scale_mode = 0;
    ui_scale_force = 0;
    ui_view_canvas = nullptr;
}

namespace
{
struct ScaleInit
{
    ScaleInit() { ui_scale_reset(); }
} s_scale_init;
} // namespace

i32 ui_scale_register_mode(i32 row, i32 width, i32 height)
{
    if (row < 0 || row >= UI_SCALE_ROWS || ui_scale_mode_count[row] + 1 >= UI_SCALE_MODES)
        return -1;
    // Numbers start at 1 because entry 0 holds the base size, leaving seven modes a row.
    const i32 m = ++ui_scale_mode_count[row];
    const i64 w0 = ui_scale_factors[UI_SCALE_X][row][0], h0 = ui_scale_factors[UI_SCALE_Y][row][0];
    ui_scale_factors[UI_SCALE_X][row][m] = RoundUp(Quotient(width, w0));
    ui_scale_factors[UI_SCALE_Y][row][m] = RoundUp(Quotient(height, h0));
    ui_scale_factors[UI_SCALE_INV_X][row][m] = RoundUp(Quotient(w0, width));
    ui_scale_factors[UI_SCALE_INV_Y][row][m] = RoundUp(Quotient(h0, height));
    return m;
}

i32 ui_scale_applies(u8 mask)
{
    if ((ui_scale_force & UI_FORCE_NEVER) || ui_scale_mode == 0)
        return 0;
    if (gfx_cur_canvas)
    {
        // Compared by pixel address, so a different canvas struct over the same bits matches too.
        // This stands before the mask test, so such a canvas gives 2 even when a force bit is set.
        const u8* bits = gfx_cur_canvas->bm.bits;
        if (bits && ((ui_view_canvas && bits == ui_view_canvas->bm.bits) ||
                     (gfx_screen_canvas && bits == gfx_screen_canvas->bm.bits)))
            return 2;
    }
    if (mask & ui_scale_force)
        return 1;
    if (ui_scale_mode == 3 || ui_scale_mode == 4)
        return 2;
    return 0;
}

fix ui_factor_of_mode(i32 table, i32 mode)
{
    // Entry 0 of the X and Y tables is a size, not a factor, so mode 0 must not reach the lookup.
    if (mode <= 0 || mode >= UI_SCALE_MODES)
        return 0x10000;
    return ui_scale_factors[table][0][mode];
}

fix ui_factor(i32 table)
{
    return ui_factor_of_mode(table, ui_scale_mode);
}

i32 ui_scale_x(i32 v)
{
    const i32 mode = ui_scale_mode == 5 ? 2 : ui_scale_mode;
    if (mode == 0 || mode >= UI_SCALE_MODES)
        return v;
    return (i32)(((i64)v * ui_scale_factors[UI_SCALE_X][0][mode]) >> 16);
}

i32 ui_scale_y(i32 v)
{
    return (i32)(((i64)v * ui_factor(UI_SCALE_Y)) >> 16);
}

void ui_scale_convert_point(i16* x, i16* y, bool inverse)
{
    if (ui_scale_mode == 0)
        return;
    const fix fx = ui_factor(inverse ? UI_SCALE_INV_X : UI_SCALE_X);
    // For a 640 x 400 mode both inverses are 0x8000, so window point (639, 399) becomes (319,
    // 199).
    const fix fy = ui_factor(inverse ? UI_SCALE_INV_Y : UI_SCALE_Y);
    *x = (i16)(((i64)*x * fx) >> 16);
    *y = (i16)(((i64)*y * fy) >> 16);
}
