// The live platform application on Windows: the SDL level with the Win32
// overrides (debugger output, locale, window handle and icon, URLs,
// structured exceptions and the immediate end with exit code 3).
#pragma once
#include "zulEngine/source/platform/sdl/platformAppSDL.h"

class zulPlatformAppSDLWindows : public zulPlatformAppSDL
{
public:
    void DebugOutput(const char* text) override;
    void DebugBreak() override;
    const char* GetLocaleName() override;
    // Fatal when the window-manager information cannot be had.
    void* GetNativeWindowHandle() override;
    [[noreturn]] void TerminateProcess() override;
    void RaiseException(u32 code) override;
    void* OpenURL(const char* target) override;
    void SetWindowIcon() override;
};
