// The classic Ogg movie player on SDL's dummy audio driver: a movie from our
// writer plays in real time, each frame shown is one of libtheora's own
// decodes of the file, and the movie ends when its sound has drained; a
// movie without sound runs on the movie clock.
#ifdef ZUL_TEST_OGV
#include <SDL.h>
#include <SDL_mixer.h>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <thread>

#include "source/host/vdFile.h"
#include "source/libraries/2d/gfx.h"
#include "source/libraries/movie/av_movie.h"
#include "source/libraries/snd/digivoice.h"
#include "tests/support/childProcess.h"
#include "tests/support/tempDir.h"
#include "tools/ogvwriter/ogvWriter.h"

namespace
{
// The tests write generated movies to a temporary file and open them with the player. Play waits
// for the picture size, hands over a target bitmap and a callback, then pumps sound and syncs
// frames until the view stops playing. The player draws into s_target, and on_frame copies each
// picture to s_shown. The sound test then looks those copies up among libtheora's decodes, so both
// sides must use the same layout of four bytes a pixel.
constexpr int W = 64, H = 48;

std::vector<ogvw::Picture> pictures(int count)
{
    std::vector<ogvw::Picture> out;
    for (int f = 0; f < count; f++)
    {
        // The planes are 4:2:0: 64 * 48 = 3072 luma bytes, but 768 for each chroma plane, one
        // sample per 2x2 pixels.
        ogvw::Picture p{W, H, std::vector<u8>(W * H), std::vector<u8>(W * H / 4), std::vector<u8>(W * H / 4)};
        // Stripes eight pixels wide shift by three pixels a frame. The largest value is 16 + 150 +
        // 47 = 213, so the cast cuts nothing.
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                p.y[y * W + x] = (u8)(16 + ((x + f * 3) / 8 % 2) * 150 + y);
        for (int i = 0; i < W * H / 4; i++)
        {
            // Chroma moves by 5 a frame, so the source pictures differ even where stripes
            // coincide; frame 19 has 155 and 105.
            p.cb[i] = (u8)(60 + f * 5);
            p.cr[i] = (u8)(200 - f * 5);
        }
        out.push_back(p);
    }
    return out;
}

// libtheora's own decode of every frame, as Y'CbCr 4:4:4 pixels.
std::vector<std::vector<u8>> reference_frames(const std::string& file)
{
    std::vector<std::vector<u8>> frames;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    // The whole file goes in at once, so when ogg_sync_pageout returns 0 there is nothing left to
    // feed and the loop is done.
    char* buf = ogg_sync_buffer(&sync, (long)file.size());
    memcpy(buf, file.data(), file.size());
    ogg_sync_wrote(&sync, (long)file.size());
    ogg_page pg;
    ogg_stream_state st;
    bool have = false;
    th_info ti;
    th_comment tc;
    th_setup_info* setup = nullptr;
    th_info_init(&ti);
    th_comment_init(&tc);
    th_dec_ctx* dec = nullptr;
    while (ogg_sync_pageout(&sync, &pg) == 1)
    {
        if (!have)
        {
            // The stream of the first page is taken as the video, and pages with another serial
            // number, such as the sound's, are skipped. This relies on the video's first page
            // leading the file.
            ogg_stream_init(&st, ogg_page_serialno(&pg));
            have = true;
        }
        if (ogg_page_serialno(&pg) != st.serialno)
            continue;
        ogg_stream_pagein(&st, &pg);
        ogg_packet op;
        while (ogg_stream_packetout(&st, &op) > 0)
        {
            // A positive result means a header was consumed. The first video packet gives 0 and
            // falls through, so the packet that triggers the decoder's creation is also decoded as
            // frame 0.
            if (!dec && th_decode_headerin(&ti, &tc, &setup, &op) > 0)
                continue;
            if (!dec)
                dec = th_decode_alloc(&ti, setup);
            // Any non-zero result adds no frame, including TH_DUPFRAME for a packet that only
            // repeats the last picture.
            if (th_decode_packetin(dec, &op, nullptr) != 0)
                continue;
            th_ycbcr_buffer y;
            th_decode_ycbcr_out(dec, y);
            // Each chroma sample is repeated over its 2x2 pixels: pixel (5, 3) takes sample (2,
            // 1). The fourth byte stays 0, to match what on_frame stores.
            std::vector<u8> px((size_t)W * H * 4, 0);
            for (int r = 0; r < H; r++)
                for (int x = 0; x < W; x++)
                {
                    px[(r * W + x) * 4 + 0] = y[0].data[r * y[0].stride + x];
                    px[(r * W + x) * 4 + 1] = y[1].data[r / 2 * y[1].stride + x / 2];
                    px[(r * W + x) * 4 + 2] = y[2].data[r / 2 * y[2].stride + x / 2];
                }
            frames.push_back(px);
        }
    }
    th_decode_free(dec);
    th_setup_free(setup);
    th_info_clear(&ti);
    th_comment_clear(&tc);
    if (have)
        ogg_stream_clear(&st);
    ogg_sync_clear(&sync);
    return frames;
}

// The callback receives only the movie record, so the target and the collected copies are statics.
// SetUp empties s_shown, or frames of an earlier test would be counted.
std::vector<std::vector<u8>> s_shown;
std::vector<u8> s_target;
void on_frame(AvMovieRecord*)
{
    std::vector<u8> copy = s_target;
    // Only the three colour bytes are compared. The fourth is cleared here because the reference
    // holds 0 there.
    for (size_t i = 3; i < copy.size(); i += 4)
        copy[i] = 0;
    s_shown.push_back(copy);
}

struct OggMovies : ::testing::Test
{
    void SetUp() override
    {
        // SDL picks its audio driver when the subsystem starts, so the variable must be set first.
        zultest::SetEnv("SDL_AUDIODRIVER", "dummy");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0);
        ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 512), 0);
        snd_system_up = true;
        ASSERT_EQ(snd_voices_setup(), 0);
        s_shown.clear();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the voices go before the mixer device is closed.
        snd_voices_shutdown();
        snd_system_up = false;
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    // Plays to the end; returns the milliseconds it took.
    long Play(const std::string& file)
    {
        std::string path = dir.File("m.ogv");
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(file.data(), 1, file.size(), f);
        fclose(f);
        AvMovieRecord* m = av_movie_open_file(vd_fopen(path.c_str(), 1, "rb"));
        EXPECT_NE(m, nullptr);
        AvMovieView* v = av_movie_view(m);
        // The clock starts before the wait for the picture size and is last read after the close,
        // so both count towards the result and the wait also uses up part of the ten seconds.
        auto start = std::chrono::steady_clock::now();
        auto elapsed = [&]
        {
            return (long)std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - start)
                .count();
        };
        // Nothing is called on the movie in this loop, so the size has to arrive from work running
        // in the background.
        while (v->frame_width == 0 && elapsed() < 3000)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(v->frame_width, W);
        s_target.assign((size_t)W * H * 4, 0xAB);
        GfxBitmap bm;
        bitmap_init(&bm, s_target.data(), 9, 0, W, H);
        v->target = &bm;
        v->frame_callback = on_frame;
        // Set last, so the target and the callback are in place before playback begins.
        v->playing = true;
        while (v->playing && elapsed() < 10000)
        {
            if (v->ready)
            {
                av_movie_pump_audio(m);
                av_movie_sync_frame(m);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The loop also ends at the time limit; this tells a finished movie from one that hung.
        EXPECT_FALSE(v->playing);
        av_movie_close(m);
        return elapsed();
    }
    zultest::TempDir dir;
};
} // namespace

TEST_F(OggMovies, FramesMatchLibtheoraAndTheMovieEndsWithItsSound)
{
    // 44100 samples * 2 channels * 2 seconds, as long as the 20 pictures at 10 a second.
    std::vector<float> pcm(44100 * 2 * 2);
    for (size_t i = 0; i < pcm.size() / 2; i++)
        pcm[2 * i] = pcm[2 * i + 1] = 0.3f * std::sin(i * 0.05f);
    std::string file = ogvw::Write(pictures(20), 10, pcm, 44100, 2);
    auto reference = reference_frames(file);
    ASSERT_EQ(reference.size(), 20u);
    long took = Play(file);
    EXPECT_GE(took, 1800); // two seconds of sound, played in real time
    // A frame that falls behind the sound is dropped, so a busy machine shows
    // fewer of the 20; those shown must be libtheora's, in order.
    ASSERT_GE(s_shown.size(), 2u);
    // The search only moves forward. If frames 0, 1 and 3 are shown, next becomes 1, 2 and 4; a
    // frame shown too late finds no match and fails.
    size_t next = 0;
    for (auto& shown : s_shown)
    {
        size_t at = next;
        while (at < reference.size() && reference[at] != shown)
            at++;
        ASSERT_LT(at, reference.size()) << "a shown frame that libtheora never decoded";
        next = at + 1; // frames come in order
    }
}

TEST_F(OggMovies, WithoutSoundTheMovieClockTimesTheFrames)
{
    std::string file = ogvw::Write(pictures(10), 10, {}, 0, 0);
    long took = Play(file);
    // At ten a second the last of ten frames is due 900 ms after the first, so a player that
    // ignored the clock would finish too early.
    EXPECT_GE(took, 800);
    EXPECT_GE(s_shown.size(), 5u);
}

// A player without a working audio device still sees the movie to its end:
// with no voice to play the sound, the movie clock times the frames.
TEST_F(OggMovies, WithSoundButNoAudioDeviceTheMovieStillEnds)
{
    // One second of silence: the file has a sound stream, though no voice can play it.
    std::vector<float> pcm(44100 * 2);
    std::string file = ogvw::Write(pictures(10), 10, pcm, 44100, 2);
    snd_voices_shutdown();
    snd_system_up = false;
    long took = Play(file);
    EXPECT_GE(took, 800);
    EXPECT_GE(s_shown.size(), 5u);
    // TearDown shuts the voices down again, so the state SetUp left is restored first.
    snd_system_up = true;
    ASSERT_EQ(snd_voices_setup(), 0);
}

TEST_F(OggMovies, ClosingAtOnceReleasesNoVoice)
{
    std::string path = dir.File("m.ogv");
    std::string file = ogvw::Write(pictures(2), 10, {}, 0, 0);
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(file.data(), 1, file.size(), f);
    fclose(f);
    AvMovieRecord* m = av_movie_open_file(vd_fopen(path.c_str(), 1, "rb"));
    ASSERT_NE(m, nullptr);
    // The movie is closed without a target, a callback or playback, possibly before its size is
    // known.
    av_movie_close(m);
    EXPECT_EQ(avMoviePrepare("movies/none.ogv"), nullptr);
}
#endif
