// The platform application: the one object through which every subsystem
// prints, warns, logs, ends the program on a fatal error, asks the user a
// question and reads the command line. Reached as zulPlatform::cApp; the live
// object is the SDL application with the OS overrides of the target (POSIX on
// Linux, Windows on Windows). Its Main is the program's start-up sequence.
//
// Usage: zulPlatform::cApp->Printf("loaded %s\n", name);
//        zulPlatform::cApp->Error("zulFoo::Bar - %s", why);   // never returns
//
// The interface and its portable bodies (messages, the log, the command line)
// live in the base library; the start-up sequence, quit and shutdown, the
// video restart and the configuration files are the platform's
// (platform/platformAppBase.h).
//
// Window and display-mode operations and the configuration-file operations
// only have their slots and defaults here; their bodies live with the video
// and configuration code.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>

#include "zulEngine/source/common/provider.h"
#include "zulEngine/source/common/ztypes.h"

struct SDL_Window;

struct zulColor
{
    u8 r, g, b, a;
};

// The shared console colours.
namespace zulColors
{
constexpr zulColor White = {255, 255, 255, 255};
constexpr zulColor Yellow = {255, 255, 0, 255};
constexpr zulColor LightGrey = {224, 224, 224, 255};
constexpr zulColor Cyan = {0, 255, 255, 255};
constexpr zulColor Green = {0, 255, 0, 255};
} // namespace zulColors

// Message-box flags and button flags (the values SDL uses).
enum : u32
{
    ZUL_MESSAGEBOX_ERROR = 0x10,
    ZUL_MESSAGEBOX_WARNING = 0x20,
    ZUL_MESSAGEBOX_INFORMATION = 0x40,
    ZUL_MESSAGEBOX_RETURNKEY_DEFAULT = 0x1,
    ZUL_MESSAGEBOX_ESCAPEKEY_DEFAULT = 0x2,
};

struct zulMessageBoxButton
{
    u32 flags;
    i32 id;
    const char* text;
};

struct zulMessageBoxDesc
{
    u32 flags;
    const char* title;
    const char* message;
    i32 buttonCount;
    const zulMessageBoxButton* buttons;
};

struct zulDateTime
{
    i32 seconds;
    i32 minutes;
    i32 hours;
    i32 day;          // of the month
    i32 month;        // 0-11
    i32 year;         // years since 1900
    std::string text; // asctime form
};

struct zulDisplayMode;
struct zulCmdAllowList;
class zulDisplayModeList;

class zulPlatformApp
{
public:
    zulPlatformApp() = default;
    zulPlatformApp(const zulPlatformApp&) = delete;
    zulPlatformApp& operator=(const zulPlatformApp&) = delete;
    virtual ~zulPlatformApp() {}

    // Window and restarts.
    virtual void DestroyWindow() {}
    virtual void Restart();
    virtual void RestartRHI();
    virtual void CheckVideoRestart() = 0;
    virtual void GetDisplayModes(zulDisplayModeList& list) {}
    virtual void GetAllDisplayModes(zulDisplayModeList& list) {}
    virtual int GetMonitorDisplayModes(zulDisplayModeList& list, int display) { return 0; }
    virtual int GetDesktopMode(zulDisplayModeList& list, int display) { return 0; }
    virtual void GetDesktopModes(zulDisplayModeList& list) {}
    virtual bool GetUsableBounds(int display, int& x, int& y, int& w, int& h) { return false; }
    virtual const char* GetDisplayName(int display) { return nullptr; }
    virtual void ApplyDisplayRestart() {}

    // Start-up: the program's main hands over here; returns only when the
    // engine's Run returns (which it does not in normal operation).
    virtual int Main(int argc, char** argv) = 0;
    virtual void Reserved14() {}
    virtual void Reserved15() {}
    [[noreturn]] virtual void ExitNow() = 0;
    virtual void RequestQuit() = 0;
    virtual void Shutdown() = 0;
    virtual bool InitVideo() { return false; }
    virtual void SetVSync() {}

    // Command line: index (1 or more) of the argument equal to text ignoring
    // case, 0 if absent.
    virtual int CheckParm(const char* text);

    // Configuration files (bodies in platformAppConfig.cpp): user folder, then
    // base folder, then packages; "-safemode" hides zulengine.cfg.
    virtual bool ConfigFileExists(const char* name, int user) = 0;
    virtual bool ExecConfigFile(const char* name, int user, const zulCmdAllowList* allowed = nullptr) = 0;
    virtual bool WriteConfigFile(const char* name, int user, bool unused = false) = 0;
    virtual const char* GetPlatformName() { return "Standard PC Platform"; }
    virtual const char* GetDefaultConfigName() { return "default.cfg"; }
    virtual bool Reserved27() { return true; }
    virtual u32 GetWindowFlags() { return 0; }
    virtual const char* GetWindowTitle() { return m_title.c_str(); }
    virtual void SetWindowTitle(const char* title) { m_title = title ? title : ""; }
    virtual void SetWindowGrab(bool grab) {}
    // The executable's folder, ending in a separator.
    virtual const char* GetBasePath() { return ""; }

    // Messages. Printf white, Warning yellow, DPrintf light grey and only with
    // the cvar "developer" on; each goes to the console line by line and to
    // LogLine.
    virtual void DebugOutput(const char* text);
    virtual void LogLine(const char* format, ...);
    virtual void Printf(const char* format, ...);
    virtual void CPrintf(zulColor colour, const char* format, ...);
    virtual void Warning(const char* format, ...);
    virtual void VWarning(const char* format, va_list args);
    virtual void DPrintf(const char* format, ...);

    // The fatal error: logs, shows the "Error" box (logged only under
    // ZUL_HEADLESS=1) and ends the process with exit code 3.
    [[noreturn]] virtual void Error(const char* format, ...) = 0;
    // 0 for "Yes", 1 for "No", -1 when dismissed.
    virtual int AskYesNo(const char* format, ...) { return -1; }
    // The id of the chosen button, -1 when none, -2 when no box can be shown.
    virtual int ShowMessageBox(const zulMessageBoxDesc& desc) { return -1; }

    virtual const char* GetClipboardText() { return nullptr; }
    virtual void SetClipboardText(const char* text) {}
    virtual void* LoadLibrary(const char* name) { return nullptr; }
    virtual void* GetProcAddress(void* library, const char* name) { return nullptr; }
    virtual void* GLGetProcAddress(const char* name) { return nullptr; }
    virtual void UnloadLibrary(void* library) {}

    virtual void GetLocalTime(zulDateTime& out);
    virtual void DebugBreak() {}
    virtual int GetCPUCount();
    virtual const char* GetLocaleName() { return "en-US"; }
    virtual void* GetNativeWindowHandle() { return nullptr; }
    virtual void Reserved54() {}
    virtual void SetWindowSize(int width, int height) {}
    // The "-userpath" folder, else the per-user preference folder, else the
    // base path; always ends in a separator.
    virtual std::string GetUserPath(const char* organisation, const char* application);
    // Ends the process at once with exit code 3.
    [[noreturn]] virtual void TerminateProcess();
    virtual void RaiseException(u32 code) {}
    virtual SDL_Window* GetWindow() { return nullptr; }
    virtual bool Reserved60() { return false; }
    virtual void Reserved61() {}
    virtual void Reserved62() {}
    virtual void* OpenURL(const char* target) { return nullptr; }
    virtual void RedirectStdout();
    virtual void RedirectStderr();
    virtual void SetWindowIcon() {}

    // Convenience over ShowMessageBox: buttons numbered 0..count-1 in order,
    // the default one answering both the return and the escape key.
    int ShowMessageBox(u32 flags, const char* title, const char* message, int buttonCount,
                       const char* const* buttonTexts, int defaultButton);
    // The user path with the product's organisation and application names.
    const char* GetUserPath();

    int Argc() const { return m_argc; }
    char** Argv() const { return m_argv; }
    void SetArgs(int argc, char** argv)
    {
        m_argc = argc;
        m_argv = argv;
    }
    bool IsShuttingDown() const { return m_shuttingDown; }
    bool IsVideoRestartRequested() const { return m_videoRestart; }
    bool IsRHIRestartRequested() const { return m_rhiRestart; }
    // The window's client size in pixels, as the last video mode set it.
    i32 GetWindowWidth() const { return m_windowWidth; }
    i32 GetWindowHeight() const { return m_windowHeight; }
    FILE* StdoutFile() const { return m_stdoutFile; }
    FILE* StderrFile() const { return m_stderrFile; }

protected:
    // Reopens one standard stream on a file in the base path, a numbered one
    // (stdout2.txt) when another running copy holds the file; null on failure.
    FILE* ReopenOnBaseFile(FILE* stream, const char* name);
    void PrintColoured(zulColor colour, const char* text);

    std::string m_userPath;
    i32 m_windowWidth = 0;
    i32 m_windowHeight = 0;
    i32 m_displayCount = 0;
    i32 m_displayIndex = 0;
    f32 m_aspect = 0.0f;
    f32 m_invArea = 0.0f;
    bool m_windowed = false;
    bool m_shuttingDown = false;
    FILE* m_stdoutFile = nullptr;
    FILE* m_stderrFile = nullptr;
    // Which running copy's log files this one writes (1 the plain names).
    int m_logCopy = 0;
    int m_argc = 0;
    char** m_argv = nullptr;
    bool m_videoRestart = false;
    bool m_rhiRestart = false;
    SDL_Window* m_window = nullptr;
    void* m_glContext = nullptr;
    std::string m_title;
    bool m_bordersKnown = false;
    i32 m_borderTop = 0;
    i32 m_borderBottom = 0;
    i32 m_borderLeft = 0;
    i32 m_borderRight = 0;
    std::string m_userPathCache;
};

// The rendering side of a video or RHI restart (flushing the command lists,
// releasing and restarting the RHI and renderer), which the renderer
// implements once a back end's adapter exists.
class zulVideoRestart
{
public:
    virtual ~zulVideoRestart() {}

    virtual void BeforeRestart(bool video) = 0;
    virtual void AfterRestart(bool video) = 0;
};

// Without a renderer a restart only remakes the window.
class zulVideoRestartNone : public zulVideoRestart
{
public:
    void BeforeRestart(bool) override {}
    void AfterRestart(bool) override {}
};
template <> zulVideoRestart* zulInstalled<zulVideoRestart>();

namespace zulPlatform
{
extern zulPlatformApp* cApp;

// The engine console's print-line operation; set by the console when it
// exists. Printf and its kind hand it one line at a time (no newline).
using ConsolePrintLineFn = void (*)(zulColor colour, const char* line);
void SetConsolePrintLine(ConsolePrintLineFn fn);
// One line straight to the engine console (nothing before it exists).
void ConsolePrintLine(zulColor colour, const char* line);

// Test seam: when set, Error hands the formatted message to this function
// first. A double throws to unwind the test; if it returns, the real fatal
// path follows. Returns the previous handler.
using FatalErrorHandler = void (*)(const char* message);
FatalErrorHandler SetFatalErrorHandler(FatalErrorHandler handler);
FatalErrorHandler GetFatalErrorHandler();

// Start-up step run by Main before the engine's Init: starts the save thread
// of the user-data service; set by that service.
using StartupFn = void (*)();
void SetUserDataStartup(StartupFn fn);

// Installs the renderer's side of a restart (null puts the default back).
void Install(zulVideoRestart* restart);
zulVideoRestart& VideoRestart();

// True when ZUL_HEADLESS=1: modal boxes are logged and answered by default.
bool IsHeadless();

// Settings the application reads from cvars: "developer" and "zf_basepath".
bool DeveloperMode();
// The folder of zf_basepath, or the application's base path while unset.
std::string BaseFolder();
// The text of a cvar by name, "" when it does not exist.
std::string CvarString(const char* name);
} // namespace zulPlatform
