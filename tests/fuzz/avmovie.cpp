// The classic Ogg movie player: its decoding thread reads the headers and
// decodes pictures and sound into its queues; this thread waits for the
// picture size, then shows the due frames in a 32-bit bitmap for a while and
// closes the movie. No audio device: the movie clock times the frames. A
// damaged file sets the failure flag; nothing reads outside its buffers.
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "source/host/vdFile.h"
#include "source/libraries/2d/gfx.h"
#include "source/libraries/movie/av_movie.h"
#include "tests/fuzz/support/fuzzSupport.h"
#include "tests/fuzz/support/fuzzTarget.h"
#include "tools/ogvwriter/ogvWriter.h"

namespace
{
using Clock = std::chrono::steady_clock;

void Run(const u8* data, size_t size)
{
    zulfuzz::ScopedQuietApp quiet;
    const zultest::TempDir& dir = zulfuzz::Scratch();
    const std::string path = dir.File("fuzz.ogv");
    dir.Write("fuzz.ogv", std::string((const char*)data, size));
    vdGameFile* file = vd_fopen(path.c_str(), 1, "rb");
    if (!file)
        return;
    AvMovieRecord* m = av_movie_open_file(file);
    if (!m)
        return;
    AvMovieView* v = av_movie_view(m);
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (v->frame_width == 0 && !v->failed && !v->input_ended && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const i64 w = v->frame_width, h = v->frame_height;
    std::vector<u8> pixels;
    GfxBitmap bm;
    if (w > 0 && h > 0 && w * h <= (1 << 20))
    {
        pixels.assign((size_t)(w * h * 4), 0);
        bitmap_init(&bm, pixels.data(), 9, 0, (i32)w, (i32)h);
        v->target = &bm;
        v->playing = true;
        for (int k = 0; k < 50 && v->playing && Clock::now() < deadline; k++)
        {
            if (v->ready)
            {
                av_movie_pump_audio(m);
                av_movie_sync_frame(m);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    av_movie_close(m);
}

void Seeds(zulfuzz::Seeds& out)
{
    for (int sound = 0; sound < 2; sound++)
    {
        std::vector<ogvw::Picture> pictures;
        for (int f = 0; f < 3; f++)
        {
            ogvw::Picture p{32, 16, std::vector<u8>(32 * 16), std::vector<u8>(8 * 16, 80),
                            std::vector<u8>(8 * 16, 160)};
            for (int i = 0; i < 32 * 16; i++)
                p.y[(size_t)i] = (u8)(16 + (i % 32) * 6 + f);
            pictures.push_back(p);
        }
        std::vector<float> pcm;
        if (sound)
            for (int i = 0; i < 22050 * 3 / 10; i++)
                pcm.push_back(0.2f * std::sin(0.03f * (float)i));
        out.push_back(ogvw::Write(pictures, 10, pcm, sound ? 22050 : 0, sound ? 1 : 0));
    }
}
} // namespace

ZUL_FUZZ_TARGET(avmovie, Run, Seeds)
