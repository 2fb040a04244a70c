// One "vulkan" back end for the composite read-back test (gl/
// vdCompositeGL_test.cpp built with VD_COMPOSITE_VULKAN): an SDL window made
// for Vulkan on the test run's X server (lavapipe draws), the engine's shader
// sources mounted with the demo package's Vulkan shader archive, and the back
// end started through its factory and the three Inits as the program starts
// it (programs from the archive, not compiled).
//
// Usage: zulvkcomposite::Env& env = zulvkcomposite::Env::Get();   // started, or why not
#pragma once
#include <string>

#include "tests/support/recordingApp.h"
#include "tests/support/tempDir.h"
#include "zulEngine/source/platform/sdl/platformAppSDL.h"

namespace zulvkcomposite
{
class App : public zultest::RecordingAppOf<zulPlatformAppSDL>
{
public:
    bool ConfigFileExists(const char*, int) override { return true; }
};

class Env
{
public:
    static Env& Get();
    bool started = false;
    std::string failure;
    App* app = nullptr;
    zultest::TempDir* dir = nullptr;
};
} // namespace zulvkcomposite
