// Resource movies ("MOVI"): the header and chunk table checked at open, then
// the movie played to its end on a stepped game clock with a small ring:
// frames decoded onto a canvas, palettes, colour and decode tables, sound
// (switched off) and subtitle texts. The input is the movie resource; the
// target stores it as resource 0x200 of a resource file.
#include <string>
#include <vector>

#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/movie/movtxtcb.h"
#include "source/libraries/movie/tw_movie.h"
#include "source/libraries/snd/ail/sndtimer.h"
#include "tests/fuzz/support/fuzzSupport.h"
#include "tests/fuzz/support/fuzzTarget.h"
#include "tests/fuzz/support/resFuzz.h"
#include "tools/movwriter/movWriter.h"
#include "tools/reswriter/resWriter.h"

namespace
{
constexpr int W = 64, H = 48;

void Run(const u8* data, size_t size)
{
    zulfuzz::ScopedQuietApp quiet;
    static std::vector<u8> bits((size_t)W * H);
    static GfxCanvas canvas;
    static bool ready = false;
    if (!ready)
    {
        gfx_tables_init();
        if (!gfx_device_table)
            gfx_device_table = gfx_default_device.slots;
        canvas_init(&canvas, bits.data(), GFX_BMT_FLAT8, W, W, H);
        ready = true;
    }
    resw::Writer w;
    w.Add(0x200, 0, std::string((const char*)data, size));
    const std::string file = w.Bytes();
    zulfuzz::ScopedResFile res(file.data(), file.size(), "m.res");
    if (res.Slot() < 0)
        return;
    struct SoundOff
    {
        bool old = movie_settings.sound;
        SoundOff() { movie_settings.sound = false; }
        ~SoundOff() { movie_settings.sound = old; }
    } soundOff;
    canvas_select(&canvas);
    // Small: the ring wraps many times.
    std::vector<u8> buffer(MOVIE_HEADER_SIZE + 256 + MOVIE_SPARE + 6 * MOVIE_READ_BLOCK + 100);
    try
    {
        MovieStream* m = tw_movie_open(0x200, buffer.data(), (i32)buffer.size());
        if (!m)
            return;
        MovieSubtitleState subtitles{};
        subtitles.language = 'E' | ('N' << 8) | ('G' << 16) | (' ' << 24);
        m->canvas = &canvas;
        m->subtitles = &subtitles;
        m->text_callback = movie_text_chunk;
        tw_movie_fill_buffer(m, 2);
        game_clock_fix_seconds = 0;
        m->start_time = game_clock_fix_seconds;
        m->playing = true;
        for (int step = 0; m->playing && step < 2000; step++)
        {
            tw_movie_update(m);
            game_clock_fix_seconds += 65536 / 50;
        }
        tw_movie_close(m);
    }
    catch (const zultest::FatalError&)
    {
        // A movie that cannot be read is a fatal error naming it.
    }
}

void Seeds(zulfuzz::Seeds& out)
{
    std::vector<std::vector<u8>> frames;
    for (int f = 0; f < 4; f++)
    {
        std::vector<u8> px((size_t)W * H);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                px[(size_t)y * W + x] = (u8)(y < 16   ? x / 8 + 1
                                             : y < 32 ? 20 + (x + y + f) % 7
                                                      : (x + f) % 2 * 9);
        frames.push_back(px);
    }
    std::vector<u8> palette(768);
    for (size_t i = 0; i < palette.size(); i++)
        palette[i] = (u8)(i * 7);
    movw::Movie a(W, H);
    a.SetHeaderPalette(palette);
    a.Palette(0, palette);
    a.Frames(0, frames, 65536 / 10);
    a.Text(100, {{"AREA", "2 40 60 47"}, {"BCOL", "4"}, {"ENG ", "Hello"}, {"CLR ", ""}});
    a.End(65536);
    out.push_back(a.Bytes());
    movw::Movie b(W, H, 1, true);
    b.Sound(0, std::vector<u8>(4000, 0x80));
    b.Frames(0, {frames[0], frames[1]}, 65536 / 5);
    b.Palette(30000, palette, true);
    b.End(65536 / 2);
    out.push_back(b.Bytes());
}
} // namespace

ZUL_FUZZ_TARGET(resmovie, Run, Seeds)
