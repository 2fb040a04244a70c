// The SDL level of the platform application: window, message boxes, base and
// preference paths, the fatal error and the orderly end over SDL2. The OS
// level (POSIX or Windows) derives from it and is the live object.
#pragma once
#include "zulEngine/source/platform/platformApp.h"

class zulPlatformAppSDL : public zulPlatformApp
{
public:
    using zulPlatformApp::GetUserPath;
    using zulPlatformApp::ShowMessageBox;

    ~zulPlatformAppSDL() override;

    [[noreturn]] void ExitNow() override;
    void Shutdown() override;
    u32 GetWindowFlags() override;
    void SetWindowTitle(const char* title) override;
    void SetWindowGrab(bool grab) override;
    const char* GetBasePath() override;
    [[noreturn]] void Error(const char* format, ...) override;
    int AskYesNo(const char* format, ...) override;
    int ShowMessageBox(const zulMessageBoxDesc& desc) override;
    int GetCPUCount() override;
    std::string GetUserPath(const char* organisation, const char* application) override;
    [[noreturn]] void TerminateProcess() override;
    SDL_Window* GetWindow() override { return m_window; }

protected:
    // Shows a box, or under ZUL_HEADLESS=1 logs it and answers with the
    // return-key default. The id pressed, -1 when none.
    // With tagged set the button copy is made in the "static" memory tag.
    int RunMessageBox(const zulMessageBoxDesc& desc, SDL_Window* parent, bool tagged = false);

    char* m_basePath = nullptr;
};
