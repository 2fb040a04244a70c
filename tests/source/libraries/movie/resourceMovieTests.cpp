// Resource movies: generated movies decoded to a canvas and compared pixel
// for pixel with the writer's frames; timing on the game clock; the ring;
// broken headers and tables refused at open; the block decoder's bounds.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "source/libraries/2d/gfx.h"
#include "source/libraries/movie/movtxtcb.h"
#include "source/libraries/movie/tw_movie.h"
#include "source/libraries/res/res.h"
#include "source/libraries/snd/ail/sndtimer.h"
#include "tests/support/resFolders.h"
#include "tools/movwriter/movWriter.h"
#include "tools/reswriter/resWriter.h"
#include "zulEngine/source/core/taggedMemory.h"

namespace
{
constexpr int W = 320, H = 200;

// Frames drawn by code: a moving rectangle, stripes of 2, 3, 5 and 12
// colours, a still area (skips) and single-colour blocks.
std::vector<std::vector<u8>> make_frames(int count)
{
    std::vector<std::vector<u8>> frames;
    for (int f = 0; f < count; f++)
    {
        std::vector<u8> px((size_t)W * H);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
            {
                u8 c;
                if (y < 40)
                    c = (u8)(x / 40 + 1); // flat bands
                else if (y < 80)
                    c = (u8)((x + y + f) % 2 ? 7 : 0); // two colours with 0
                else if (y < 120)
                    c = (u8)(10 + (x * 3 + y + f) % 3 + (x / 64) % 2 * 3);
                else if (y < 160)
                    c = (u8)(20 + (x + 2 * y + f * 3) % 12);
                else
                    c = (u8)(50 + (x / 8) % 5);
                if (x >= 20 + f * 8 && x < 60 + f * 8 && y >= 30 && y < 70)
                    c = 200;
                px[(size_t)y * W + x] = c;
            }
        frames.push_back(px);
    }
    return frames;
}

std::vector<std::vector<u8>> s_seen;
GfxCanvas s_canvas;
std::vector<u8> s_bits;

void capture(MovieStream*)
{
    s_seen.push_back(s_bits);
}

class ResourceMovies : public zultest::ResFolders
{
protected:
    void SetUp() override
    {
        ResFolders::SetUp();
        s_bits.assign((size_t)W * H, 0xEE);
        canvas_init(&s_canvas, s_bits.data(), GFX_BMT_FLAT8, W, W, H);
        s_seen.clear();
        movie_settings.sound = false;
        game_clock_fix_seconds = 0;
    }
    void TearDown() override
    {
        ResFolders::TearDown();
        movie_settings.sound = true;
    }
    void Install(u16 id, const std::string& movie)
    {
        resw::Writer w;
        w.Add(0x100, 0, "x");
        w.Add(id, 0, movie);
        ASSERT_TRUE(w.WriteFile(dir.File("base/m.res")));
        ASSERT_GE(ResOpenResFile("m.res", RES_OPEN_READ, false, false), 0);
    }
    // Plays the movie to its end, the clock advancing 1/100 s a step.
    int Play(MovieStream* m, int maxSteps = 100000)
    {
        m->canvas = &s_canvas;
        m->frame_callback = capture;
        tw_movie_fill_buffer(m, 2);
        m->start_time = game_clock_fix_seconds;
        m->playing = true;
        int steps = 0;
        while (m->playing && steps < maxSteps)
        {
            tw_movie_update(m);
            game_clock_fix_seconds += 65536 / 100;
            steps++;
        }
        return steps;
    }

    std::vector<u8> buffer = std::vector<u8>(128 * 1024);
};
} // namespace

TEST_F(ResourceMovies, GeneratedFramesDecodePixelForPixel)
{
    auto frames = make_frames(12);
    movw::Movie movie(W, H);
    movie.Frames(0, frames, 65536 / 10);
    movie.End(65536 * 12 / 10);
    Install(0x200, movie.Bytes());
    // A small buffer forces the ring to wrap many times.
    std::vector<u8> small(1024 + 256 + 32768 + 6 * 8192 + 100);
    MovieStream* m = tw_movie_open(0x200, small.data(), (i32)small.size());
    ASSERT_NE(m, nullptr);
    int steps = Play(m);
    EXPECT_FALSE(m->playing);
    ASSERT_EQ(s_seen.size(), frames.size());
    for (size_t f = 0; f < frames.size(); f++)
        EXPECT_TRUE(s_seen[f] == frames[f]) << "frame " << f;
    // The end entry runs when its time has come, not before.
    EXPECT_GE(steps, 120);
    EXPECT_LT(steps, 200);
    tw_movie_close(m);
}

TEST_F(ResourceMovies, BrokenMoviesAreRefusedAtOpen)
{
    movw::Movie good(W, H);
    good.Frames(0, make_frames(1), 1);
    good.End(10);
    std::string bytes = good.Bytes();
    struct
    {
        const char* why;
        std::string movie;
        size_t bufferSize;
    } cases[] = {
        {"magic", "MOVX" + bytes.substr(4), 128 * 1024},
        {"table larger than the buffer",
         bytes.substr(0, 8) + std::string("\xff\xff\x00\x00", 4) + bytes.substr(12), 128 * 1024},
        {"no room for a ring", bytes, 1024 + 32768 + 8192 + 16},
        {"chunk longer than the ring", bytes, 1024 + 256 + 32768 + 8192 + 64},
    };
    u16 id = 0x300;
    resw::Writer w;
    for (auto& c : cases)
        w.Add(id++, 0, c.movie);
    ASSERT_TRUE(w.WriteFile(dir.File("base/b.res")));
    ASSERT_GE(ResOpenResFile("b.res", RES_OPEN_READ, false, false), 0);
    id = 0x300;
    for (auto& c : cases)
    {
        std::vector<u8> buf(c.bufferSize);
        EXPECT_EQ(tw_movie_open(id++, buf.data(), (i32)buf.size()), nullptr) << c.why;
    }
    EXPECT_EQ(tw_movie_open(0x7FF0, buffer.data(), (i32)buffer.size()), nullptr);
}

TEST_F(ResourceMovies, DecoderStaysInsideItsData)
{
    // A decode table whose runs overrun its stated size, and a frame whose
    // bits point at subtables that do not exist: nothing is read or written
    // out of bounds, and the canvas keeps its pixels.
    MovieStream m{};
    std::string table;
    auto put32 = [&](u32 v)
    {
        for (int i = 0; i < 4; i++)
            table.push_back((char)(v >> (8 * i)));
    };
    put32(4096 * 3);
    for (int i = 0; i < 20; i++)
        put32(255u << 24);      // every entry: length 0, subtable 0
    put32((255u << 24) | 5000); // beyond the stated size
    EXPECT_FALSE(movie_build_decode_table(&m, (const u8*)table.data(), (i32)table.size()));
    u8 chunk[6] = {6, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    std::vector<u8> bits(64 * 8, 0x33);
    movie_decode_frame(chunk, sizeof(chunk), 64, 8, bits.data(), 64, 64, 8);
    EXPECT_EQ(bits, std::vector<u8>(64 * 8, 0x33));
    // A frame wider than the canvas is clipped to it.
    movw::EncodedFrames e = movw::EncodeFrames({std::vector<u8>(64 * 8, 9)}, 64, 8);
    movie_build_decode_table(&m, (const u8*)e.decodeTable.data(), (i32)e.decodeTable.size());
    std::vector<u8> narrow(32 * 8 + 1, 0x44);
    movie_decode_frame((const u8*)e.frames[0].data(), (i32)e.frames[0].size(), 64, 8, narrow.data(), 32, 32,
                       8);
    EXPECT_EQ(narrow[0], 9);
    EXPECT_EQ(narrow[31], 9);
    EXPECT_EQ(narrow[32 * 8], 0x44);
    ZUL_FREE(m.decode_table);
}

namespace
{
MovieSubtitleState* s_released;
void release_state(MovieSubtitleState* s)
{
    s_released = s;
}

std::string text_chunk(const std::vector<std::pair<std::string, std::string>>& entries)
{
    movw::Movie m(W, H);
    m.Text(0, entries);
    m.End(1);
    std::string b = m.Bytes();
    u32 dataSize;
    std::memcpy(&dataSize, b.data() + 12, 4);
    u32 tableSize;
    std::memcpy(&tableSize, b.data() + 8, 4);
    return b.substr(1024 + tableSize, dataSize);
}
} // namespace

TEST_F(ResourceMovies, TextChunksKeepTheSubtitleState)
{
    MovieStream m{};
    u8 header[1024] = {};
    header[26] = 150;
    m.header = header;
    m.canvas = &s_canvas;
    MovieSubtitleState state{};
    state.language = 'E' | ('N' << 8) | ('G' << 16) | (' ' << 24);
    state.background = 3;
    m.subtitles = &state;
    movie_subtitle_release = release_state;
    s_released = nullptr;

    std::string c = text_chunk({{"AREA", "10 160 50 170"}, {"BCOL", "4"}, {"FCOL", "9"}, {"CLR ", ""}});
    movie_text_chunk(&m, (const u8*)c.data(), (i32)c.size());
    EXPECT_EQ(state.x1, 10);
    EXPECT_EQ(state.y2, 170);
    EXPECT_EQ(state.background, 4);
    EXPECT_EQ(state.foreground, 9);
    EXPECT_EQ(state.cleared, 1);
    EXPECT_EQ(s_bits[165 * W + 20], 4);
    EXPECT_EQ(s_bits[165 * W + 60], 0xEE);

    // "clr" in lower case clears the old area before the new one is set.
    state.background = 5;
    c = text_chunk({{"AREA", "100 100 110 110 clr"}});
    movie_text_chunk(&m, (const u8*)c.data(), (i32)c.size());
    EXPECT_EQ(s_bits[165 * W + 20], 5);
    EXPECT_EQ(state.x1, 100);

    // Another language's entry draws nothing (and needs no font).
    state.font = 0x7777;
    std::vector<u8> before = s_bits;
    c = text_chunk({{"FRA ", "Bonjour"}});
    movie_text_chunk(&m, (const u8*)c.data(), (i32)c.size());
    EXPECT_EQ(s_bits, before);

    // A font the package lacks, or an id outside the resource table, draws
    // no text: the picture's lower part only gets its background.
    for (const char* font : {"1234", "-5"})
    {
        SCOPED_TRACE(font);
        state.cleared = 0;
        state.foreground = 9;
        std::fill(s_bits.begin(), s_bits.end(), 0xEE);
        c = text_chunk({{"FONT", font}, {"ENG ", "Hello"}});
        movie_text_chunk(&m, (const u8*)c.data(), (i32)c.size());
        EXPECT_EQ(state.font, std::atoi(font));
        EXPECT_EQ(std::count(s_bits.begin(), s_bits.end(), 9), 0);
        EXPECT_EQ(s_bits[190 * W + 5], state.background);
    }
    // Nor do subtitles from a text the package lacks.
    movie_loaded_subtitles = {"stale"};
    movie_subtitles_load(0x1234);
    EXPECT_TRUE(movie_loaded_subtitles.empty());
    state.font = 0x7777;

    // Offsets beyond the chunk and texts without a terminator are cut.
    c = text_chunk({{"BCOL", "77"}});
    std::string broken = c.substr(0, c.size() - 1); // no terminator
    movie_text_chunk(&m, (const u8*)broken.data(), (i32)broken.size());
    EXPECT_EQ(state.background, 77);
    u8 wild[16] = {'F', 'C', 'O', 'L', 0xFF, 0xFF, 0, 0};
    movie_text_chunk(&m, wild, sizeof(wild));
    EXPECT_EQ(state.foreground, 0);

    c = text_chunk({{"TERM", ""}, {"BCOL", "1"}});
    movie_text_chunk(&m, (const u8*)c.data(), (i32)c.size());
    EXPECT_EQ(s_released, &state);
    EXPECT_EQ(m.subtitles, nullptr);
    EXPECT_EQ(state.background, 77);
    movie_subtitle_release = nullptr;
}

TEST_F(ResourceMovies, SubtitlesFromATextResource)
{
    resw::Writer w;
    w.AddCompound(0x400, 1, {"ignored", "^S", "one", "two", "^S", "^D", "three", "four", "five"});
    ASSERT_TRUE(w.WriteFile(dir.File("base/t.res")));
    ASSERT_GE(ResOpenResFile("t.res", RES_OPEN_READ, true, false), 0);
    movie_subtitles_load(0x400);
    std::vector<std::string> expect = {"one", "three\nfour"};
    EXPECT_EQ(movie_loaded_subtitles, expect);
}

TEST_F(ResourceMovies, PaletteChunksClearTheCanvasUnlessAskedNotTo)
{
    std::vector<u8> grey(768);
    for (int i = 0; i < 768; i++)
        grey[i] = (u8)(i / 3);
    movw::Movie movie(W, H);
    movie.Palette(0, grey, true);
    movie.Palette(65536 / 10, grey);
    movie.End(65536 / 5);
    Install(0x210, movie.Bytes());
    MovieStream* m = tw_movie_open(0x210, buffer.data(), (i32)buffer.size());
    ASSERT_NE(m, nullptr);
    m->canvas = &s_canvas;
    tw_movie_fill_buffer(m, 2);
    m->start_time = game_clock_fix_seconds;
    m->playing = true;
    tw_movie_update(m); // the first palette: the canvas keeps its pixels
    EXPECT_EQ(s_bits[0], 0xEE);
    tw_movie_update(m); // the second is not due yet
    EXPECT_EQ(s_bits[0], 0xEE);
    game_clock_fix_seconds += 65536 / 10;
    tw_movie_update(m);
    EXPECT_EQ(s_bits[0], 0);
    EXPECT_EQ(s_bits[W * H - 1], 0);
    EXPECT_TRUE(m->more);
    game_clock_fix_seconds += 65536 / 5;
    tw_movie_update(m);
    EXPECT_FALSE(m->more);
    tw_movie_update(m);
    EXPECT_FALSE(m->playing);
    tw_movie_close(m);
}

TEST_F(ResourceMovies, CorruptChunkDataPlaysWithoutStrayAccess)
{
    // Frames, tables and texts with bytes overwritten at random: the movie
    // still plays to its end and every access stays inside its buffers
    // (the sanitizers watch).
    auto frames = make_frames(4);
    movw::Movie movie(W, H);
    movie.Frames(0, frames, 65536 / 10);
    movie.Text(65536 / 10, {{"AREA", "1 2 3 4 clr"}, {"FONT", "0"}});
    movie.End(65536 / 2);
    const std::string good = movie.Bytes();
    u32 tableSize;
    std::memcpy(&tableSize, good.data() + 8, 4);
    resw::Writer w;
    u32 seed = 12345;
    for (int k = 0; k < 6; k++)
    {
        std::string bad = good;
        for (int i = 0; i < 200; i++)
        {
            seed = seed * 1103515245u + 12345u;
            size_t at = 1024 + tableSize + (seed >> 8) % (bad.size() - 1024 - tableSize);
            bad[at] = (char)(seed >> 3);
        }
        w.Add((u16)(0x500 + k), 0, bad);
    }
    ASSERT_TRUE(w.WriteFile(dir.File("base/c.res")));
    ASSERT_GE(ResOpenResFile("c.res", RES_OPEN_READ, false, false), 0);
    MovieSubtitleState state{};
    for (int k = 0; k < 6; k++)
    {
        MovieStream* m = tw_movie_open(0x500 + k, buffer.data(), (i32)buffer.size());
        ASSERT_NE(m, nullptr);
        state = MovieSubtitleState{};
        m->subtitles = &state;
        m->text_callback = movie_text_chunk;
        Play(m, 5000);
        EXPECT_FALSE(m->playing);
        tw_movie_close(m);
    }
}

TEST_F(ResourceMovies, FramesBeforeTheirOwnDecodeTableDrawNothing)
{
    // The decoder's table belongs to the movie that built it: once that movie
    // is closed, a movie whose frames come before any table of its own must
    // not decode them with the freed one (the sanitizers watch).
    auto frames = make_frames(2);
    movw::Movie first(W, H);
    first.Frames(0, frames, 65536 / 10);
    first.End(65536 / 2);
    const movw::EncodedFrames e = movw::EncodeFrames(frames, W, H);
    movw::Movie second(W, H);
    second.Add(0, 5, 0, e.colourTable);
    second.Add(0, 1, 15, e.frames[0]);
    second.End(65536 / 2);
    resw::Writer w;
    w.Add(0x500, 0, first.Bytes());
    w.Add(0x501, 0, second.Bytes());
    ASSERT_TRUE(w.WriteFile(dir.File("base/t.res")));
    ASSERT_GE(ResOpenResFile("t.res", RES_OPEN_READ, false, false), 0);
    for (u16 id : {0x500, 0x501})
    {
        MovieStream* m = tw_movie_open(id, buffer.data(), (i32)buffer.size());
        ASSERT_NE(m, nullptr);
        s_bits.assign((size_t)W * H, 0xEE);
        Play(m, 5000);
        EXPECT_FALSE(m->playing);
        tw_movie_close(m);
    }
    EXPECT_EQ(s_bits[0], 0xEE) << "the second movie's frame had no table to decode with";
}
