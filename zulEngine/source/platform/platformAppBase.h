// The platform's share of the application (common/platformApp.h): the
// start-up sequence, quit and shutdown, the video restart and the
// configuration files, which reach the engine, the cvars and the packages.
// The SDL application derives from it, and so do test doubles that need the
// real steps.
#pragma once
#include "zulEngine/source/common/platformApp.h"

class zulPlatformAppBase : public zulPlatformApp
{
public:
    void CheckVideoRestart() override;
    int Main(int argc, char** argv) override;
    [[noreturn]] void ExitNow() override;
    void RequestQuit() override;
    void Shutdown() override;
    bool ConfigFileExists(const char* name, int user) override;
    bool ExecConfigFile(const char* name, int user, const zulCmdAllowList* allowed = nullptr) override;
    bool WriteConfigFile(const char* name, int user, bool unused = false) override;
};
