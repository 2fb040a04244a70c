// The SDL level of the platform application: window, message boxes, base and
// preference paths, the fatal error and the orderly end over SDL2. The OS
// level (POSIX or Windows) derives from it and is the live object.
#pragma once
#include "zulEngine/source/platform/platformAppBase.h"
#include "zulEngine/source/platform/renderBackEnds.h"
#include "zulEngine/source/platform/video.h"

class zulPlatformAppSDL : public zulPlatformAppBase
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

    // Window and display modes (videoSDL.cpp).
    bool InitVideo() override;
    void DestroyWindow() override;
    void GetDisplayModes(zulDisplayModeList& list) override;
    void GetAllDisplayModes(zulDisplayModeList& list) override;
    int GetMonitorDisplayModes(zulDisplayModeList& list, int display) override;
    int GetDesktopMode(zulDisplayModeList& list, int display) override;
    void GetDesktopModes(zulDisplayModeList& list) override;
    bool GetUsableBounds(int display, int& x, int& y, int& w, int& h) override;
    const char* GetDisplayName(int display) override;
    void ApplyDisplayRestart() override;
    void SetWindowSize(int width, int height) override;
    void SetVSync() override;
    const char* GetClipboardText() override;
    void SetClipboardText(const char* text) override;
    void* LoadLibrary(const char* name) override;
    void* GetProcAddress(void* library, const char* name) override;
    void* GLGetProcAddress(const char* name) override;
    void UnloadLibrary(void* library) override;
    // First-run defaults: the desktop mode of display 0, unless a user
    // configuration exists.
    void SetupFirstTimeResolutionSetting();
    // Centred on the chosen display unless "-xpos"/"-ypos" say otherwise.
    virtual bool CreateWindow(u32 flags);

    i32 GetWidth() const { return m_windowWidth; }
    i32 GetHeight() const { return m_windowHeight; }
    bool IsWindowed() const { return m_windowed; }
    f32 GetAspect() const { return m_aspect; }
    f32 GetInvArea() const { return m_invArea; }
    void* GetGLContext() const { return m_glContext; }

protected:
    // Shows a box, or under ZUL_HEADLESS=1 logs it and answers with the
    // return-key default. The id pressed, -1 when none.
    // With tagged set the button copy is made in the "static" memory tag.
    int RunMessageBox(const zulMessageBoxDesc& desc, SDL_Window* parent, bool tagged = false);

    // The OpenGL attributes set before an OpenGL window is made; the
    // accumulation buffer and alpha can be left out when a server has no
    // visual with them.
    virtual void SetGLAttributes(bool accumulation, bool alpha);
    // The full-screen window's size made that of the display mode it gets.
    void FitToDisplayMode();
    // The window made with flags, or when that is refused, made windowed,
    // then without accumulation buffer or alpha, then for the back end's
    // fallback family (kind becomes its kind). False when none could be made.
    bool CreateWindowFallingBack(u32 flags, zulWindowKind& kind, const zulRenderBackEnd* backEnd,
                                 int displayHeight);

    char* m_basePath = nullptr;
    // SDL's clipboard text of the last GetClipboardText, freed on the next.
    char* m_clipboard = nullptr;
};
