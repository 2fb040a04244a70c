// The low-level keyboard hook: while the game window is full screen the
// Windows keys do not reach the system (no start menu over the game).
#include "zulEngine/source/platform/windows/winHeaders.h"

#include "zulEngine/source/platform/input.h"
#include "zulEngine/source/platform/sdl/platformAppSDL.h"

namespace
{
HHOOK s_hook;

LRESULT CALLBACK KeyboardHook(int code, WPARAM message, LPARAM data)
{
    if (code == HC_ACTION && (message == WM_KEYDOWN || message == WM_KEYUP))
    {
        const KBDLLHOOKSTRUCT* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
        auto* app = dynamic_cast<zulPlatformAppSDL*>(zulPlatform::cApp);
        if ((key->vkCode == VK_LWIN || key->vkCode == VK_RWIN) && app && !app->IsWindowed())
            return 1;
    }
    return CallNextHookEx(s_hook, code, message, data);
}
} // namespace

void zulPlatform::InstallKeyboardHook()
{
    if (!s_hook)
        s_hook = SetWindowsHookExA(WH_KEYBOARD_LL, KeyboardHook, GetModuleHandleA(nullptr), 0);
}

void zulPlatform::RemoveKeyboardHook()
{
    if (s_hook)
        UnhookWindowsHookEx(s_hook);
    s_hook = nullptr;
}
