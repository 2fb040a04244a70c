// One "d3d11" back end for the whole test program: an SDL window (Wine's
// Direct3D 11 draws through Mesa on the X server of the test run), a package
// with the engine's shader sources plus test programs, and the back end
// started through its factory and the three Inits, compiling from source.
//
// Usage: zuld3dtest::Env& env = zuld3dtest::Env::Get();   // started, or why not
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "tests/support/recordingApp.h"
#include "tests/support/tempDir.h"
#include "zulEngine/source/platform/windows/platformAppWindows.h"

namespace zuld3dtest
{
class App : public zultest::RecordingAppOf<zulPlatformAppSDLWindows>
{
public:
    bool ConfigFileExists(const char*, int) override { return true; }
};

class Env
{
public:
    static Env& Get();
    // Writes a package of name/text pairs into the base folder and mounts it
    // as an add-on (later packages win).
    void Mount(const char* package, const std::vector<std::pair<std::string, std::string>>& files);

    bool started = false;
    std::string failure;
    App* app = nullptr;
    zultest::TempDir* dir = nullptr;
};

constexpr int kWidth = 64;
constexpr int kHeight = 48;
} // namespace zuld3dtest
