// The movie player's main-thread rules that need no display: the file name
// a movie opens, the skip keys, and the plane copies for each chroma layout.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "zulEngine/source/movie/theora/movie_theora.h"
#include "zulEngine/source/platform/input.h"

TEST(MoviePlayback, NameOpensTheOgvOfItsFileName)
{
    const struct
    {
        const char* name;
        const char* file;
    } cases[] = {
        {"movies/intro.avi", "movies/intro.ogv"},
        {"movies/intro", "movies/intro.ogv"},
        {"movies.old/intro", "movies.old/intro.ogv"},
        {"movies.old\\intro.bik", "movies.old\\intro.ogv"},
        {"intro.x.avi", "intro.x.ogv"},
        {"movies/.hidden", "movies/.ogv"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(zulMoviePlayerTheora::OgvName(c.name).CStr(), c.file) << c.name;
}

TEST(MoviePlayback, SkipKeysAfterHalfASecondAndAKeyUpTakesTheRequestBack)
{
    zulMoviePlayerTheora p;
    // Within the first half second nothing counts.
    p.m_skipBase = 1e12;
    p.HandleSkipEvent(ZUL_INPUT_KEY_DOWN, ZUL_KEY_ESCAPE);
    EXPECT_FALSE(p.m_bSkipRequested);
    p.m_skipBase = -1e12;
    const struct
    {
        i32 type, key;
        bool skips;
    } cases[] = {
        {ZUL_INPUT_KEY_DOWN, ZUL_KEY_ESCAPE, true},
        {ZUL_INPUT_KEY_DOWN, ZUL_KEY_ENTER, true},
        {ZUL_INPUT_KEY_DOWN, ZUL_KEY_SPACE, true},
        {ZUL_INPUT_GAMEPAD_DOWN, 3, true},
        {ZUL_INPUT_KEY_DOWN, 'a', false},
        {ZUL_INPUT_MOUSE_DOWN, ZUL_MOUSE_LEFT, false},
        {ZUL_INPUT_KEY_REPEAT, ZUL_KEY_ESCAPE, false},
    };
    for (const auto& c : cases)
    {
        p.m_bSkipRequested = false;
        p.HandleSkipEvent(c.type, c.key);
        EXPECT_EQ(p.m_bSkipRequested, c.skips) << c.type << " " << c.key;
    }
    p.HandleSkipEvent(ZUL_INPUT_KEY_DOWN, ZUL_KEY_ESCAPE);
    p.HandleSkipEvent(ZUL_INPUT_KEY_UP, ZUL_KEY_ESCAPE);
    EXPECT_FALSE(p.m_bSkipRequested);
    // Skipping never touches stop, which only the movie's end sets.
    p.HandleSkipEvent(ZUL_INPUT_KEY_DOWN, ZUL_KEY_ESCAPE);
    EXPECT_EQ(p.m_stop.load(), 0);
    p.m_bSkippable = false;
    p.m_bSkipRequested = false;
    p.HandleSkipEvent(ZUL_INPUT_KEY_DOWN, ZUL_KEY_ESCAPE);
    EXPECT_FALSE(p.m_bSkipRequested);
}

// Planes of a 40 x 30 frame with the picture at (3, 5), 21 x 11 samples
// (odd sizes): each sample holds its plane number and its position, so the
// packed buffer shows where every copied byte came from.
TEST(MoviePlayback, PlanesArePackedByTheirChromaLayout)
{
    const struct
    {
        th_pixel_fmt format;
        int sx, sy;
        i32 chromaWidth, chromaHeight;
    } cases[] = {
        {TH_PF_420, 1, 1, 10, 5},
        {TH_PF_422, 1, 0, 10, 11},
        {TH_PF_444, 0, 0, 21, 11},
    };
    for (const auto& c : cases)
    {
        zulMoviePlayerTheora p;
        p.m_theoraInfo.pixel_fmt = c.format;
        p.m_theoraInfo.pic_x = 3;
        p.m_theoraInfo.pic_y = 5;
        p.m_pictureWidth = 21;
        p.m_pictureHeight = 11;
        ASSERT_TRUE(p.AllocateUploadBuffer());
        EXPECT_EQ(p.m_chromaWidth, c.chromaWidth);
        EXPECT_EQ(p.m_chromaHeight, c.chromaHeight);
        std::vector<u8> storage[3];
        th_ycbcr_buffer planes;
        for (int i = 0; i < 3; ++i)
        {
            const int w = i ? 40 >> c.sx : 40, h = i ? 30 >> c.sy : 30;
            storage[i].resize(size_t(w * h));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    storage[i][size_t(y * w + x)] = u8(i * 80 + x + y * 3);
            planes[i] = {w, h, w, storage[i].data()};
        }
        p.DecodeFrame(planes);
        EXPECT_TRUE(p.m_bFrameReady);
        const u8* up = p.m_pUpload;
        // Luma from the even sample at or before the picture's corner when
        // the chroma is decimated in that direction.
        const int lx = c.sx ? 2 : 3, ly = c.sy ? 4 : 5;
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 21; ++x)
                ASSERT_EQ(up[y * 21 + x], u8(lx + x + (ly + y) * 3)) << c.format;
        const u8* cb = up + 21 * 11;
        const u8* cr = cb + c.chromaWidth * c.chromaHeight;
        for (int y = 0; y < c.chromaHeight; ++y)
            for (int x = 0; x < c.chromaWidth; ++x)
            {
                const int sx = (3 >> c.sx) + x, sy = (5 >> c.sy) + y;
                ASSERT_EQ(cb[y * c.chromaWidth + x], u8(80 + sx + sy * 3)) << c.format;
                ASSERT_EQ(cr[y * c.chromaWidth + x], u8(160 + sx + sy * 3)) << c.format;
            }
    }
}

TEST(MoviePlayback, StopWithoutAMovieDoesNothing)
{
    zulMoviePlayerTheora p;
    p.Stop();
    EXPECT_EQ(p.m_stop.load(), 0);
    EXPECT_FALSE(p.m_bStarted);
}
