// The splash: shown from splash/splash.bmp in the executable's folder when it
// exists, silently skipped when it does not; and the platform console's
// refusal without "-stdout".
#include "zulEngine/source/platform/platformSplash.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdlib>
#include <string>

#include "tests/support/childProcess.h"
#include "tests/support/tempDir.h"
#include "zulEngine/source/common/platformConsole.h"
#include "nativePlatformApp.h"

namespace
{
class FolderApp : public zultest::NativePlatformApp
{
public:
    // GetBasePath hands out a pointer into this string, so it must not change while a caller still
    // holds that pointer.
    std::string base;
    std::string logged;
    const char* GetBasePath() override { return base.c_str(); }
    void DebugOutput(const char* text) override { logged += text; }
};

class SplashTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zultest::SetEnv("SDL_VIDEODRIVER", "dummy");
        m_old = zulPlatform::cApp;
        app.base = dir.Path() + "/";
        zulPlatform::cApp = &app;
    }
    void TearDown() override
    {
        // Hiding comes first, while this fixture's application is still installed, so a test that
        // stopped half way leaves no splash to the next one.
        zulPlatform::cSplash->Hide();
        zulPlatform::cApp = m_old;
    }
    zultest::TempDir dir;
    FolderApp app;

private:
    zulPlatformApp* m_old = nullptr;
};
} // namespace

TEST_F(SplashTest, MissingPictureLeavesItHiddenWithoutAMessage)
{
    zulPlatform::cSplash->Show();
    EXPECT_FALSE(zulPlatform::cSplash->IsShown());
    EXPECT_EQ(app.logged, "");
}

TEST_F(SplashTest, PictureIsShownAndHidden)
{
    // SDL_SaveBMP does not create folders; writing this small file makes the "splash" folder exist
    // before the picture is saved.
    dir.Write("splash/keep", "");
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormat(0, 40, 30, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(picture, nullptr);
    SDL_FillRect(picture, nullptr, 0xff336699);
    ASSERT_EQ(SDL_SaveBMP(picture, dir.File("splash/splash.bmp").c_str()), 0);
    SDL_FreeSurface(picture);

    zulPlatform::cSplash->Show();
    // The assertion carries SDL's own error text, because IsShown only tells that showing failed
    // and not why.
    ASSERT_TRUE(zulPlatform::cSplash->IsShown()) << SDL_GetError();
    zulPlatform::cSplash->Hide();
    EXPECT_FALSE(zulPlatform::cSplash->IsShown());
    zulPlatform::cSplash->Hide(); // hiding twice is harmless
}

TEST_F(SplashTest, ConsoleWithoutStdoutOptionStaysOff)
{
    const char* args[] = {"prog"};
    // The count of 1 bounds the array, which has no null at its end. With the program name alone
    // there is no "-stdout", so ReadLine must return an empty line at once.
    app.SetArgs(1, (char**)args);
    zulPlatform::cConsole->Init();
    EXPECT_FALSE(zulPlatform::cConsole->IsActive());
    EXPECT_FALSE(zulPlatform::cConsole->UsesStdout());
    EXPECT_EQ(zulPlatform::cConsole->ReadLine(), "");
}
