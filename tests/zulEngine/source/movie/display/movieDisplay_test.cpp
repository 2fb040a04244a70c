// The movie player on the "opengl" back end (Mesa): a generated 4:2:0 movie
// plays to its end with its sound drained by the null audio driver, its last
// picture read back from the window matches the source, and Escape ends a
// long movie once the first half second is over.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "glTestEnv.h"
#include "tools/ogvwriter/ogvWriter.h"
#include "zulEngine/source/audio/audioNull.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/movie/theora/movie_theora.h"
#include "zulEngine/source/platform/input.h"
#include "zulEngine/source/rhi/rhi.h"

namespace
{
using Clock = std::chrono::steady_clock;

// Studio-range colours of the picture's two halves in the last frame.
constexpr u8 kLeft[3] = {81, 90, 240};  // red
constexpr u8 kRight[3] = {145, 54, 34}; // green

// The same rule as the display program.
void ToRgb(const u8 ycc[3], float rgb[3])
{
    const float y = 1.164383f * (ycc[0] - 16.f), cb = ycc[1] - 128.f, cr = ycc[2] - 128.f;
    rgb[0] = y + 1.596027f * cr;
    rgb[1] = y - 0.391762f * cb - 0.812968f * cr;
    rgb[2] = y + 2.017232f * cb;
    for (int i = 0; i < 3; ++i)
        rgb[i] = rgb[i] < 0.f ? 0.f : rgb[i] > 255.f ? 255.f : rgb[i];
}

// frames pictures of 64 x 48 (the window's size): grey steps, then the
// two-colour last picture.
std::string Movie(int frames, int fps, bool sound)
{
    const int w = 64, h = 48;
    std::vector<ogvw::Picture> pictures;
    for (int f = 0; f < frames; ++f)
    {
        ogvw::Picture p{w, h, std::vector<u8>(size_t(w * h), u8(40 + f % 150)),
                        std::vector<u8>(size_t(w * h / 4), 128), std::vector<u8>(size_t(w * h / 4), 128)};
        if (f == frames - 1)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    const u8* c = x < w / 2 ? kLeft : kRight;
                    p.y[size_t(y * w + x)] = c[0];
                    if (x % 2 == 0 && y % 2 == 0)
                    {
                        p.cb[size_t(y / 2 * (w / 2) + x / 2)] = c[1];
                        p.cr[size_t(y / 2 * (w / 2) + x / 2)] = c[2];
                    }
                }
        pictures.push_back(p);
    }
    std::vector<float> pcm;
    if (sound)
        for (int i = 0; i < 22050 * frames / fps; ++i)
            for (int c = 0; c < 2; ++c)
                pcm.push_back(0.3f * std::sin(0.03f * float(i)));
    return ogvw::Write(pictures, fps, pcm, 22050, 2);
}

class MovieDisplay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zulgltest::Env& env = zulgltest::Env::Get();
        ASSERT_TRUE(env.started) << env.failure;
        app = env.app;
        app->warnings.clear();
        oldBase = zf_basepath.GetString();
        zf_basepath.Set(env.dir->Path().c_str());
        dir = env.dir;
        // The null driver drains the movie's sound on an audio thread.
        zul::cAudio = zulAudioNull::Instance();
        audio = std::thread(
            [this]
            {
                while (!audioDone)
                {
                    zul::cAudio->Update();
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
    }
    void TearDown() override
    {
        audioDone = true;
        if (audio.joinable())
            audio.join();
        zul::cAudio = nullptr;
        if (dir)
            zf_basepath.Set(oldBase.c_str());
    }

    zulgltest::GLApp* app = nullptr;
    zultest::TempDir* dir = nullptr;
    std::string oldBase;
    std::thread audio;
    std::atomic<bool> audioDone{false};
};
} // namespace

TEST_F(MovieDisplay, PlaysToItsEndAndShowsTheLastPicture)
{
    dir->Write("movies/end.ogv", Movie(12, 24, true));
    zulMoviePlayerTheora& p = zulMoviePlayerTheora::Instance();
    const auto start = Clock::now();
    p.StartVideoStream("movies/end.avi");
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(app->warnings.find("Theora"), std::string::npos) << app->warnings;
    EXPECT_FALSE(p.m_bError);
    EXPECT_FALSE(p.m_bStarted);
    EXPECT_EQ(p.m_queuedVideo.load(), 0);
    // Half a second of pictures, shown no earlier than their times.
    EXPECT_GE(took, 0.45);
    EXPECT_LT(took, 30.0);
    EXPECT_GE(p.m_videoClock, 450u);
    // The textures and the sound's source were given back.
    EXPECT_EQ(p.m_planes[0].Get(), nullptr);
    EXPECT_EQ(p.m_pAudioSource, nullptr);

    zulArray<u8> pixels;
    zulRHI::cState->ReadBackBuffer(pixels);
    ASSERT_EQ(pixels.Length(), u32(zulgltest::kWidth * zulgltest::kHeight * 4));
    const struct
    {
        int x;
        const u8* colour;
    } probes[] = {{8, kLeft}, {24, kLeft}, {40, kRight}, {56, kRight}};
    for (const auto& probe : probes)
        for (int y : {8, 24, 40})
        {
            float rgb[3];
            ToRgb(probe.colour, rgb);
            const u8* got = pixels.Data() + (size_t(y) * zulgltest::kWidth + size_t(probe.x)) * 4;
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(got[c], rgb[c], 16) << probe.x << "," << y << " channel " << c;
        }
}

TEST_F(MovieDisplay, EscapeAfterHalfASecondEndsALongMovie)
{
    dir->Write("movies/long.ogv", Movie(100, 5, false));
    zulMoviePlayerTheora& p = zulMoviePlayerTheora::Instance();
    std::atomic<bool> ended{false};
    zulInputEvent down;
    down.type = ZUL_INPUT_KEY_DOWN;
    down.data0 = ZUL_KEY_ESCAPE;
    // Too early: ignored, however long it is held. Queued before the start,
    // the player takes it in its first pass, inside the half second however
    // busy the machine is (a thread's sleep can overrun it).
    zulPlatform::cInput->GetEventQueue().Push(down);
    const auto start = Clock::now();
    std::thread keys(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            if (!ended)
                zulPlatform::cInput->GetEventQueue().Push(down);
        });
    p.StartVideoStream("movies/long");
    ended = true;
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    keys.join();
    EXPECT_GE(took, 0.7);
    EXPECT_LT(took, 10.0);
    EXPECT_FALSE(p.m_bError);
    EXPECT_FALSE(p.m_bStarted);
    EXPECT_EQ(app->warnings.find("Theora"), std::string::npos) << app->warnings;
}

TEST_F(MovieDisplay, AMissingMovieWarnsWithItsOgvName)
{
    zulMoviePlayerTheora::Instance().StartVideoStream("movies/none.bik");
    EXPECT_NE(app->warnings.find("zulMoviePlayerTheora::StartVideoStream: An error occured while playing "
                                 "movies/none.ogv.\n"),
              std::string::npos)
        << app->warnings;
    EXPECT_NE(app->warnings.find("Either file couldn't be found or there was an internal error during video "
                                 "streaming\n"),
              std::string::npos);
}
