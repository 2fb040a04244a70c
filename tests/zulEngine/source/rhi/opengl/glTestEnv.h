// One OpenGL back end for the whole test program: an SDL window with its
// context (offscreen driver without a display), a package with the engine's
// shader sources plus test programs, and the back end started through its
// adapter's factory and the three Inits.
//
// Usage: zulgltest::Env& env = zulgltest::Env::Get();   // skips the test without GL
#pragma once
#include <string>

#include "tests/support/recordingApp.h"
#include "tests/support/tempDir.h"
#include "zulEngine/source/platform/sdl/platformAppSDL.h"

namespace zulgltest
{
class GLApp : public zultest::RecordingAppOf<zulPlatformAppSDL>
{
public:
    bool configExists = true;
    bool ConfigFileExists(const char*, int) override { return configExists; }
};

class Env
{
public:
    static Env& Get();
    bool started = false;
    std::string failure;
    GLApp* app = nullptr;
    zultest::TempDir* dir = nullptr;
};

constexpr int kWidth = 64;
constexpr int kHeight = 48;
} // namespace zulgltest
