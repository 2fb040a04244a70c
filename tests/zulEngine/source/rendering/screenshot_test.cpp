// Screenshots and bug reports on the recording back end: the numbered file
// decoded and compared pixel for pixel with the back buffer, the JPEG
// variant, bug-report titles kept inside the base folder, and the console
// drawn over the window.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "imageFiles.h"
#include "rendererFixture.h"
#include "tests/support/tempDir.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/framework/console.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/framework/screenshot.h"
#include "zulEngine/source/core/stats.h"
#include "zulEngine/source/rendering/image.h"
#include "zulEngine/source/rendering/renderFont.h"

namespace
{
using rendertest::RendererTest;

std::string ReadHost(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool HostFileExists(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return in.good();
}

// The engine's operations as the real engine runs them.
class ShotEngine : public rendertest::TestEngine
{
public:
    void Screenshot() override { zulScreenshots::Take(); }
    void WriteBugReport(const zulStr& title) override { zulScreenshots::WriteBugReport(title.CStr()); }
};

class ScreenshotTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        zul::cEngine = &shotEngine;
        if (!Cvar_Find("v_width"))
        {
            static zulCvar v_width("v_width", "1024", "", CVF_INT);
            static zulCvar v_height("v_height", "768", "", CVF_INT);
        }
        m_oldBase = zf_basepath.GetString();
        zf_basepath.Set(dir.Path().c_str());
        Cvar_Set("v_width", "6");
        Cvar_Set("v_height", "4");
        back = imagetest::Pattern(6, 4, true);
        rhi.state.backBuffer = back.rgba;
        m_oldPak = zul::cPakFile;
        zul::cPakFile = &pak;
    }
    void TearDown() override
    {
        Cvar_Set("cl_saveScreenshotsAsJPEG", "0");
        zf_basepath.Set(m_oldBase.c_str());
        rhi.state.backBuffer.clear();
        zul::cPakFile = m_oldPak;
        zulFonts::DestroyAll();
        RendererTest::TearDown();
    }
    // Decodes a written file through the engine's own loader.
    bool Decode(const std::string& name, zulImage& image)
    {
        pak.files[name] = ReadHost(dir.File(name));
        return image.LoadFromFile(name.c_str());
    }

    ShotEngine shotEngine;
    zultest::TempDir dir;
    imagetest::Pixels back;
    imagetest::MemoryPak pak;

private:
    std::string m_oldBase;
    zulPakFileLocal* m_oldPak = nullptr;
};

TEST_F(ScreenshotTest, ScreenshotTakesTheNextFreeNumberAndKeepsEveryPixel)
{
    for (int n = 0; n < 5; ++n)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "shot%03d.png", n);
        std::ofstream(dir.File(name)) << "x";
    }
    Cmd_ExecuteString("screenshot");
    ASSERT_TRUE(HostFileExists(dir.File("shot005.png")));
    EXPECT_NE(app.app.printed.find("Saved Screenshot "), std::string::npos);
    zulImage image;
    ASSERT_TRUE(Decode("shot005.png", image));
    ASSERT_EQ(image.width, 6);
    ASSERT_EQ(image.height, 4);
    for (size_t i = 0; i < back.rgba.size(); ++i)
        EXPECT_EQ(image.data[i], i % 4 == 3 ? 255 : back.rgba[i]) << i;

    // JPEG files are counted apart, from 000.
    Cvar_Set("cl_saveScreenshotsAsJPEG", "1");
    Cmd_ExecuteString("screenshot");
    EXPECT_TRUE(HostFileExists(dir.File("shot000.jpg")));
    zulImage jpeg;
    EXPECT_TRUE(Decode("shot000.jpg", jpeg));
    EXPECT_EQ(jpeg.width, 6);
}

// A back buffer that cannot be read (none, or not of the window's size)
// leaves no file and says so instead of reporting a saved screenshot.
TEST_F(ScreenshotTest, AnUnreadableBackBufferSavesNothing)
{
    for (size_t size : {size_t(0), back.rgba.size() - 4})
    {
        SCOPED_TRACE(size);
        app.app.printed.clear();
        app.app.warnings.clear();
        rhi.state.backBuffer.assign(back.rgba.begin(), back.rgba.begin() + (long)size);
        Cmd_ExecuteString("screenshot");
        EXPECT_FALSE(HostFileExists(dir.File("shot000.png")));
        EXPECT_EQ(app.app.printed.find("Saved Screenshot"), std::string::npos);
        EXPECT_NE(app.app.warnings.find("the back buffer could not be read"), std::string::npos);
    }
}

TEST_F(ScreenshotTest, BugReportsWriteAnImageAndAnEmptyTextInsideTheBaseFolder)
{
    Cmd_ExecuteString("bugit");
    Cmd_ExecuteString("bugit two words");
    EXPECT_NE(app.app.printed.find("bugit <title for the bug to report>\n"), std::string::npos);
    EXPECT_FALSE(HostFileExists(dir.File("two.txt")));

    Cmd_ExecuteString("bugit door_stuck-1");
    EXPECT_TRUE(HostFileExists(dir.File("door_stuck-1.txt")));
    EXPECT_EQ(ReadHost(dir.File("door_stuck-1.txt")), "");
    zulImage image;
    EXPECT_TRUE(Decode("door_stuck-1.jpg", image));
    EXPECT_NE(app.app.printed.find("Wrote "), std::string::npos);

    // Separators, "..", drive prefixes and other characters are dropped.
    EXPECT_EQ(zulScreenshots::SafeTitle("../../etc/passwd"), "etcpasswd");
    EXPECT_EQ(zulScreenshots::SafeTitle("C:\\Windows\\x y"), "CWindowsxy");
    zulScreenshots::WriteBugReport("../escape");
    EXPECT_TRUE(HostFileExists(dir.File("escape.txt")));
    app.app.warnings.clear();
    zulScreenshots::WriteBugReport("../..");
    EXPECT_NE(app.app.warnings.find("bugit: the title"), std::string::npos);
}

TEST_F(ScreenshotTest, TheOpenConsoleDrawsItsPanelAndText)
{
    pak.files[zulFont::kDefaultFontPath] = ReadHost(ZUL_TEST_FONT_FILE);
    Cvar_Set("v_width", "640");
    Cvar_Set("v_height", "480");
    zulConsole console;
    console.Init();
    console.PrintLine(zulColor{255, 0, 0, 255}, "hello");
    rhi.ClearLog();
    console.Draw();
    // Closed: nothing but state.
    EXPECT_TRUE(rhi.Calls("DrawElements").empty());
    console.m_state = zulConsole::STATE_OPEN;
    console.Draw();
    const std::vector<std::string> draws = rhi.Calls("DrawElements");
    ASSERT_GE(draws.size(), 2u);
    EXPECT_EQ(draws[0], "DrawElements 0 18 0"); // the panel's three quads
}
// The overlay draws nothing while every group is off, and a row per
// enabled stat with its shade, name and value once its group is on.
TEST_F(ScreenshotTest, TheStatisticsOverlayDrawsEnabledGroupsOnly)
{
    pak.files[zulFont::kDefaultFontPath] = ReadHost(ZUL_TEST_FONT_FILE);
    rhi.state.SetDrawState(rhi.state.GetDrawState().SetViewport(0, 0, 640, 480));
    static zulStatGroup group("Overlay Test", "overlaytest");
    zulStatSimpleCounter counter("Frames Drawn", &group);
    counter.m_value = 42;
    rhi.ClearLog();
    zulStatGroup::DrawAll();
    EXPECT_TRUE(rhi.Calls("DrawElements").empty());
    Cmd_ExecuteString("stat overlaytest");
    zulStatGroup::DrawAll();
    // The heading, the row's shade, its name and its value.
    EXPECT_GE(rhi.Calls("DrawElements").size(), 4u);
    Cmd_ExecuteString("stat overlaytest");
    counter.Unlink();
}
} // namespace
