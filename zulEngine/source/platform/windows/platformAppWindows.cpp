// The one static platform application object of the Windows build.
#include "zulEngine/source/platform/windows/platformAppWindows.h"
#include "zulEngine/source/platform/platformBodies.h"

#include "zulEngine/source/platform/windows/platformFileWindows.h"
#include "zulEngine/source/platform/windows/winHeaders.h"
#include <shellapi.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>
#include <string>

namespace
{
zulPlatformAppSDLWindows s_app;

// The window's handle, or null when there is no window or SDL cannot say.
HWND QueryWindowHandle(SDL_Window* window, bool& failed)
{
    // The flag tells the two null results apart: no window leaves it false, a failed SDL query
    // sets it.
    failed = false;
    if (!window)
        return nullptr;
    SDL_SysWMinfo info;
    // SDL reads the version from the structure to learn which layout the caller was built with, so
    // it must be filled in before the query.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info))
    {
        failed = true;
        return nullptr;
    }
    return info.info.win.window;
}
} // namespace

zulPlatformApp* zulPlatform::AppBody()
{
    return &s_app;
}

void zulPlatformAppSDLWindows::DebugOutput(const char* text)
{
    if (!text)
        return;
    OutputDebugStringA(text);
    // The text is passed as an argument, not as the format, so a percent sign in it is printed as
    // it stands.
    printf("%s", text);
}

void zulPlatformAppSDLWindows::DebugBreak()
{
    ::DebugBreak();
}

const char* zulPlatformAppSDLWindows::GetLocaleName()
{
    // The result points into this one buffer, which a later call rewrites. Being static it starts
    // empty, so a failed first query leads to the "en-US" fallback below.
    static char name[6];
    wchar_t wide[LOCALE_NAME_MAX_LENGTH];
    if (GetUserDefaultLocaleName(wide, LOCALE_NAME_MAX_LENGTH) > 0)
    {
        // "en-US" form: the first five characters.
        int i = 0;
        // Five characters and the terminator fill the buffer: "de-DE" fits exactly, a longer name
        // is cut. A character outside ASCII becomes a question mark.
        for (; i < 5 && wide[i]; ++i)
            name[i] = (char)(wide[i] < 128 ? wide[i] : '?');
        name[i] = 0;
    }
    if (!name[0])
        return "en-US";
    return name;
}

void* zulPlatformAppSDLWindows::GetNativeWindowHandle()
{
    bool failed = false;
    // Without a window the result is a plain null; only a failed query raises the error.
    HWND hwnd = QueryWindowHandle(GetWindow(), failed);
    if (failed)
        Error("zulPlatformAppSDL::GetNativeWindowHandle: Unable to obtain window information\n");
    return hwnd;
}

void zulPlatformAppSDLWindows::TerminateProcess()
{
    // Ending the process at once skips the C library's own flush at exit, so buffered output would
    // be lost without these two calls.
    fflush(stdout);
    fflush(stderr);
    ::TerminateProcess(GetCurrentProcess(), 3);
    // Not reached; keeps the promise of never returning.
    ExitProcess(3);
}

void zulPlatformAppSDLWindows::RaiseException(u32 code)
{
    ::RaiseException(code, 0, 0, nullptr);
}

void* zulPlatformAppSDLWindows::OpenURL(const char* target)
{
    HWND hwnd = (HWND)GetNativeWindowHandle();
    // ShellExecuteW reports success as a value above 32, not as a real instance handle; the caller
    // gets that value unchanged.
    HINSTANCE result = ShellExecuteW(hwnd, L"open", zulPlatformFileWindows::ToWide(target).c_str(), nullptr,
                                     nullptr, SW_SHOWNORMAL);
    if (hwnd)
        ShowWindow(hwnd, SW_MINIMIZE);
    return (void*)result;
}

void zulPlatformAppSDLWindows::SetWindowIcon()
{
    bool failed = false;
    HWND hwnd = QueryWindowHandle(GetWindow(), failed);
    // A failed query is passed over here without the error that GetNativeWindowHandle raises; the
    // window merely keeps its icon.
    if (!hwnd)
        return;
    // LoadIconW returns a shared icon, which must not be destroyed; one handle therefore serves
    // both sizes.
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(102));
    SendMessageW(hwnd, WM_SETICON, ICON_SMALL, (LPARAM)icon);
    SendMessageW(hwnd, WM_SETICON, ICON_BIG, (LPARAM)icon);
}
