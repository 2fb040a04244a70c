// A small 8-bit canvas for the 2D library tests, with a palette and inverse
// table, and an ASCII dump of its pixels ('.' for 0, digits and letters for
// the other indices) to compare against golden pictures written in the test.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <cstring>
#include <vector>

#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxcolour.h"
#include "source/libraries/2d/gfxtables.h"

namespace gfxtest
{
// Index i: a distinct colour (i, 255 - i, (i * 7) & 255), index 0 black.
inline void load_test_palette()
{
    u8 rgb[768];
    for (int i = 0; i < 256; i++)
    {
        rgb[3 * i] = (u8)i;
        rgb[3 * i + 1] = (u8)(i ? 255 - i : 0);
        rgb[3 * i + 2] = (u8)((i * 7) & 255);
    }
    palette_set_entries(0, 256, rgb);
    gfx_build_inverse_table();
}

inline char pixel_char(u8 v)
{
    if (v == 0)
        return '.';
    if (v < 10)
        return (char)('0' + v);
    if (v < 36)
        return (char)('a' + v - 10);
    return '#';
}

class CanvasTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gfx_tables_init();
        if (!gfx_device_table)
            gfx_device_table = gfx_default_device.slots;
        static bool palette_ready = false;
        if (!palette_ready)
        {
            load_test_palette();
            palette_ready = true;
        }
        Make(12, 8);
    }

    void Make(int w, int h)
    {
        pixels.assign((size_t)w * h, 0);
        canvas_init(&canvas, pixels.data(), GFX_BMT_FLAT8, w, w, h);
        ASSERT_TRUE(canvas_select(&canvas));
    }

    void SetFill(int type, intptr_t parm)
    {
        canvas.fill_type = type;
        canvas.fill_parm = parm;
        canvas_select(&canvas);
    }

    void Clip(int l, int t, int r, int b)
    {
        canvas.clip_left = l << 16;
        canvas.clip_top = t << 16;
        canvas.clip_right = r << 16;
        canvas.clip_bottom = b << 16;
    }

    u8 At(int x, int y) const { return pixels[(size_t)y * canvas.bm.row + x]; }

    std::string Dump() const
    {
        std::string s;
        for (int y = 0; y < canvas.bm.h; y++)
        {
            for (int x = 0; x < canvas.bm.w; x++)
                s += pixel_char(At(x, y));
            s += '\n';
        }
        return s;
    }

    int Count() const
    {
        int n = 0;
        for (u8 p : pixels)
            n += p != 0;
        return n;
    }

    std::vector<u8> pixels;
    GfxCanvas canvas;
};

inline GfxPolyVertex V(double x, double y, double u = 0, double v = 0, double w = 0, double i = 0)
{
    auto f = [](double d) { return (fix)(d * 65536.0); };
    return {f(x), f(y), f(u), f(v), f(w), f(i)};
}
} // namespace gfxtest
