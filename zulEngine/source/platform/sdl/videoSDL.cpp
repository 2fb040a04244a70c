// The game window over SDL: video start-up with its fall-backs, display
// modes, resizing, vertical sync, clipboard and dynamic libraries.
#include <SDL.h>
#include "zulEngine/source/platform/bind.h"
#include "zulEngine/source/platform/renderBackEnds.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/platform/input.h"
#include "zulEngine/source/platform/process.h"
#include "zulEngine/source/platform/sdl/platformAppSDL.h"
#include "zulEngine/source/platform/video.h"

// Width and height hold the size in effect as well as the wish: FitToDisplayMode, SetWindowSize
// and the first-run set-up write them back, and being archived they are kept for the next start.
static zulCvar v_width(zulCvar::kListed, "v_width", "1024", "Video resoultion width", CVF_INT | CVF_ARCHIVE);
static zulCvar v_height(zulCvar::kListed, "v_height", "768", "Video resolution height",
                        CVF_INT | CVF_ARCHIVE);
static zulCvar v_windowed(zulCvar::kListed, "v_windowed", "0", "Set either windowed or fullscreen mode",
                          CVF_BOOL | CVF_ARCHIVE);
static zulCvar v_borderless(zulCvar::kListed, "v_borderless", "0",
                            "Hide window border for non-fullscreen mode", CVF_BOOL | CVF_ARCHIVE);
static zulCvar v_refresh(zulCvar::kListed, "v_refresh", "60", "Video refresh rate (fullscreen only)",
                         CVF_INT | CVF_ARCHIVE);
static zulCvar v_vsync(zulCvar::kListed, "v_vsync", "1", "Vertical sync (0 = off, 1 = on, -1 = adaptive)",
                       CVF_INT | CVF_ARCHIVE);
static zulCvar v_displaymonitor(zulCvar::kListed, "v_displaymonitor", "0",
                                "Set index for which monitor to display", CVF_INT | CVF_ARCHIVE);
// An index into the list GetDisplayModes builds, used by ApplyDisplayRestart; a negative value
// asks for nothing. It is not archived, so it does not outlast the run.
static zulCvar v_displayrestart(zulCvar::kListed, "v_displayrestart", "-1",
                                "Internal use only - do not modify", CVF_INT);

namespace
{
const char* const kProductTitle = "Vantor Deep EE";

void SetCvarInt(zulCvar& cvar, int value)
{
    char text[32];
    snprintf(text, sizeof(text), "%i", value);
    cvar.Set(text);
}

// The window sizes SDL and the renderers can be asked for.
bool UsableWindowSize(int w, int h)
{
    const int kMaxSide = 16384;
    return w >= 1 && h >= 1 && w <= kMaxSide && h <= kMaxSide;
}

std::string RenderFamily()
{
    zulCvar* c = Cvar_Find("r_rhirenderfamily");
    return c ? c->GetString() : "";
}

// The window flags a back end's kind of window needs.
u32 WindowKindFlags(zulWindowKind kind)
{
    switch (kind)
    {
        case zulWindowKind::OpenGL:
            return SDL_WINDOW_OPENGL;
        case zulWindowKind::Vulkan:
            return SDL_WINDOW_VULKAN;
        case zulWindowKind::Plain:
            break;
    }
    return 0;
}

// The family the window falls back to, even when the command line named the
// one it replaces (that lock guards against the configuration files only).
void SetRenderFamily(const char* family)
{
    if (zulCvar* c = Cvar_Find("r_rhirenderfamily"))
    {
        c->SetCommandLineLock(false);
        c->Set(family);
    }
}

} // namespace

// Colour, depth and stencil as the OpenGL back end needs them; the
// accumulation buffer is asked for but not needed, and some servers offer no
// visual with one.
void zulPlatformAppSDL::SetGLAttributes(bool accumulation, bool alpha)
{
    // SDL reads these attributes when the window is made, so they must be set before CreateWindow
    // and set again before a retry with other values.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, alpha ? 8 : 0);
    const int accum = accumulation ? 8 : 0;
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, accum);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, accum);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, accum);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, accum);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_BUFFER_SIZE, alpha ? 32 : 24);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
}

namespace
{
// Height 0 gives aspect 0 instead of a division by zero. The pixel format is dropped, so two SDL
// modes that differ in format alone become equal entries.
zulDisplayMode ToMode(const SDL_DisplayMode& m, int display)
{
    zulDisplayMode mode;
    mode.width = m.w;
    mode.height = m.h;
    mode.refreshRate = m.refresh_rate;
    mode.displayIndex = display;
    mode.aspect = m.h ? (f32)m.w / (f32)m.h : 0.0f;
    return mode;
}

// The number after a command-line switch, or fallback when absent.
int ArgNumber(zulPlatformApp* app, const char* name, int fallback, bool* present = nullptr)
{
    // CheckParm's result is used as the switch's index in Argv, and 0 or less means not found. For
    // "-width 800" the number is read from the next argument; a switch that is last on the line
    // has none and gives fallback. present lets a caller tell "-xpos 0" from no switch.
    const int i = app->CheckParm(name);
    if (present)
        *present = i > 0 && i + 1 < app->Argc();
    if (i > 0 && i + 1 < app->Argc())
        return atoi(app->Argv()[i + 1]);
    return fallback;
}

std::string BuildDate()
{
    // __DATE__ is "Mmm dd yyyy" with the day padded by a blank.
    const char* date = __DATE__;
    // atoi skips the padding blank and stops at the one before the year, so a day written " 5"
    // comes out as 5. The year starts at offset 7.
    return std::string(date, 3) + " " + std::to_string(atoi(date + 4)) + " " + std::string(date + 7);
}
} // namespace

namespace
{
// Called by SetWindowSize after the new size is recorded; null means nobody is told.
zulPlatform::ResizeFn s_renderResize = nullptr;
} // namespace

ZUL_PROVIDER(zulVideoRHI, zulVideoRHINone, zulPlatform::VideoRHI, zulPlatform::Install, zulInstalled)
zulPlatform::ResizeFn zulPlatform::SetRenderResize(ResizeFn resize)
{
    return std::exchange(s_renderResize, resize);
}

// Acts when no zulengine.cfg exists, after video start-up and before ReadWindowSettings, which
// reads the cvars set here. If the desktop mode cannot be had, the size and refresh cvars keep
// their values.
void zulPlatformAppSDL::SetupFirstTimeResolutionSetting()
{
    if (ConfigFileExists("zulengine.cfg", 0))
        return;
    SetCvarInt(v_displaymonitor, 0);
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0)
    {
        Warning("zulSystemSDL::SetupFirstTimeResolutionSetting: %s\n", SDL_GetError());
        return;
    }
    SetCvarInt(v_width, mode.w);
    SetCvarInt(v_height, mode.h);
    // SDL gives 0 when the display does not tell its rate (a virtual or
    // remote display): the first run paces its frames by this setting, and
    // 0 would pace them at the slowest rate allowed.
    if (mode.refresh_rate > 0)
        SetCvarInt(v_refresh, mode.refresh_rate);
    m_displayCount = SDL_GetNumVideoDisplays();
    if (m_displayCount >= 2)
    {
        // With two or more displays the first run is borderless. As width and height were just set
        // to the desktop's, ReadWindowSettings finds desktopMatch true and WindowFlags picks SDL's
        // desktop full-screen mode.
        SetCvarInt(v_windowed, 1);
        SetCvarInt(v_borderless, 1);
    }
}

bool zulPlatformAppSDL::CreateWindow(u32 flags)
{
    bool hasX = false, hasY = false;
    // hasX and hasY are needed because 0 is a valid position. Each axis falls back to centred by
    // itself, so "-xpos 100" alone still centres the window vertically.
    const int x = ArgNumber(this, "-xpos", 0, &hasX);
    const int y = ArgNumber(this, "-ypos", 0, &hasY);
    const int centred = (int)SDL_WINDOWPOS_CENTERED_DISPLAY(m_displayIndex);
    m_title = std::string(kProductTitle) + "- Version Date: " + BuildDate();
    m_window = SDL_CreateWindow(m_title.c_str(), hasX ? x : centred, hasY ? y : centred, m_windowWidth,
                                m_windowHeight, flags);
    return m_window != nullptr;
}

namespace
{
// What the settings and the command line ask of the window.
struct WindowRequest
{
    bool windowed = false;
    bool borderless = false;
    // The borderless window is the size of the desktop, so it takes the
    // desktop's full-screen mode.
    bool desktopMatch = false;
    int width = 0;
    int height = 0;
    int display = 0;
};

void StartVideoSubsystem(zulPlatformApp* app)
{
    zulPlatform::KeepFreedMemory();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        app->Error("Failed to initialize SDL Video: %s", SDL_GetError());
    SDL_ShowCursor(SDL_DISABLE);
    app->Printf("SDL Initialized\n");
}

WindowRequest ReadWindowSettings(int displayCount)
{
    WindowRequest r;
    r.borderless = v_borderless.GetBool();
    r.windowed = v_windowed.GetBool();
    r.width = v_width.GetInt();
    r.height = v_height.GetInt();
    r.display = v_displaymonitor.GetInt();
    if (r.borderless)
    {
        SDL_DisplayMode desk;
        if (SDL_GetDesktopDisplayMode(r.display, &desk) == 0)
            r.desktopMatch = desk.w == r.width && desk.h == r.height;
    }
    // Brings a saved display number back to one that exists: 3 with two displays becomes 1, a
    // negative number becomes 0.
    if (r.display >= displayCount)
        r.display = displayCount > 0 ? displayCount - 1 : 0;
    if (r.display < 0)
        r.display = 0;
    return r;
}

void ApplyWindowArguments(zulPlatformApp* app, WindowRequest& r)
{
    // "-fullscreen" is looked at second, so it wins when both switches are given.
    if (app->CheckParm("-window"))
    {
        r.windowed = true;
        r.borderless = false;
    }
    if (app->CheckParm("-fullscreen"))
        r.windowed = false;
    const int w = ArgNumber(app, "-width", 0);
    const int h = ArgNumber(app, "-height", 0);
    // A size counts only as a pair; "-width 800" alone leaves the configured size as it is.
    if (w != 0 && h != 0)
    {
        r.width = w;
        r.height = h;
    }
}

void KeepUsableWindowSize(zulPlatformApp* app, WindowRequest& r)
{
    // Sides from 1 to 16384 pass. "-width -5" together with a height gets past the zero test in
    // ApplyWindowArguments and is caught here. The defaults replace the cvars too, so the unusable
    // size is not kept.
    if (UsableWindowSize(r.width, r.height))
        return;
    // A hand-edited config or a bad argument: start in the default mode
    // rather than fail further on.
    app->Warning("zulPlatformApp::InitVideo: a window of %d x %d cannot be made - using %s x %s\n", r.width,
                 r.height, v_width.GetDefault(), v_height.GetDefault());
    v_width.Set(v_width.GetDefault());
    v_height.Set(v_height.GetDefault());
    r.width = v_width.GetInt();
    r.height = v_height.GetInt();
}

// What the window is made for comes from the back end's row; a family
// without one gets a plain window.
const zulRenderBackEnd* WindowBackEnd(zulPlatformApp* app)
{
    const zulRenderBackEnd* backEnd = zulPlatform::FindRenderBackEnd(RenderFamily().c_str());
    zulVideoRHI& rhi = zulPlatform::VideoRHI();
    // Taken when the back end is no longer on the adapter list, for instance after
    // CreateWindowFallingBack removed it in an earlier InitVideo. The new family is written to the
    // cvar, so later reads name the family the window is made for.
    if (backEnd && backEnd->windowFallback && !rhi.HasAdapter(backEnd->name))
    {
        const zulRenderBackEnd* fallback = zulPlatform::FindRenderBackEnd(backEnd->windowFallback);
        app->Warning(
            "zulPlatformApp::InitVideo: %s has already been removed from adaptor list - falling back to "
            "%s...\n",
            backEnd->label, fallback ? fallback->label : backEnd->windowFallback);
        SetRenderFamily(backEnd->windowFallback);
        backEnd = fallback;
    }
    return backEnd;
}

u32 WindowFlags(zulWindowKind kind, const WindowRequest& r)
{
    u32 flags = WindowKindFlags(kind) | SDL_WINDOW_SHOWN | SDL_WINDOW_INPUT_FOCUS | SDL_WINDOW_MOUSE_FOCUS;
    // Full screen outranks borderless. A borderless window of the desktop's size uses
    // SDL_WINDOW_FULLSCREEN_DESKTOP, which covers the screen without a mode change; another size
    // just loses its border.
    if (!r.windowed)
        flags |= SDL_WINDOW_FULLSCREEN;
    else if (r.borderless)
        flags |= r.desktopMatch ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_BORDERLESS;
    return flags;
}

void SetFullscreenMode(zulPlatformApp* app, SDL_Window* window, int display, int width, int height)
{
    SDL_DisplayMode wanted = {};
    wanted.w = width;
    wanted.h = height;
    wanted.refresh_rate = v_refresh.GetInt();
    SDL_DisplayMode closest;
    // SDL looks for a mode at least as large as the wish and gives null when there is none.
    // FitToDisplayMode has already brought the size to one the display can show.
    if (!SDL_GetClosestDisplayMode(display, &wanted, &closest) ||
        SDL_SetWindowDisplayMode(window, &closest) != 0)
        app->Error("zulPlatformApp::InitVideo: Failed to set display mode (%s)", SDL_GetError());
}

void PrintDisplay(zulPlatformApp* app, int displayCount, int display)
{
    app->Printf("Available video displays: %i\n", displayCount);
    const char* displayName = SDL_GetDisplayName(display);
    app->Printf("Display monitor: %s\n", displayName ? displayName : "");
}

SDL_GLContext CreateGLContext(zulPlatformApp* app, SDL_Window* window)
{
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context)
    {
        // The text is copied so that it can be replaced. On Windows a failed call can leave the
        // system's message for "no error", which would mislead in an error box.
        std::string why = SDL_GetError();
        if (why.find("The operation completed successfully") != std::string::npos)
            why = "An unknown error occurred";
        app->Error("zulPlatformApp::InitVideo: Failed to create opengl context (%s)", why.c_str());
    }
    SDL_GL_MakeCurrent(window, context);
    return context;
}
} // namespace

// The retries give up the least first: full screen, then the accumulation buffer, then alpha, then
// the render family. kind, m_windowed and the window size are updated on the way, so the caller
// must read them again afterwards.
bool zulPlatformAppSDL::CreateWindowFallingBack(u32 flags, zulWindowKind& kind,
                                                const zulRenderBackEnd* backEnd, int displayHeight)
{
    if (CreateWindow(flags))
        return true;
    if (flags & SDL_WINDOW_FULLSCREEN)
    {
        Warning("zulPlatformApp::InitVideo: Unable to set fullscreen (%s) - trying windowed mode...\n",
                SDL_GetError());
        // SDL_WINDOW_FULLSCREEN_DESKTOP contains the SDL_WINDOW_FULLSCREEN bit, so this clears
        // both kinds of full screen.
        flags &= ~(u32)SDL_WINDOW_FULLSCREEN_DESKTOP;
        m_windowed = true;
        SetCvarInt(v_windowed, 1);
        // Leaves 64 pixels of the screen's height free and makes the window 4:3. For 1080: height
        // 1016, 1016 / 3 = 338 in whole numbers, width 338 * 4 = 1352.
        m_windowHeight = displayHeight - 64;
        m_windowWidth = (m_windowHeight / 3) * 4;
    }
    bool created = CreateWindow(flags);
    if (!created && kind == zulWindowKind::OpenGL)
    {
        // Servers without a visual that has an accumulation buffer (or
        // alpha) refuse the window; the renderer needs neither.
        Warning("zulPlatformApp::InitVideo: Failed to create window (%s) - trying without accumulation "
                "buffer...\n",
                SDL_GetError());
        SetGLAttributes(false, true);
        created = CreateWindow(flags);
        if (!created)
        {
            Warning("zulPlatformApp::InitVideo: Failed to create window (%s) - trying without alpha...\n",
                    SDL_GetError());
            SetGLAttributes(false, false);
            created = CreateWindow(flags);
        }
    }
    const zulRenderBackEnd* fallback = backEnd && backEnd->windowFallback
                                           ? zulPlatform::FindRenderBackEnd(backEnd->windowFallback)
                                           : nullptr;
    if (!created && fallback)
    {
        // The old kind's bit has to go before kind is changed, or the flags would ask for two
        // kinds of window at once.
        flags &= ~WindowKindFlags(kind);
        Warning("zulPlatformApp::InitVideo: Failed to initialize window for %s (%s) - trying %s mode...\n",
                backEnd->label, SDL_GetError(), fallback->label);
        // With the adapter gone, a later WindowBackEnd call goes straight to the fallback.
        zulPlatform::VideoRHI().RemoveAdapter(backEnd->name);
        SetRenderFamily(fallback->name);
        kind = fallback->window;
        if (kind == zulWindowKind::OpenGL)
            SetGLAttributes(true, true);
        flags |= WindowKindFlags(kind);
        created = CreateWindow(flags);
    }
    return created;
}

// Goes from the settings to a visible window in a fixed order: SDL video, first-run defaults,
// cvars, command line, size check, window, display mode, OpenGL context. Failures end in Error,
// which does not return, so the result is true whenever the call comes back.
bool zulPlatformAppSDL::InitVideo()
{
    StartVideoSubsystem(this);
    m_displayCount = SDL_GetNumVideoDisplays();
    m_videoRestart = false;
    m_rhiRestart = false;

    SetupFirstTimeResolutionSetting();
    WindowRequest request = ReadWindowSettings(m_displayCount);
    ApplyWindowArguments(this, request);
    KeepUsableWindowSize(this, request);
    m_windowed = request.windowed;
    m_windowWidth = request.width;
    m_windowHeight = request.height;
    m_displayIndex = request.display;
    if (!m_windowed)
        FitToDisplayMode();

    const zulRenderBackEnd* backEnd = WindowBackEnd(this);
    zulWindowKind kind = backEnd ? backEnd->window : zulWindowKind::Plain;
    if (kind == zulWindowKind::OpenGL)
        SetGLAttributes(true, true);
    const u32 flags = WindowFlags(kind, request);

    SDL_DisplayMode current = {};
    SDL_GetCurrentDisplayMode(m_displayIndex, &current);
    if (!CreateWindowFallingBack(flags, kind, backEnd, current.h))
        Error("zulPlatformApp::InitVideo: Failed to create window (%s)", SDL_GetError());

    // Some window systems do not report borders; m_bordersKnown says whether the four sizes may be
    // used.
    m_bordersKnown =
        SDL_GetWindowBordersSize(m_window, &m_borderTop, &m_borderLeft, &m_borderBottom, &m_borderRight) == 0;
    SetWindowIcon();
    // m_windowed is tested again rather than the request, because the fallback may have turned
    // full screen off; no display mode is set in that case.
    if (!m_windowed)
        SetFullscreenMode(this, m_window, m_displayIndex, m_windowWidth, m_windowHeight);
    PrintDisplay(this, m_displayCount, m_displayIndex);
    if (kind == zulWindowKind::OpenGL)
        m_glContext = CreateGLContext(this, m_window);

    SDL_DisableScreenSaver();
    // Zero sides give 0 rather than a division by zero. For 1920 x 1080 the aspect is about 1.78
    // and the inverse area 1 / 2073600.
    m_aspect = m_windowHeight ? (f32)m_windowWidth / (f32)m_windowHeight : 0.0f;
    m_invArea = m_windowWidth && m_windowHeight ? 1.0f / ((f32)m_windowWidth * (f32)m_windowHeight) : 0.0f;

    // The new window needs its mouse grab and focus state worked out again, provided that input
    // exists already.
    if (zulPlatform::cInput)
    {
        zulPlatform::cInput->UpdateMouseGrab();
        zulPlatform::cInput->UpdateFocus();
    }
    Printf("Video Initialized\n");
    return true;
}

// A full-screen window is as large as the display mode it gets, so it is
// made at that size: a size saved on another screen may be no mode of this
// one, and one larger than every mode would get none at all.
void zulPlatformAppSDL::FitToDisplayMode()
{
    zulDisplayModeList modes;
    const int count = SDL_GetNumDisplayModes(m_displayIndex);
    for (int i = 0; i < count; ++i)
    {
        SDL_DisplayMode sdl;
        if (SDL_GetDisplayMode(m_displayIndex, i, &sdl) == 0)
            modes.Add(ToMode(sdl, m_displayIndex));
    }
    // mode is used for the results Fallback and Larger; with another result the size stays as it
    // is and no cvar is written.
    zulDisplayMode mode;
    const zulPlatform::ModeFit fit =
        zulPlatform::FitFullscreenMode(modes, m_windowWidth, m_windowHeight, v_refresh.GetInt(), mode);
    if (fit == zulPlatform::ModeFit::Fallback)
        Warning("zulPlatformApp::InitVideo: %d x %d does not fit on the screen - using %d x %d\n",
                m_windowWidth, m_windowHeight, mode.width, mode.height);
    else if (fit == zulPlatform::ModeFit::Larger)
        Printf("zulPlatformApp::InitVideo: the screen has no mode of %d x %d - using %d x %d\n",
               m_windowWidth, m_windowHeight, mode.width, mode.height);
    else
        return;
    m_windowWidth = mode.width;
    m_windowHeight = mode.height;
    // The size in effect, as a resize records it.
    SetCvarInt(v_width, m_windowWidth);
    SetCvarInt(v_height, m_windowHeight);
}

void zulPlatformAppSDL::DestroyWindow()
{
    // The context is deleted before the window it was made for. Nulling both pointers means a
    // second call finds nothing to destroy.
    if (m_glContext)
    {
        SDL_GL_DeleteContext(m_glContext);
        m_glContext = nullptr;
    }
    if (m_window)
    {
        SDL_DestroyWindow(m_window);
        m_window = nullptr;
    }
}

// Builds the list from small to large, with the current setting included even when the display
// does not offer it. SDL sorts modes largest first, hence the loop runs backwards.
// ApplyDisplayRestart depends on this order, as it picks by index.
void zulPlatformAppSDL::GetDisplayModes(zulDisplayModeList& list)
{
    const int display = m_displayIndex;
    zulDisplayMode setting;
    setting.width = v_width.GetInt();
    setting.height = v_height.GetInt();
    setting.refreshRate = v_refresh.GetInt();
    setting.displayIndex = display;
    setting.aspect = setting.height ? (f32)setting.width / (f32)setting.height : 0.0f;
    bool placed = false;
    auto sameSize = [&](const zulDisplayMode& m)
    {
        for (const zulDisplayMode& have : list)
            if (have.width == m.width && have.height == m.height && have.refreshRate == m.refreshRate)
                return true;
        return false;
    };
    for (int i = SDL_GetNumDisplayModes(display) - 1; i >= 0; --i)
    {
        SDL_DisplayMode sdl;
        if (SDL_GetDisplayMode(display, i, &sdl) != 0)
            continue;
        const zulDisplayMode mode = ToMode(sdl, display);
        if (!placed)
        {
            // Finds where the setting goes: before the first mode that is not smaller. With modes
            // 800x600, 1024x768 and 1920x1080 and a setting of 1280x720, the first two fail the
            // tests and 1920 > 1280 passes, so the setting lands before 1920x1080.
            const bool larger = (mode.width == setting.width && mode.height == setting.height &&
                                 mode.refreshRate >= setting.refreshRate) ||
                                (mode.width >= setting.width && mode.height > setting.height) ||
                                mode.width > setting.width;
            if (larger)
            {
                placed = true;
                if (!sameSize(setting))
                    list.Add(setting);
            }
        }
        if (!sameSize(mode))
            list.Add(mode);
    }
    // No mode is larger: the setting still belongs in the list.
    if (!placed && !sameSize(setting))
        list.Add(setting);
}

void zulPlatformAppSDL::GetAllDisplayModes(zulDisplayModeList& list)
{
    for (int d = SDL_GetNumVideoDisplays() - 1; d >= 0; --d)
        for (int i = 0; i < SDL_GetNumDisplayModes(d); ++i)
        {
            SDL_DisplayMode sdl;
            if (SDL_GetDisplayMode(d, i, &sdl) == 0)
                list.AddUnique(ToMode(sdl, d));
        }
}

// The result is the display count, not the number of modes, so a caller can use it to walk the
// displays. A display out of range adds nothing.
int zulPlatformAppSDL::GetMonitorDisplayModes(zulDisplayModeList& list, int display)
{
    m_displayCount = SDL_GetNumVideoDisplays();
    if (display < 0 || display >= m_displayCount)
        return m_displayCount;
    for (int i = SDL_GetNumDisplayModes(display) - 1; i >= 0; --i)
    {
        SDL_DisplayMode sdl;
        if (SDL_GetDisplayMode(display, i, &sdl) == 0)
            list.AddUnique(ToMode(sdl, display));
    }
    return m_displayCount;
}

// Gives the mode's index in list, adding it if it is new. A display out of range gives the display
// count instead, and a failed SDL query gives SDL's negative code.
int zulPlatformAppSDL::GetDesktopMode(zulDisplayModeList& list, int display)
{
    m_displayCount = SDL_GetNumVideoDisplays();
    if (display < 0 || display >= m_displayCount)
        return m_displayCount;
    SDL_DisplayMode sdl;
    const int rc = SDL_GetDesktopDisplayMode(display, &sdl);
    if (rc != 0)
        return rc;
    const zulDisplayMode mode = ToMode(sdl, display);
    const int index = list.IndexOf(mode);
    if (index >= 0)
        return index;
    list.Add(mode);
    return (int)list.Length() - 1;
}

void zulPlatformAppSDL::GetDesktopModes(zulDisplayModeList& list)
{
    const int count = SDL_GetNumVideoDisplays();
    for (int d = 0; d < count; ++d)
    {
        SDL_DisplayMode sdl;
        if (SDL_GetDesktopDisplayMode(d, &sdl) == 0)
            list.AddUnique(ToMode(sdl, d));
    }
}

bool zulPlatformAppSDL::GetUsableBounds(int display, int& x, int& y, int& w, int& h)
{
    SDL_Rect r;
    // A display SDL does not know falls back to display 0. The outputs are written only on
    // success, so on false they hold what the caller put there.
    if (SDL_GetDisplayUsableBounds(display, &r) != 0 && SDL_GetDisplayUsableBounds(0, &r) != 0)
        return false;
    x = r.x;
    y = r.y;
    w = r.w;
    h = r.h;
    return true;
}

const char* zulPlatformAppSDL::GetDisplayName(int display)
{
    m_displayCount = SDL_GetNumVideoDisplays();
    if (display < 0 || display >= m_displayCount)
        return nullptr;
    return SDL_GetDisplayName(display);
}

// Writes the chosen mode to the cvars and changes no window itself; InitVideo reads them. The list
// is rebuilt from the present v_width, v_height and v_refresh, so the index must come from a list
// made with the same settings.
void zulPlatformAppSDL::ApplyDisplayRestart()
{
    const int index = v_displayrestart.GetInt();
    if (index < 0)
        return;
    zulDisplayModeList modes;
    GetDisplayModes(modes);
    if ((u32)index >= modes.Length())
        return;
    SetCvarInt(v_width, modes[(u32)index].width);
    SetCvarInt(v_height, modes[(u32)index].height);
    SetCvarInt(v_refresh, modes[(u32)index].refreshRate);
}

// Records a size and tells the renderer; it does not resize the SDL window.
void zulPlatformAppSDL::SetWindowSize(int width, int height)
{
    Printf("zulPlatformAppSDL::SetWindowSize: Changing to %dx%d\n", width, height);
    if (!zulPlatform::VideoRHI().ContextInitialised())
    {
        Printf("zulPlatformAppSDL::SetWindowSize: Aborted (not inited)\n");
        return;
    }
    if (width == m_windowWidth && height == m_windowHeight)
    {
        Printf("zulPlatformAppSDL::SetWindowSize: Aborted (no change)\n");
        return;
    }
    int realW = 0, realH = 0;
    if (m_window)
        SDL_GetWindowSize(m_window, &realW, &realH);
    // When the real window, the recorded size and the cvars agree, nothing has resized the window,
    // and the old size is kept. If 1024x768 is recorded and the window is really 1280x720, a call
    // with 1280, 720 is accepted.
    if (realW == m_windowWidth && realH == m_windowHeight && realW == v_width.GetInt() &&
        realH == v_height.GetInt())
        Warning("zulPlatformAppSDL::SetWindowSize: Attempted to resize to an old resolution. (no change to "
                "resolution)\n");
    else
    {
        m_windowWidth = width;
        m_windowHeight = height;
    }
    SetCvarInt(v_width, m_windowWidth);
    SetCvarInt(v_height, m_windowHeight);
    m_aspect = m_windowHeight ? (f32)m_windowWidth / (f32)m_windowHeight : 0.0f;
    m_invArea = m_windowWidth && m_windowHeight ? 1.0f / ((f32)m_windowWidth * (f32)m_windowHeight) : 0.0f;
    if (s_renderResize)
        s_renderResize(m_windowWidth, m_windowHeight);
    Printf("zulPlatformAppSDL::SetWindowSize: Resized to %dx%d\n", m_windowWidth, m_windowHeight);
}

void zulPlatformAppSDL::SetVSync()
{
    if (!m_glContext)
        return;
    int wanted = v_vsync.GetInt();
    // Out-of-range settings count as off, and the cvar is corrected at the end: 5 becomes 0.
    if (wanted < -1 || wanted > 1)
        wanted = 0;
    int effect = wanted;
    if (wanted != SDL_GL_GetSwapInterval())
    {
        // Adaptive sync steps down to plain sync before giving up: -1 refused and 1 accepted
        // leaves effect at 1.
        if (SDL_GL_SetSwapInterval(wanted) != 0)
        {
            bool on = false;
            if (wanted == -1)
            {
                Printf("zulPlatformAppSDL::SetVSync: GL vsync 'adaptive' is not offered here, trying 'on'\n");
                on = SDL_GL_SetSwapInterval(1) == 0;
            }
            if (on)
                effect = 1;
            else
            {
                // A display without a refresh to wait on (a virtual X server, some
                // remote sessions) refuses any swap interval: that is the display's
                // limit, not a fault, so the program says so and runs unsynced.
                Printf("zulPlatformAppSDL::SetVSync: this display offers no GL vsync; running without it\n");
                SDL_GL_SetSwapInterval(0);
                effect = 0;
            }
        }
        Printf("zulPlatformAppSDL::SetVSync: GL vsync changed to %d\n", effect);
    }
    // The setting is made to show what is in effect; being archived, it carries over to the next
    // start.
    if (effect != v_vsync.GetInt())
        SetCvarInt(v_vsync, effect);
    SDL_GL_SwapWindow(m_window);
}

const char* zulPlatformAppSDL::GetClipboardText()
{
    // The returned string stays owned by this object and ends with the next call or Shutdown, so a
    // caller that keeps it needs a copy.
    if (m_clipboard)
        SDL_free(m_clipboard);
    m_clipboard = SDL_GetClipboardText();
    return m_clipboard;
}

void zulPlatformAppSDL::SetClipboardText(const char* text)
{
    SDL_SetClipboardText(text ? text : "");
}

void* zulPlatformAppSDL::LoadLibrary(const char* name)
{
    return SDL_LoadObject(name);
}

void* zulPlatformAppSDL::GetProcAddress(void* library, const char* name)
{
    return SDL_LoadFunction(library, name);
}

void* zulPlatformAppSDL::GLGetProcAddress(const char* name)
{
    return SDL_GL_GetProcAddress(name);
}

void zulPlatformAppSDL::UnloadLibrary(void* library)
{
    SDL_UnloadObject(library);
}

void zulBind::VideoSDL()
{
    // Registered here because the cvars are local to this file; a new one must join this list.
    Cvar_Register({&v_width, &v_height, &v_windowed, &v_borderless, &v_refresh, &v_vsync, &v_displaymonitor,
                   &v_displayrestart});
}
