// The game window over SDL's offscreen driver: window mode from cvars and
// the command line, the fall-backs when a window is refused, display-mode
// lists, first-run defaults, resizing, vertical sync and the clipboard.
#include <gtest/gtest.h>

#include <SDL.h>

#include <stdexcept>
#include <utility>
#include <string>
#include <vector>

#include "tests/support/recordingApp.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/platform/sdl/platformAppSDL.h"
#include "zulEngine/source/platform/video.h"

// The RHI's family cvar is not linked into this test; the window code reads
// it by name.
static zulCvar r_rhirenderfamily("r_rhirenderfamily", "", "test stand-in", CVF_STRING);

namespace
{
// Runs the real SDL application but stands between InitVideo and the window: CreateWindow notes
// the flags of a request, then either refuses it or passes it on. The fall-back paths can thus be
// walked on a machine whose driver would have granted the first request.
class VideoApp : public zultest::RecordingAppOf<zulPlatformAppSDL>
{
public:
    // The answer ConfigFileExists gives. With true, SetupFirstTimeResolutionSetting leaves the
    // size cvars alone; with false it takes the desktop's mode. SetUp chooses true, so a test
    // keeps the sizes it sets.
    bool configExists = false;
    bool refuseFullscreen = false;
    bool refuseAccumulation = false;
    bool refuseAll = false;
    // Flags of the requests in the order they came, refused ones included. It grows over several
    // InitVideo calls, so a test that counts attempts clears it in between.
    std::vector<u32> attempts;

    bool ConfigFileExists(const char*, int) override { return configExists; }
    bool CreateWindow(u32 flags) override
    {
        attempts.push_back(flags);
        if (refuseAll)
        {
            // InitVideo's warning quotes SDL's last error, so a refusal has to leave a text there,
            // as a real failure would.
            SDL_SetError("refused");
            return false;
        }
        // SDL_WINDOW_FULLSCREEN_DESKTOP contains the SDL_WINDOW_FULLSCREEN bit, so this refuses
        // desktop full screen as well as the exclusive mode.
        if (refuseFullscreen && (flags & SDL_WINDOW_FULLSCREEN))
        {
            SDL_SetError("no exclusive mode");
            return false;
        }
        // Depends on SetGLAttributes being called before CreateWindow: the refusal follows the
        // last accumulation request, so a retry after SetGLAttributes(false, ...) gets through.
        if (refuseAccumulation && (flags & SDL_WINDOW_OPENGL) && accumulation)
        {
            SDL_SetError("no matching visual");
            return false;
        }
        return zulPlatformAppSDL::CreateWindow(flags);
    }
    void SetGLAttributes(bool accum, bool alpha) override
    {
        accumulation = accum;
        zulPlatformAppSDL::SetGLAttributes(accum, alpha);
    }
    bool accumulation = false;
    // The options after the program name.
    void SetCommandLine(std::vector<std::string> args)
    {
        // The arguments are laid out like argv, with the program's name at index 0; without it the
        // first option would sit in the name's place.
        args.insert(args.begin(), "zultest");
        RecordingAppOf::SetCommandLine(args);
    }
    const std::string& Title() const { return m_title; }
};

int CvarInt(const char* name)
{
    // The name has to be that of a registered cvar: the result of Cvar_Find is used without a null
    // check.
    return Cvar_Find(name)->GetInt();
}

// The RHI's side as a test sets it: whether families are still registered,
// whether a context exists, and the families removed.
struct TestVideoRHI : zulVideoRHINone
{
    bool registered = true;
    bool context = false;
    // Families are appended without a separator, so a comparison with "vulkan" also proves a
    // single removal; two would read "vulkanvulkan".
    std::string removed;

    bool HasAdapter(const char*) override { return registered; }
    void RemoveAdapter(const char* family) override { removed += family; }
    bool ContextInitialised() override { return context; }
};

// Puts the test's application and RHI into the engine's globals and takes them out again
// afterwards. SetUp starts neither the video subsystem nor a window, so a test can still change
// the driver hint before it calls SDL_InitSubSystem or InitVideo.
class VideoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Offscreen gives OpenGL through EGL without a display server.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
        m_prev = zulPlatform::cApp;
        zulPlatform::cApp = &app;
        // A fatal error becomes a C++ exception, which a test can expect with EXPECT_THROW or
        // catch to skip itself where OpenGL is not to be had.
        m_prevFatal = zulPlatform::SetFatalErrorHandler([](const char* m) { throw std::runtime_error(m); });
        // Cvars belong to the process, not to the fixture, so what an earlier test or a fall-back
        // wrote into them would otherwise decide the window of the next test.
        for (const char* name : {"v_width", "v_height", "v_windowed", "v_borderless", "v_refresh", "v_vsync",
                                 "v_displaymonitor", "v_displayrestart"})
        {
            zulCvar* c = Cvar_Find(name);
            ASSERT_NE(c, nullptr) << name;
            c->Set(c->GetDefault());
        }
        r_rhirenderfamily.Set("");
        app.configExists = true;
        app.SetCommandLine({});
        zulPlatform::Install(&rhi);
        zulPlatform::SetRenderResize(nullptr);
    }
    void TearDown() override
    {
        // The window goes while its video subsystem still runs; the hint is reset after the
        // shutdown because SDL reads it when the subsystem starts.
        app.DestroyWindow();
        // Every InitVideo starts the subsystem once more (as a restart does).
        while (SDL_WasInit(SDL_INIT_VIDEO))
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        // The fixture's rhi and app end with the test object, so the globals must let go of both
        // before that.
        zulPlatform::Install(static_cast<zulVideoRHI*>(nullptr));
        zulPlatform::SetRenderResize(nullptr);
        zulPlatform::SetFatalErrorHandler(m_prevFatal);
        zulPlatform::cApp = m_prev;
    }

    VideoApp app;
    TestVideoRHI rhi;

private:
    zulPlatformApp* m_prev = nullptr;
    zulPlatform::FatalErrorHandler m_prevFatal = nullptr;
};

// The offscreen display's desktop is 1024 x 768.
TEST_F(VideoTest, WindowModeFromCvarsAndCommandLine)
{
    // A row is one start of the window: options and cvars going in, the mode bits and the size
    // coming out. The options are laid over the cvars, so "-width 800 -height 600" beats a saved
    // 640 x 480, while "-width 800" alone leaves 640 x 480.
    struct Case
    {
        const char* what;
        std::vector<std::string> args;
        const char* windowed;
        const char* borderless;
        const char* width;
        const char* height;
        u32 modeFlags; // of full screen, desktop full screen and borderless
        int w, h;
    } cases[] = {
        // At the desktop's size: a full-screen window gets the size of its
        // display mode, and what the offscreen display lists depends on the
        // windows made before.
        {"-fullscreen wins over -window",
         {"-window", "-fullscreen"},
         "1",
         "0",
         "1024",
         "768",
         SDL_WINDOW_FULLSCREEN,
         1024,
         768},
        {"-width alone changes nothing", {"-width", "800"}, "1", "0", "640", "480", 0, 640, 480},
        {"-width with -height", {"-width", "800", "-height", "600"}, "1", "0", "640", "480", 0, 800, 600},
        {"borderless at the desktop size",
         {},
         "1",
         "1",
         "1024",
         "768",
         SDL_WINDOW_FULLSCREEN_DESKTOP,
         1024,
         768},
        {"borderless a pixel smaller", {}, "1", "1", "1023", "768", SDL_WINDOW_BORDERLESS, 1023, 768},
        {"-window ignores borderless", {"-window"}, "0", "1", "1024", "768", 0, 1024, 768},
        // Sizes no window can have start the default mode.
        {"negative width", {}, "1", "0", "-640", "480", 0, 1024, 768},
        {"huge height", {}, "1", "0", "640", "2147483647", 0, 1024, 768},
        {"negative -width", {"-width", "-5", "-height", "600"}, "1", "0", "640", "480", 0, 1024, 768},
    };
    // The desktop flag already includes the plain full-screen bit, so this mask tells four modes
    // apart: no bit for a plain window, one for full screen, two for desktop full screen, and the
    // borderless bit.
    const u32 modeMask = SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
    for (const Case& c : cases)
    {
        app.attempts.clear();
        app.SetCommandLine(c.args);
        Cvar_Set("v_windowed", c.windowed);
        Cvar_Set("v_borderless", c.borderless);
        Cvar_Set("v_width", c.width);
        Cvar_Set("v_height", c.height);
        ASSERT_TRUE(app.InitVideo()) << c.what;
        // One attempt means that the first request was granted; a fall-back would have added a
        // second and the flags checked below would not be the whole story.
        ASSERT_EQ(app.attempts.size(), 1u) << c.what;
        const u32 flags = app.attempts[0];
        EXPECT_EQ(flags & modeMask, c.modeFlags) << c.what;
        EXPECT_EQ(flags & 0x604u, 0x604u) << c.what;
        EXPECT_EQ(flags & (SDL_WINDOW_OPENGL | SDL_WINDOW_VULKAN), 0u) << c.what;
        EXPECT_EQ(app.GetWidth(), c.w) << c.what;
        EXPECT_EQ(app.GetHeight(), c.h) << c.what;
        // Both sides of the division are cast first: as integers 1024 / 768 would give 1 instead
        // of 1.333.
        EXPECT_FLOAT_EQ(app.GetAspect(), (f32)c.w / (f32)c.h) << c.what;
        // The next row has to start without a window, as its InitVideo makes one of its own.
        app.DestroyWindow();
    }
    // rfind with position 0 can match at the very start alone, which makes it a prefix test; the
    // date that follows is left open.
    EXPECT_EQ(app.Title().rfind("Vantor Deep EE- Version Date: ", 0), 0u) << app.Title();
}

// The display's modes as SDL lists them come from the X runs
// (tests/app/windowsize.sh): the offscreen display lists one mode of no size.
TEST(DisplayModeFit, ChoosesTheModeAFullScreenWindowGets)
{
    // Builds a mode list from {width, height, refresh rate} triples. A row needs all three
    // numbers, since they are read by index without a check.
    auto modes = [](std::initializer_list<std::vector<int>> list)
    {
        zulDisplayModeList out;
        for (const std::vector<int>& m : list)
        {
            zulDisplayMode mode;
            mode.width = m[0];
            mode.height = m[1];
            mode.refreshRate = m[2];
            out.Add(mode);
        }
        return out;
    };
    using Fit = zulPlatform::ModeFit;
    // Holds 1920 x 1080 at two rates and two modes 1280 wide, so that both the choice of rate and
    // the choice between sizes have something to decide.
    const zulDisplayModeList screen =
        modes({{1920, 1080, 60}, {1920, 1080, 144}, {1280, 1024, 60}, {1280, 800, 60}, {1024, 768, 60}});
    // Worked choices: for 120 Hz, 144 is 24 away and 60 is 60 away, so 144 wins; for 60 Hz, 50 and
    // 70 are both 10 away and the higher wins. For 1100 x 800 three sizes are large enough, and
    // 1280 x 800 has the least area.
    struct Case
    {
        const char* what;
        zulDisplayModeList list;
        int w, h, refresh;
        // Exact is a mode of the wanted size, Larger one that contains it. Fallback means that no
        // mode contains it: 1280 x 1200 gets 1280 x 1024, the largest inside, and 700 x 2000 gets
        // the largest of all, since even 800 is wider than 700.
        Fit fit;
        int chosenW, chosenH, chosenRefresh;
    } cases[] = {
        {"a mode of that size", screen, 1280, 800, 60, Fit::Exact, 1280, 800, 60},
        {"the nearest refresh rate", screen, 1920, 1080, 120, Fit::Exact, 1920, 1080, 144},
        {"equally near: the higher", modes({{800, 600, 50}, {800, 600, 70}}), 800, 600, 60, Fit::Exact, 800,
         600, 70},
        {"no such mode: the smallest larger one", screen, 1100, 800, 60, Fit::Larger, 1280, 800, 60},
        {"smaller than any mode", screen, 640, 480, 60, Fit::Larger, 1024, 768, 60},
        {"saved on a larger screen", modes({{1024, 768, 60}, {800, 600, 60}}), 1920, 1080, 60, Fit::Fallback,
         1024, 768, 60},
        {"taller than every mode: the largest inside", screen, 1280, 1200, 60, Fit::Fallback, 1280, 1024, 60},
        {"none inside either: the largest", modes({{1024, 768, 60}, {800, 600, 60}}), 700, 2000, 60,
         Fit::Fallback, 1024, 768, 60},
    };
    for (const Case& c : cases)
    {
        zulDisplayMode chosen;
        EXPECT_EQ(zulPlatform::FitFullscreenMode(c.list, c.w, c.h, c.refresh, chosen), c.fit) << c.what;
        EXPECT_EQ(chosen.width, c.chosenW) << c.what;
        EXPECT_EQ(chosen.height, c.chosenH) << c.what;
        EXPECT_EQ(chosen.refreshRate, c.chosenRefresh) << c.what;
    }
    zulDisplayMode none;
    // With nothing to choose from the result is None, and the mode handed in is not looked at.
    EXPECT_EQ(zulPlatform::FitFullscreenMode(zulDisplayModeList(), 800, 600, 60, none), Fit::None);
    // SDL's offscreen display lists one mode of no size.
    EXPECT_EQ(zulPlatform::FitFullscreenMode(modes({{0, 0, 0}}), 800, 600, 60, none), Fit::None);
}

TEST_F(VideoTest, RefusedFullScreenFallsBackToAWindow)
{
    app.refuseFullscreen = true;
    // Asks for full screen, so that the first attempt is the kind the application refuses.
    Cvar_Set("v_windowed", "0");
    ASSERT_TRUE(app.InitVideo());
    ASSERT_EQ(app.attempts.size(), 2u);
    EXPECT_EQ(app.attempts[1] & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    // (768 - 64) high, four thirds as wide.
    EXPECT_EQ(app.GetHeight(), 704);
    // Four thirds of 704 is 938.67; the width expected is 936, the multiple of 8 below it.
    EXPECT_EQ(app.GetWidth(), 936);
    EXPECT_TRUE(app.IsWindowed());
    // The fall-back is written back to the cvar, so that the setting agrees with the window on the
    // screen.
    EXPECT_EQ(CvarInt("v_windowed"), 1);
    EXPECT_NE(
        app.warnings.find("zulPlatformApp::InitVideo: Unable to set fullscreen (no exclusive mode) - trying "
                          "windowed mode...\n"),
        std::string::npos);
}

TEST_F(VideoTest, VulkanFallsBackToOpenGLAndNoWindowIsFatal)
{
    // The offscreen driver has no Vulkan: both Vulkan attempts fail.
    r_rhirenderfamily.Set("vulkan");
    app.SetCommandLine({"-window"});
    // InitVideo reports a missing OpenGL through the fatal handler, which throws. That says
    // something about the machine and not about the fall-back, so the test is skipped, not failed.
    try
    {
        app.InitVideo();
    }
    catch (const std::runtime_error& e)
    {
        GTEST_SKIP() << "no OpenGL here: " << e.what();
    }
    // Two refused Vulkan windows and then the OpenGL one, which is why the last of the three is
    // looked at by index 2.
    ASSERT_EQ(app.attempts.size(), 3u);
    EXPECT_NE(app.attempts[0] & SDL_WINDOW_VULKAN, 0u);
    EXPECT_EQ(app.attempts[2] & SDL_WINDOW_VULKAN, 0u);
    EXPECT_NE(app.attempts[2] & SDL_WINDOW_OPENGL, 0u);
    EXPECT_EQ(rhi.removed, "vulkan");
    // The family cvar has to follow the fall-back, as it names the renderer the window was made
    // for.
    EXPECT_STREQ(r_rhirenderfamily.GetString(), "opengl");
    EXPECT_NE(app.warnings.find("Failed to initialize window for Vulkan"), std::string::npos);
    app.DestroyWindow();

    // Already removed from the adapter map: straight to OpenGL.
    r_rhirenderfamily.Set("vulkan");
    // HasAdapter now says that Vulkan is gone, as it would be after the removal above. One attempt
    // in the cleared list then shows that no Vulkan window was tried again.
    rhi.registered = false;
    app.attempts.clear();
    app.warnings.clear();
    ASSERT_TRUE(app.InitVideo());
    ASSERT_EQ(app.attempts.size(), 1u);
    EXPECT_NE(app.attempts[0] & SDL_WINDOW_OPENGL, 0u);
    EXPECT_NE(app.warnings.find("Vulkan has already been removed from adaptor list"), std::string::npos);
    app.DestroyWindow();

    r_rhirenderfamily.Set("");
    // With even the last resort refused, InitVideo has nothing left to try and ends in the fatal
    // handler, seen here as the exception.
    app.refuseAll = true;
    EXPECT_THROW(app.InitVideo(), std::runtime_error);
}

TEST_F(VideoTest, OpenGLWindowVSyncAndAccumulationFallback)
{
    r_rhirenderfamily.Set("opengl");
    app.refuseAccumulation = true;
    app.SetCommandLine({"-window"});
    try
    {
        app.InitVideo();
    }
    catch (const std::runtime_error& e)
    {
        GTEST_SKIP() << "no OpenGL here: " << e.what();
    }
    // At least the refused request with an accumulation buffer and the granted one without. The
    // number is left open upwards because a driver may refuse further combinations of its own.
    ASSERT_GE(app.attempts.size(), 2u);
    EXPECT_NE(app.attempts[0] & SDL_WINDOW_OPENGL, 0u);
    EXPECT_NE(app.warnings.find("trying without accumulation buffer"), std::string::npos) << app.warnings;
    // SDL's swap interval belongs to the current OpenGL context, so without one the vertical sync
    // checks below would say nothing.
    ASSERT_NE(app.GetGLContext(), nullptr);

    struct Case
    {
        const char* set;
        // The value of v_vsync after SetVSync. 5 is no valid interval and becomes 0; for 1 and -1
        // the driver decides, so those rows are checked against SDL's answer alone.
        int after;
    } cases[] = {{"5", 0}, {"0", 0}, {"1", -99}, {"-1", -99}}; // -99: whatever the driver grants
    for (const Case& c : cases)
    {
        Cvar_Set("v_vsync", c.set);
        app.SetVSync();
        const int now = CvarInt("v_vsync");
        if (c.after != -99)
        {
            EXPECT_EQ(now, c.after) << c.set;
        }
        EXPECT_EQ(SDL_GL_GetSwapInterval(), now) << "the cvar tells the interval in effect, " << c.set;
    }
}

TEST_F(VideoTest, DisplayModeLists)
{
    // The offscreen driver lists its one mode as 0 x 0; the dummy one as the
    // desktop's 1024 x 768.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
    // SDL picks its driver when the subsystem starts, so the new hint must be in place first;
    // SetUp has set another one but started nothing.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    Cvar_Set("v_width", "1000");
    Cvar_Set("v_height", "700");
    zulDisplayModeList modes;
    app.GetDisplayModes(modes);
    // 1000 x 700 is no mode of the display. The setting is put in before the first larger mode, at
    // index 0, and 1024 x 768 follows.
    ASSERT_GE(modes.Length(), 2u);
    EXPECT_EQ(modes[0].width, 1000);
    EXPECT_EQ(modes[0].height, 700);
    EXPECT_EQ(modes[0].refreshRate, 60);
    EXPECT_EQ(modes[1].width, 1024);

    // No mode is larger than the setting: it still ends up in the list.
    Cvar_Set("v_width", "4000");
    Cvar_Set("v_height", "3000");
    // A new list, so that the count of two stands for this call alone: the display's mode and,
    // behind it, the setting.
    zulDisplayModeList big;
    app.GetDisplayModes(big);
    ASSERT_EQ(big.Length(), 2u);
    EXPECT_EQ(big[1].width, 4000);

    zulDisplayModeList desk;
    EXPECT_EQ(app.GetDesktopMode(desk, 0), 0);
    EXPECT_EQ(app.GetDesktopMode(desk, 0), 0) << "present already: its index";
    EXPECT_EQ(desk.Length(), 1u);
    // Display 5 does not exist. The number of displays comes back, one past the last valid index,
    // so a caller can tell failure from a position in the list.
    EXPECT_EQ(app.GetDesktopMode(desk, 5), SDL_GetNumVideoDisplays());
    EXPECT_EQ(app.GetMonitorDisplayModes(desk, -1), SDL_GetNumVideoDisplays());
    EXPECT_EQ(app.GetDisplayName(7), nullptr);
    int x, y, w, h;
    // Unlike the calls above, this one succeeds for a display that is not there and still gives
    // bounds 1024 wide.
    EXPECT_TRUE(app.GetUsableBounds(9, x, y, w, h));
    EXPECT_EQ(w, 1024);

    Cvar_Set("v_width", "1000");
    Cvar_Set("v_height", "700");
    Cvar_Set("v_displayrestart", "1");
    // The restart moves the cvars from 1000 x 700, which the display does not have, to the mode it
    // does have.
    app.ApplyDisplayRestart();
    EXPECT_EQ(CvarInt("v_width"), 1024);
    EXPECT_EQ(CvarInt("v_height"), 768);
}

TEST_F(VideoTest, ListResolutionsPrintsTheDisplayModes)
{
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    Cvar_Set("v_width", "1000");
    Cvar_Set("v_height", "700");
    Cvar_Set("v_refresh", "75");
    // The command goes through the console as a user would type it; what it prints arrives in
    // app.coloured as pairs of colour and text.
    Cmd_ExecuteString("listresolutions");
    ASSERT_GE(app.coloured.size(), 3u);
    const zulColor cyan = {0, 255, 255, 255}, green = {0, 255, 0, 255};
    auto same = [](zulColor a, zulColor b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; };
    EXPECT_TRUE(same(app.coloured[0].first, cyan));
    EXPECT_EQ(app.coloured[0].second, "\nAvailable Resolutions:\n");
    // The setting comes before the first larger mode, the desktop's.
    EXPECT_EQ(app.coloured[1].second, "1000x700 (75)\n");
    // Only the size is compared, as the refresh rate in the brackets is the driver's affair.
    EXPECT_EQ(app.coloured[2].second.rfind("1024x768 (", 0), 0u) << app.coloured[2].second;
    for (size_t i = 1; i < app.coloured.size(); ++i)
        EXPECT_TRUE(same(app.coloured[i].first, green)) << app.coloured[i].second;
}

TEST_F(VideoTest, FirstRunTakesTheDesktopMode)
{
    Cvar_Set("v_width", "640");
    Cvar_Set("v_refresh", "60");
    // Monitor 3 does not exist here, so the 0 expected later can only come from the first-run
    // setup.
    Cvar_Set("v_displaymonitor", "3");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    app.SetupFirstTimeResolutionSetting();
    EXPECT_EQ(CvarInt("v_width"), 640) << "a user configuration exists";
    // The first call proved that an existing configuration is left alone; the same call without
    // one now has to replace the values set above.
    app.configExists = false;
    app.SetupFirstTimeResolutionSetting();
    EXPECT_EQ(CvarInt("v_width"), 1024);
    EXPECT_EQ(CvarInt("v_height"), 768);
    EXPECT_EQ(CvarInt("v_displaymonitor"), 0);
    EXPECT_EQ(CvarInt("v_windowed"), 0) << "one display: full screen";
    // The dummy driver's desktop mode leaves its refresh rate unspecified
    // (0): the setting keeps its own rather than pacing the game at 0 Hz.
    EXPECT_EQ(CvarInt("v_refresh"), 60);
}

TEST_F(VideoTest, SetWindowSize)
{
    app.SetCommandLine({"-window"});
    ASSERT_TRUE(app.InitVideo());
    app.printed.clear();
    // No context exists yet in rhi, so the call gives up before it looks at the size.
    app.SetWindowSize(800, 600);
    EXPECT_NE(app.printed.find("Aborted (not inited)"), std::string::npos);

    // Static because the callback is a plain function pointer: its lambda can capture nothing and
    // reaches objects of static duration only. It outlives the test, hence the clear before use.
    static std::vector<std::pair<int, int>> s_resized;
    s_resized.clear();
    rhi.context = true;
    zulPlatform::SetRenderResize([](int w, int h) { s_resized.emplace_back(w, h); });
    // The size is the current one, so nothing is resized, yet the render callback is still told:
    // this is the {1024, 768} expected at the end.
    app.SetWindowSize(1024, 768);
    EXPECT_NE(app.printed.find("Aborted (no change)"), std::string::npos);
    app.SetWindowSize(800, 600);
    EXPECT_NE(app.warnings.find("Attempted to resize to an old resolution"), std::string::npos)
        << "the window itself still has its old size";
    EXPECT_EQ(app.GetWidth(), 1024);
    // SetWindowSize follows a window that has already changed; it does not change it. Once SDL
    // reports 800 x 600, the request that was turned down before goes through and updates the size
    // and the cvars.
    SDL_SetWindowSize(app.GetWindow(), 800, 600);
    app.SetWindowSize(800, 600);
    EXPECT_EQ(app.GetWidth(), 800);
    EXPECT_EQ(CvarInt("v_width"), 800);
    EXPECT_EQ(CvarInt("v_height"), 600);
    // Two entries from four calls: neither the call without a context nor the one turned down for
    // the old size reached the renderer.
    EXPECT_EQ(s_resized, (std::vector<std::pair<int, int>>{{1024, 768}, {800, 600}}));
    EXPECT_NE(app.printed.find("zulPlatformAppSDL::SetWindowSize: Resized to 800x600\n"), std::string::npos);
}

TEST_F(VideoTest, ClipboardRoundTrip)
{
    // SDL's clipboard belongs to the video subsystem, which InitVideo starts.
    ASSERT_TRUE(app.InitVideo());
    app.SetClipboardText("bind w forward");
    const char* text = app.GetClipboardText();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "bind w forward");
}
} // namespace
