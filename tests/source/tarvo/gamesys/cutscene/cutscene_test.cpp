// The cutscene loop on generated data: a logo movie from a mounted package
// through the Ogg movie player, a classic resource movie and a three-scene
// cutscene of resource animations on a fake classic clock; failures, skips
// and the modes a cutscene returns to.
#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <thread>

#include "source/tarvo/objects/playerState.h"
#include "source/enhanced/menu/menuPages.h"
#include "source/present/vdSliceSet.h"
#include "source/libraries/2d/gfxcolour.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/anim/anim.h"
#include "source/libraries/movie/movtxtcb.h"
#include "source/libraries/movie/tw_movie.h"
#include "source/libraries/snd/ail/sndtimer.h"
#include "source/libraries/ui/event.h"
#include "source/tarvo/gamesys/hotkeyTable.h"
#include "source/tarvo/gamesys/cutscene/cutscene.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "tests/source/tarvo/gamesys/gameResTestSupport.h"
#include "tools/movwriter/movWriter.h"
#include "tools/ogvwriter/ogvWriter.h"
#include "tools/reswriter/fontWriter.h"
#include "tools/reswriter/itemAsm.h"
#include "tools/zpfpack/zipWriter.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/platform/input.h"
#include "zulEngine/source/core/zpf.h"

namespace
{
// Size of the generated logo pictures. Both are even, so the quarter-size chroma planes in Picture
// come out whole.
constexpr int W = 64, H = 48;

// A flat grey picture whose brightness names its number: luma is 30 + 30 * f, so pictures 0 to 4
// have 30, 60, 90, 120 and 150. Chroma 128 is neutral, which lets a test compare one colour
// channel with the luma.
ogvw::Picture Picture(int f)
{
    ogvw::Picture p{W, H, std::vector<u8>(W * H), std::vector<u8>(W * H / 4, 128),
                    std::vector<u8>(W * H / 4, 128)};
    for (int i = 0; i < W * H; i++)
        p.y[i] = (u8)(30 + f * 30);
    return p;
}

// Stores the low byte first and overwrites in place, so s must already reach at + 2 bytes.
void Put16(std::string& s, size_t at, u32 v)
{
    s[at] = (char)(v & 0xFF);
    s[at + 1] = (char)((v >> 8) & 0xFF);
}

// A run-length frame of one colour, w x h (w even, at most 320), whose
// anchor rectangle (x0, y0)-(x0 + shown_w, y0 + shown_h) gives its shown size.
std::string RleFrame(u8 colour, int w, int h, int x0, int y0, int shown_w, int shown_h)
{
    // The 28 header bytes start as zeros and only the fields used here are filled in. The anchor
    // is stored as left, top, right and bottom, not as a size: 7, 9 with 160 x 100 becomes 7, 9,
    // 167, 109.
    std::string s(28, '\0');
    s[4] = (char)GFX_BMT_RLE8;
    Put16(s, 8, w);
    Put16(s, 10, h);
    Put16(s, 12, w);
    Put16(s, 16, x0);
    Put16(s, 18, y0);
    Put16(s, 20, x0 + shown_w);
    Put16(s, 22, y0 + shown_h);
    // Each row: two runs of half the width, then the row end.
    std::string rows;
    // Two runs are needed because a run's length has to fit in one byte: a 320 pixel row becomes
    // 160 + 160. An odd w would lose a pixel per row.
    for (int y = 0; y < h; y++)
        for (int k = 0; k < 2; k++)
            rows += std::string(1, (char)0) + (char)(w / 2) + (char)colour;
    // The explicit length 3 keeps the two zero bytes, which a plain C string would cut off.
    return s + rows + std::string("\x80\x00\x00", 3);
}

// A full 320 x 200 frame of one colour.
std::string FullFrame(u8 colour)
{
    return RleFrame(colour, 320, 200, 0, 0, 320, 200);
}

// Runs the cutscene mode inside a loop table that has no other handlers. Start enters it, Frame
// draws it and Requested tells where it wants to go; the tests call apply_loop_change themselves
// to leave. Globals the tests alter are saved in SetUp and put back in TearDown.
class Cutscenes : public GameResFiles
{
protected:
    void SetUp() override
    {
        GameResFiles::SetUp();
        gfx_tables_init();
        ASSERT_EQ(anim_init(), 0);
        // A fixed start for the classic clock; tests of resource animations advance it by hand.
        classic_timer_ticks = 1000;
        saved_table = loop_table;
        // With an empty table, changes to and from the menu or game modes run no handler, so what
        // a test sees comes from the cutscene's own three functions.
        loop_table = {};
        loop_table.enter[LOOP_CUTSCENE] = &cutscene_loop_enter;
        loop_table.exit[LOOP_CUTSCENE] = &cutscene_loop_exit;
        loop_table.draw[LOOP_CUTSCENE] = &cutscene_loop_draw;
        loop_current = LOOP_MENU;
        loop_requested = LOOP_MENU;
        game_request_flags = 0;
        loop_flags_extra = 0;
        endgame_return_mode = LOOP_MENU;
        cutscene = {};
        // Zero could be a real file handle (opening a resource file counts as good from 0 up), so
        // -1 marks both files as not open.
        cutscene.movie_file = cutscene.palette_file = -1;
        ASSERT_EQ(cutscene_init_region(), 0);
        saved_player = player_state;
        player_state.hardware_version[6] = 0; // no automap ware
        Cvar_Set("cutscene_type", "2");
        menu_state.base_page = MENU_TITLE;
        vd::cSlices->Reset();
        // A grey ramp of i / 4 that differs from the palettes the cutscenes load: colour 1 holds 0
        // and colour 8 holds 2. Tests look for these values after a cutscene to see that the old
        // palette is back.
        for (int i = 0; i < 256; i++)
            gfx_palette[3 * i] = gfx_palette[3 * i + 1] = gfx_palette[3 * i + 2] = (u8)(i / 4);
    }
    void TearDown() override
    {
        // A test may stop early on a failed assertion with the cutscene still running, so it is
        // left here before its region and the animation library are shut down.
        if (loop_current == LOOP_CUTSCENE)
            cutscene_loop_exit(LOOP_CUTSCENE);
        cutscene_shutdown();
        player_state = saved_player;
        // One test replaces this pointer with its own function, and later ones need the real
        // dispatch.
        cutscene_hotkey_dispatch = &hotkey_dispatch;
        loop_table = saved_table;
        anim_shutdown();
        vd::cSlices->Reset();
        GameResFiles::TearDown();
    }
    // Starts the cutscene from the current mode and applies the change.
    void Start(i8 n, u8 endgame = 0)
    {
        // start_cutscene makes the request and apply_loop_change carries it out. An ASSERT that
        // fails here ends Start but not the calling test, so callers still check the cutscene's
        // state.
        start_cutscene(n, endgame);
        ASSERT_TRUE(apply_loop_change());
        ASSERT_EQ(loop_current, LOOP_CUTSCENE);
    }
    // One tic and one draw; true while no other mode is requested.
    bool Frame()
    {
        // Flags the cutscene keeps in loop_flags_extra are merged in before each draw.
        game_request_flags |= loop_flags_extra;
        cutscene_loop_draw();
        return !(game_request_flags & LOOP_CHANGE_PENDING);
    }
    // -99 stands for no request; -1 would not do, since that is the value for quitting.
    i16 Requested() const { return game_request_flags & LOOP_CHANGE_PENDING ? loop_requested : -99; }

    LoopTable saved_table;
    PlayerRecord saved_player;
};

// Mounts a package holding "movies/Zul.ogv" (five frames, no sound).
void MountLogo(const zultest::TempDir& dir)
{
    // Needs the test to call cPakFile->Shutdown when it is done, as the mount is global and
    // outlives the fixture.
    std::vector<ogvw::Picture> pictures;
    for (int f = 0; f < 5; f++)
        pictures.push_back(Picture(f));
    zpfpack::ZipWriter zip;
    zip.Add("movies/Zul.ogv", ogvw::Write(pictures, 10, {}, 0, 0), zpfpack::kStored);
    ASSERT_TRUE(zip.WriteFile(dir.File("logo.zpf")));
    zul::cPakFile->Init();
    ASSERT_TRUE(zul::cPakFile->LoadZipFile(dir.File("logo.zpf").c_str(), ZPF_KIND_ADDON, false));
}

// The movie runs on real time, so this test polls with a five second limit instead of stepping a
// clock.
TEST_F(Cutscenes, LogoMovieFramesReachSlice33AndTheMovieReturnsToTheFrontEnd)
{
    MountLogo(dir);

    Start(65);
    EXPECT_EQ(cutscene.failed, 0);
    ASSERT_NE(cutscene.logo, nullptr);
    std::vector<int> shown; // the picture each new frame matches
    const u64 until = SDL_GetTicks64() + 5000;
    while (Frame() && SDL_GetTicks64() < until)
    {
        // Before the first decoded picture there may be no canvas, and draws between two pictures
        // bring nothing new, so both are passed over.
        if (cutscene.canvas.bm.bits && cutscene.frame_shown)
        {
            // Luma of the canvas against the pictures' luma, within a tolerance.
            const u8 y = cutscene.canvas.bm.bits[(H / 2 * W + W / 2) * 4];
            // The canvas has four bytes per pixel and y is read at its centre. Pictures lie 30
            // apart and the tolerance is 6, so a value can match one picture at most: 93 counts as
            // picture 2 (90). A repeat of the last match is not added again.
            for (int f = 0; f < 5; f++)
                if (std::abs(y - (30 + f * 30)) <= 6 && (shown.empty() || shown.back() != f))
                    shown.push_back(f);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(Requested(), LOOP_MENU);
    EXPECT_TRUE(vd::cSlices->Slice(33).visible);
    EXPECT_EQ(vd::cSlices->Bitmap(31).width, W);
    EXPECT_EQ(vd::cSlices->Bitmap(31).height, H);
    // Three of the five are enough, because a slow machine may miss pictures between two draws;
    // order is still required.
    ASSERT_GE(shown.size(), 3u);
    for (size_t i = 1; i < shown.size(); i++)
        EXPECT_GT(shown[i], shown[i - 1]) << "frames come in order";
    ASSERT_TRUE(apply_loop_change());
    EXPECT_EQ(loop_current, LOOP_MENU);
    // Leaving the mode, not the end of the movie, is what releases the canvas.
    EXPECT_EQ(cutscene.canvas.bm.bits, nullptr);
    zul::cPakFile->Shutdown();
}

TEST_F(Cutscenes, QuittingDuringALogoMovieStaysAQuit)
{
    MountLogo(dir);
    Start(65);
    ASSERT_NE(cutscene.logo, nullptr);
    Frame();
    // Quits the way a request from outside the cutscene would. Leaving the mode still has to close
    // the movie, but must not put the menu in place of the -1.
    loop_requested = -1;
    game_request_flags |= LOOP_CHANGE_PENDING;
    EXPECT_FALSE(apply_loop_change());
    EXPECT_EQ(loop_current, -1);
    EXPECT_EQ(cutscene.logo, nullptr);
    zul::cPakFile->Shutdown();
}

TEST_F(Cutscenes, FailedCutscenesEndAtTheFirstDraw)
{
    // A logo movie that is not there, a number past the logos, numbers
    // without tables, and a classic cutscene without any of its files.
    for (int n : {64, 67, 3, 63, -5, 1})
    {
        SCOPED_TRACE(n);
        // Reset for each number so that every start comes from the menu and Requested has one
        // right answer.
        loop_current = LOOP_MENU;
        Start((i8)n);
        // A failed cutscene still enters its mode, which is why Start succeeds; the failure is
        // acted on at the first draw, which asks for the menu.
        EXPECT_EQ(cutscene.failed, 1);
        EXPECT_FALSE(Frame());
        EXPECT_EQ(Requested(), LOOP_MENU);
        ASSERT_TRUE(apply_loop_change());
    }
}

// The return mode is settled when the cutscene is requested from loop_current, so the cases call
// start_cutscene and cutscene_end without entering the mode. An automap without its ware leads to
// no request at all.
TEST_F(Cutscenes, ReturnModes)
{
    struct Case
    {
        i16 from;
        u8 endgame;
        bool ware;
        i16 expected;
    } cases[] = {
        {LOOP_MENU, 0, false, LOOP_MENU},      {LOOP_NORMAL, 1, false, LOOP_MENU},
        {LOOP_AUTOMAP, 0, true, LOOP_AUTOMAP}, {LOOP_AUTOMAP, 0, false, -99},
        {LOOP_NORMAL, 0, false, LOOP_NORMAL},
    };
    for (const Case& c : cases)
    {
        loop_current = c.from;
        player_state.hardware_version[6] = c.ware;
        start_cutscene(70, c.endgame);
        // Clears the request made by start_cutscene, so that Requested reports what cutscene_end
        // asked for and nothing else.
        game_request_flags = 0;
        cutscene_end();
        EXPECT_EQ(Requested(), c.expected) << c.from;
        EXPECT_EQ(cutscene.endgame, 0);
    }
    // The end cutscene leaves the front end on the end text.
    cutscene.number = 2;
    cutscene_end();
    EXPECT_EQ(menu_state.base_page, MENU_END_TEXT);
}

// Runs on a fake clock in 16.16 fixed-point seconds, where 65536 is one second.
TEST_F(Cutscenes, ClassicMovieFallsBackToLowResAndReplacesItsTextsWithTheResource)
{
    movw::Movie m(64, 48);
    std::vector<u8> pal(768);
    // Values 0 to 63 over and over, so byte 3, the red of colour 1, is 3. The ramp from SetUp has
    // 0 there, which tells the two palettes apart.
    for (int i = 0; i < 768; i++)
        pal[i] = (u8)(i % 64);
    m.SetHeaderPalette(pal);
    std::vector<std::vector<u8>> frames(3, std::vector<u8>(64 * 48));
    // Picture pixels stay between 10 and 24, well away from 255, the colour the subtitle checks
    // count.
    for (int f = 0; f < 3; f++)
        for (int i = 0; i < 64 * 48; i++)
            frames[f][i] = (u8)(i == 0 ? 10 + f : 20 + (i % 64 / 2 + i / 64 / 3 + f) % 5);
    m.Frames(0, frames, 65536 / 10);
    // Places the text in rows 48 to 63, under the 48 rows of the picture and within the 64 row
    // canvas.
    m.Text(0, {{"AREA", "0 48 64 64"}});
    // The movie's own line comes at 65536 / 20 = 3276, a twentieth of a second. Its time is kept
    // while its words are to be replaced.
    m.Text(65536 / 20, {{"STD ", "own line"}});
    m.End(65536 / 2);
    resw::Writer movie;
    movie.Add(3030, 0, m.Bytes());
    Write("lowres_intro.res", movie);
    resw::Writer subs;
    // Every string carries its own terminating zero as part of the item's data.
    subs.AddCompound(
        2162, 0, {std::string("^S1") + '\0', std::string("replaced line") + '\0', std::string("^E") + '\0'});
    std::map<int, int> widths;
    // A fixed width of 3 makes the width of a line tell how many characters it has.
    for (int c = 32; c < 127; c++)
        widths[c] = 3;
    const std::vector<u8> font = reswriter::MakeFont(false, 32, 126, widths, 6);
    subs.Add(611, RES_TYPE_FONT, std::string(font.begin(), font.end()));
    Write("subs.res", subs);
    ASSERT_GE(ResOpenResFile("subs.res", RES_OPEN_READ, true, false), 0);
    // The high resolution movie gets no file here, which forces the fallback and its warning.
    vd::ResTable().SetBase("lowres_intro", "lowres_intro.res");
    vd::ResTable().SetCutsceneTag("STR ");

    // Set before Start, so that the movie's times count from zero.
    game_clock_fix_seconds = 0;
    Start(1);
    EXPECT_EQ(cutscene.failed, 0);
    EXPECT_EQ(cutscene.movie_mode, 1);
    EXPECT_EQ(cutscene.hires, 0);
    EXPECT_TRUE(app.Warned("Could not open SVGA movie svga_intro"));
    ASSERT_NE(cutscene.stream, nullptr);
    EXPECT_EQ(cutscene.canvas.bm.w, 64);
    EXPECT_EQ(cutscene.canvas.bm.h, 64); // 48 * 4 / 3
    EXPECT_TRUE(movie_subtitles_from_resource);
    ASSERT_FALSE(movie_loaded_subtitles.empty());
    EXPECT_EQ(movie_loaded_subtitles[0], "replaced line");
    EXPECT_EQ(gfx_palette[3], 3); // the header's palette
    // The subtitle is drawn below the picture from the text chunk's time on.
    auto subtitle_pixels = []
    {
        // Counts pixels of colour 255 in the 16 rows below the picture, where nothing but text is
        // drawn.
        int n = 0;
        for (int i = 64 * 48; i < 64 * 64; i++)
            n += cutscene.canvas.bm.bits[i] == 255;
        return n;
    };
    bool subtitle_before = false, subtitle_after = false;
    // The movie ends at half a second; the two second limit stops the loop if it never asks to
    // leave.
    while (Frame() && game_clock_fix_seconds < 65536 * 2)
    {
        // The clock moves in steps of 65536 / 50 = 1310. Draws at 0, 1310 and 2620 come before the
        // text's time of 3276, and 3930 is the first one after it.
        if (game_clock_fix_seconds < 65536 / 20)
            subtitle_before |= subtitle_pixels() > 0;
        else
            subtitle_after |= subtitle_pixels() > 0;
        game_clock_fix_seconds += 65536 / 50;
    }
    EXPECT_FALSE(subtitle_before);
    EXPECT_TRUE(subtitle_after);
    // The resource's 13 characters, not the movie's own 8 (3 pixels each).
    int left = 64, right = -1;
    for (int i = 64 * 48; i < 64 * 64; i++)
        if (cutscene.canvas.bm.bits[i] == 255)
            left = std::min(left, i % 64), right = std::max(right, i % 64);
    // The replaced line is about 13 * 3 = 39 pixels wide and the movie's own 8 * 3 = 24, so 36
    // tells them apart.
    EXPECT_GE(right - left + 1, 36);
    EXPECT_EQ(Requested(), LOOP_MENU);
    EXPECT_GE(movie_frame_count, 1);
    ASSERT_TRUE(apply_loop_change());
    EXPECT_EQ(gfx_palette[3], 0); // the palette from before the cutscene
}

class Scenes : public Cutscenes
{
protected:
    // Cutscene 0: scenes 33-35 (colours 40, 50, 60, each shown for 10
    // ticks), palettes 3 and 4, check resources 30 and 31, subtitles 2163
    // in font 611. The ids in unloaded are listed in their files but cannot
    // be loaded (empty items of a type that needs a header).
    void WriteScenes(const std::string& first = FullFrame(40), const std::string& first_steps = "",
                     const std::set<int>& unloaded = {})
    {
        // Given the font type, these zero bytes are too few for the header it needs, so the loader
        // cannot accept the item.
        const std::string unloadable;
        resw::Writer w;
        w.AddCompound(0x501, RES_TYPE_BITMAP, {first, FullFrame(50), FullFrame(60)});
        for (int s = 0; s < 3; s++)
        {
            std::string bytes, error;
            // The last digit of the frame id picks the bitmap: scene 2 uses 0x05010002, the frame
            // of colour 60. The extra steps go to scene 0 alone and come before its show.
            ASSERT_TRUE(resw::AssembleAnim("anim 1 1 0x501\nframe 0x0501000" + std::to_string(s) + "\n" +
                                               (s == 0 ? first_steps : std::string()) + "show " +
                                               std::to_string(s) + "\nwait 10\nend\n",
                                           bytes, error))
                << error;
            w.AddCompound((u16)(33 + s), 0, {bytes});
        }
        w.Add(30, 0, "x");
        w.Add(31, 0, "x");
        if (unloaded.count(2163))
            w.Add(2163, RES_TYPE_FONT, unloadable);
        else
            w.AddCompound(2163, 0,
                          {std::string("^S1") + '\0', std::string("^L5") + '\0', std::string("^D") + '\0',
                           std::string("first") + '\0', std::string("second") + '\0',
                           std::string("^E") + '\0'});
        std::map<int, int> widths;
        for (int c = 32; c < 127; c++)
            widths[c] = 3;
        const std::vector<u8> font = reswriter::MakeFont(false, 32, 126, widths, 6);
        w.Add(611, RES_TYPE_FONT, unloaded.count(611) ? unloadable : std::string(font.begin(), font.end()));
        Write("death.res", w);
        resw::Writer p;
        // Filled with 5, and palette 4 with 9, so a single palette byte tells which one is in use.
        p.Add(3, 0, std::string(768, '\x05'));
        if (unloaded.count(4))
            p.Add(4, RES_TYPE_FONT, unloadable);
        else
            p.Add(4, 0, std::string(768, '\x09'));
        Write("cutspal.res", p);
        vd::ResTable().SetBase("anim_death", "death.res");
        vd::ResTable().SetBase("cutspal", "cutspal.res");
        // Replaces the 2 from the base SetUp, so that the cutscene plays as resource animations
        // and not as a movie.
        Cvar_Set("cutscene_type", "0");
    }
    // Runs tics of the fake clock until the cutscene asks for another mode;
    // the colour of the canvas and the palette at each new frame.
    std::string Run(int limit, int skip_at = -1, i8 n = 0)
    {
        // Collects entries such as "40/5 ", the top left pixel and the first palette byte. A whole
        // run reads like "40/5 50/5 60/9 ".
        std::string seen;
        for (int t = 0; t < limit; t++)
        {
            if (t == skip_at)
            {
                // Hands Escape straight to the key handler, without the focus chain.
                UiEvent e{};
                e.type = UI_EVENT_KEY;
                e.key.code = 0x1B;
                e.key.down = 1;
                cutscene_key_skip(&e, cutscene_root_region, nullptr);
            }
            // One tick per draw, so a scene that waits 10 ticks lasts about ten turns and 100
            // turns are ample for three scenes.
            classic_timer_ticks++;
            const u8 was_new = cutscene.new_frame;
            (void)was_new;
            if (!Frame())
                break;
            if (cutscene.canvas.bm.bits)
            {
                const std::string entry =
                    std::to_string(cutscene.canvas.bm.bits[0]) + "/" + std::to_string(gfx_palette[0]) + " ";
                // An entry is added if it differs from the tail of seen, so a scene shown for many
                // ticks appears once. The length is tested first because compare would throw on a
                // start position that wrapped below zero.
                if (seen.size() < entry.size() ||
                    seen.compare(seen.size() - entry.size(), entry.size(), entry))
                    seen += entry;
            }
        }
        (void)n;
        return seen;
    }
};

// The hot spot gives no offset on the canvas: the picture covers columns 0 to 159 and rows 0 to
// 99. The points at 160 and 100 lie just outside and stay 0.
TEST_F(Scenes, AFrameIsShownAtItsHotSpotStretchedToItsAnchorSize)
{
    // 80 x 50 pixels whose anchor (hot spot 7, 9) asks for 160 x 100.
    WriteScenes(RleFrame(40, 80, 50, 7, 9, 160, 100));
    loop_current = LOOP_NORMAL;
    Start(0);
    ASSERT_EQ(cutscene.failed, 0);
    // The first frame is drawn on the tick after the start.
    classic_timer_ticks++;
    ASSERT_TRUE(Frame());
    ASSERT_NE(cutscene.canvas.bm.bits, nullptr);
    const auto at = [&](int x, int y) { return (int)cutscene.canvas.bm.bits[y * 320 + x]; };
    EXPECT_EQ(at(0, 0), 40);
    EXPECT_EQ(at(159, 99), 40);
    EXPECT_EQ(at(160, 50), 0);
    EXPECT_EQ(at(50, 100), 0);
    EXPECT_EQ(at(300, 190), 0);
}

TEST_F(Scenes, AnAbsoluteFrameFillsTheScreen)
{
    // 80 x 50 pixels asking for absolute placement.
    std::string frame = RleFrame(40, 80, 50, 7, 9, 160, 100);
    // Sets the flag in the bitmap header at offset 6. The anchor still asks for 160 x 100, but the
    // picture now has to reach (319, 199).
    Put16(frame, 6, CUTSCENE_FRAME_ABSOLUTE);
    WriteScenes(frame);
    loop_current = LOOP_NORMAL;
    Start(0);
    ASSERT_EQ(cutscene.failed, 0);
    classic_timer_ticks++;
    ASSERT_TRUE(Frame());
    ASSERT_NE(cutscene.canvas.bm.bits, nullptr);
    const auto at = [&](int x, int y) { return (int)cutscene.canvas.bm.bits[y * 320 + x]; };
    EXPECT_EQ(at(0, 0), 40);
    EXPECT_EQ(at(319, 199), 40);
    cutscene_loop_exit(LOOP_CUTSCENE);
}

TEST_F(Scenes, MotionStepsMoveTheSceneScaledLikeItsFrames)
{
    // Scene 0 steps 5 right and 10 down before its frame.
    WriteScenes(RleFrame(40, 80, 50, 0, 0, 160, 100), "move 5 10 0\n");
    loop_current = LOOP_NORMAL;
    Start(0);
    ASSERT_EQ(cutscene.failed, 0);
    classic_timer_ticks++;
    ASSERT_TRUE(Frame());
    // The frames are stretched twice: the step is too.
    EXPECT_EQ(cutscene.scene_x, 10);
    EXPECT_EQ(cutscene.scene_y, 20);
    const auto at = [&](int x, int y) { return (int)cutscene.canvas.bm.bits[y * 320 + x]; };
    EXPECT_EQ(at(5, 5), 0);
    EXPECT_EQ(at(10, 20), 40);
    EXPECT_EQ(at(169, 119), 40);
    EXPECT_EQ(at(170, 120), 0);
    cutscene_loop_exit(LOOP_CUTSCENE);
}

// Globals, because a struct local to a test cannot use that test's automatic variables.
u8 g_interface_setting = 0;
int g_no_view_calls = 0;

TEST_F(Scenes, TheEnterLeavesTheInterfaceWithoutAViewAndCopiesItsSetting)
{
    WriteScenes();
    static struct : PlayerInterfaceNone
    {
        u8 ScreenStateNoView() override
        {
            g_no_view_calls++;
            return g_interface_setting;
        }
    } s_interface;
    tarvo::Install(&s_interface);
    // Both values are tried, with 1 first, so the second turn also shows that an earlier flag 4
    // does not linger.
    for (const u8 setting : {1, 0})
    {
        g_interface_setting = setting;
        g_no_view_calls = 0;
        loop_current = LOOP_NORMAL;
        Start(0);
        EXPECT_EQ(g_no_view_calls, 1);
        EXPECT_EQ((loop_flags_extra & 4) != 0, setting != 0);
        EXPECT_EQ(loop_flags_extra & 1, 1u); // one draw per tic
        // Leaves by calling the handler directly; loop_current is then set back so that the next
        // Start begins from the game again.
        cutscene_loop_exit(LOOP_CUTSCENE);
        loop_current = LOOP_NORMAL;
    }
    // Takes the test's interface out so that later tests do not call it.
    tarvo::Install(static_cast<PlayerInterface*>(nullptr));
}

TEST_F(Scenes, ThreeScenesWithPaletteChangesHoldsAndADoubleSubtitle)
{
    WriteScenes();
    loop_current = LOOP_NORMAL;
    Start(0);
    EXPECT_EQ(cutscene.failed, 0);
    EXPECT_EQ(cutscene.movie_mode, 0);
    EXPECT_EQ(cutscene.held_value, 2);
    EXPECT_EQ(cutscene.sub_start, 1);
    // The length 5 from the script added to the start at 1.
    EXPECT_EQ(cutscene.sub_end, 6);
    EXPECT_EQ(cutscene.sub_double, 1);
    EXPECT_EQ(cutscene.sub_showing, 1);
    EXPECT_STREQ(cutscene_subtitle_line(cutscene.sub_item), "first");
    // The first frame shows both lines: "first" at y 165, "second" at y 175,
    // each centred.
    classic_timer_ticks++;
    ASSERT_TRUE(Frame());
    // Gives the first and last column with colour 255 in a row. A row without text gives (320,
    // -1), which is why -1 below means an empty row.
    auto row_extent = [](int y)
    {
        int left = 320, right = -1;
        for (int x = 0; x < 320; x++)
            if (cutscene.canvas.bm.bits[y * 320 + x] == 255)
                left = std::min(left, x), right = std::max(right, x);
        return std::make_pair(left, right);
    };
    // One row into each line. Row 172 lies between the first line, which ends after 6 rows at 170,
    // and the second at 175.
    const auto first = row_extent(166), second = row_extent(176);
    EXPECT_EQ(first.second - first.first + 1, 15) << "5 glyphs of 3";
    EXPECT_EQ(second.second - second.first + 1, 18);
    EXPECT_EQ(first.first, (320 - 15) / 2);
    EXPECT_EQ(row_extent(172).second, -1);
    // The third scene is the first one under palette 4, hence its 9.
    EXPECT_EQ(Run(100), "40/5 50/5 60/9 ");
    EXPECT_EQ(Requested(), LOOP_NORMAL);
    EXPECT_EQ(cutscene.palette_counter, 1);
    EXPECT_EQ(cutscene.held_scene, 2);
    ASSERT_TRUE(apply_loop_change());
    EXPECT_EQ(gfx_palette[3 * 8], 2); // put back
}

TEST_F(Scenes, EscapeSkipsButNotInTheEndCutscene)
{
    WriteScenes();
    Start(0);
    // Escape arrives on the fourth turn, inside the 10 ticks of the first scene, so the other two
    // colours must not appear.
    EXPECT_EQ(Run(100, 3), "40/5 ");
    EXPECT_EQ(Requested(), LOOP_MENU);
    ASSERT_TRUE(apply_loop_change());

    // Through the focus chain, as the player's key arrives; every key also
    // goes on to the hot keys, whose answer the handler gives.
    static std::vector<int> hot;
    // Static, like hot above, because the replacement dispatch is a lambda without captures.
    // Statics keep their values if the test is repeated, so both are set again here.
    static bool hot_answer;
    hot.clear();
    hot_answer = true;
    cutscene_hotkey_dispatch = [](UiEvent* e)
    {
        hot.push_back(e->key.code);
        return hot_answer;
    };
    Start(0);
    // The key can reach the skip handler through dispatch only if the cutscene's region holds the
    // focus.
    ASSERT_EQ(ui_current_focus->root, cutscene_root_region);
    zulInputEvent key{};
    key.type = ZUL_INPUT_KEY_DOWN;
    key.data0 = 0x1B;
    EXPECT_TRUE(dispatch_key_event(key));
    EXPECT_EQ(cutscene.skip_request, 1);
    EXPECT_EQ(hot, std::vector<int>{0x1B});
    // The key merely sets skip_request; the draws that follow act on it.
    Run(100);
    EXPECT_EQ(Requested(), LOOP_MENU);
    ASSERT_TRUE(apply_loop_change());

    // The end cutscene has no scenes here: only its skip rule is checked.
    cutscene.number = 2;
    cutscene.skip_request = 0;
    UiEvent e{};
    e.type = UI_EVENT_KEY;
    e.key.code = 0x1B;
    e.key.down = 1;
    hot_answer = false;
    // The result is the hot keys' answer and not whether a skip took place, so it is false here
    // although the key was passed on.
    EXPECT_FALSE(cutscene_key_skip(&e, cutscene_root_region, nullptr));
    EXPECT_EQ(hot.size(), 2u);
    // Without a dispatch the handler must give false by itself.
    cutscene_hotkey_dispatch = nullptr;
    EXPECT_FALSE(cutscene_key_skip(&e, cutscene_root_region, nullptr));
    e.type = UI_EVENT_MOUSE_BUTTON;
    e.mouse.action = UI_MOUSE_PRESS(0);
    // A mouse press goes through its own handler, which has to keep the same rule for cutscene 2.
    cutscene_mouse_skip(&e, cutscene_root_region, nullptr);
    EXPECT_EQ(cutscene.skip_request, 0);
}

TEST_F(Scenes, AMissingPaletteFailsWithAWarning)
{
    WriteScenes();
    resw::Writer p;
    // Writes the palette file anew with an unrelated id, so the file opens but palette 3 is not in
    // it.
    p.Add(9, 0, "x");
    Write("cutspal.res", p);
    Start(0);
    EXPECT_EQ(cutscene.failed, 1);
    EXPECT_TRUE(app.Warned("palette 3 is missing"));
    EXPECT_FALSE(Frame());
}

// What the package lists but could not load, or holds too short, is left out
// with a warning, and the cutscene plays on: no second palette (the first
// stays), no subtitles, or subtitles without their font.
TEST_F(Scenes, ListedResourcesThatDidNotLoadAreLeftOut)
{
    struct Case
    {
        const char* name;
        std::set<int> unloaded;
        // Bytes to use for palette 4 in place of the good ones, or null to keep what WriteScenes
        // wrote.
        const char* shortPalette;
        bool subtitles;
        const char* seen;
        const char* warning;
    };
    // A lost second palette shows as 60/5, since palette 3 stays in force, while the subtitle
    // cases still reach 60/9. The warnings give ids in hexadecimal: 0873 is 2163 and 0263 is 611.
    const Case cases[] = {
        {"palette", {4}, nullptr, true, "40/5 50/5 60/5 ", "palette 4 is missing"},
        {"short palette", {}, "x", true, "40/5 50/5 60/5 ", "palette 4 is missing"},
        {"subtitles", {2163}, nullptr, false, "40/5 50/5 60/9 ", "resource 0873 is inconsistent"},
        {"font", {611}, nullptr, false, "40/5 50/5 60/9 ", "resource 0263 is inconsistent"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Cleared per case; otherwise the second palette case would pass on the warning of the
        // first.
        app.warnings.clear();
        WriteScenes(FullFrame(40), "", c.unloaded);
        if (c.shortPalette)
        {
            resw::Writer p;
            p.Add(3, 0, std::string(768, '\x05'));
            p.Add(4, 0, c.shortPalette);
            Write("cutspal.res", p);
        }
        loop_current = LOOP_NORMAL;
        Start(0);
        ASSERT_EQ(cutscene.failed, 0);
        int subtitlePixels = 0;
        classic_timer_ticks++;
        ASSERT_TRUE(Frame());
        // Covers rows 160 to 199, which hold both subtitle lines.
        for (int i = 160 * 320; i < 200 * 320; i++)
            subtitlePixels += cutscene.canvas.bm.bits[i] == 255;
        EXPECT_EQ(subtitlePixels > 0, c.subtitles);
        EXPECT_EQ(Run(100), c.seen);
        EXPECT_EQ(Requested(), LOOP_NORMAL);
        EXPECT_TRUE(app.Warned(c.warning)) << app.warnings;
        ASSERT_TRUE(apply_loop_change());
        // The next case writes files with the same names and ids, so the resource system is taken
        // back to an empty state. Loaded data is freed before ResInit sets the table up again, and
        // the items of ResTable are created after it.
        ResCloseAllResFiles();
        for (ResDesc& d : res_desc_table)
            if (d.data)
                TW_FREE(d.data);
        ResInit();
        vd::ResTable().CreateItems();
    }
}
} // namespace
