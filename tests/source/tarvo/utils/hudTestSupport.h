// Fixture of the player-interface tests: a resource file written by our
// resource writer (block fonts standing in for the game fonts, solid
// bitmaps with anchors, strings) opened through the real resource library,
// and 8-bit canvases to draw into and compare pixel by pixel.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/tarvo/utils/uiScale.h"
#include "tests/source/tarvo/gamesys/gameResTestSupport.h"
#include "tools/reswriter/bitmapWriter.h"
#include "tools/reswriter/fontWriter.h"

namespace hudtest
{
// A block font: every printable character `width` wide, `height` high.
inline std::string BlockFont(int width, int height)
{
    std::map<int, int> widths;
    for (int c = 33; c < 127; ++c)
        widths[c] = width;
    widths[' '] = width;
    const std::vector<uint8_t> f = reswriter::MakeFont(false, 32, 126, widths, height);
    return std::string(f.begin(), f.end());
}

// A flat bitmap item with its anchor record (x0, y0, x1, y1).
inline std::string AnchoredBitmap(int w, int h, const std::string& pixels, int ax, int ay, bool transparent)
{
    std::string s = reswriter::BitmapItem(2, w, h, w, pixels, "", 0);
    auto put = [&](size_t at, int v)
    {
        s[at] = (char)(v & 0xFF);
        s[at + 1] = (char)((v >> 8) & 0xFF);
    };
    put(6, transparent ? 1 : 0);
    put(16, ax);
    put(18, ay);
    put(20, 0);
    put(22, 0);
    return s;
}

// An 8-bit canvas with its own pixels.
struct Canvas
{
    Canvas(int w, int h) : pixels((size_t)(w * h), 0)
    {
        if (!gfx_device_table)
            gfx_init(nullptr);
        canvas_init(&c, pixels.data(), GFX_BMT_FLAT8, w, w, h);
    }
    ~Canvas()
    {
        // Drawing code pushes the current canvas: never leave it dangling.
        if (gfx_cur_canvas == &c)
            gfx_cur_canvas = nullptr;
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    Canvas(Canvas&& o) noexcept : pixels(std::move(o.pixels)), c(o.c)
    {
        c.bm.bits = pixels.data();
        if (gfx_cur_canvas == &o.c)
            canvas_select(&c);
    }
    u8 At(int x, int y) const { return pixels[(size_t)(y * c.bm.w + x)]; }
    void Select() { canvas_select(&c); }
    std::vector<u8> pixels;
    GfxCanvas c;
};

// Counts the pixels of a colour in a rectangle [x0, x1) x [y0, y1).
inline int CountColour(const Canvas& cv, int colour, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += cv.At(x, y) == colour;
    return n;
}

// Registers the game screen's three modes on both rows.
inline void RegisterGameModes()
{
    ui_scale_reset();
    for (int row = 0; row < 2; ++row)
    {
        ui_scale_register_mode(row, 320, 400);
        ui_scale_register_mode(row, 640, 400);
        ui_scale_register_mode(row, 640, 480);
    }
}
} // namespace hudtest
