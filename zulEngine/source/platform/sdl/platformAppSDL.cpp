// SDL bodies of the platform application.
#include "zulEngine/source/platform/sdl/platformAppSDL.h"

#include <SDL.h>
#include <cstdlib>

#include "zulEngine/source/common/formatArgs.h"
#include "zulEngine/source/core/engineHooks.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/platform/crashReport.h"

namespace
{
constexpr size_t kErrorSize = 4096;

// One buffer per thread, so that Error and AskYesNo have room for their text without the heap and
// two threads cannot overwrite each other's message. A second call on the same thread reuses it.
char* ErrorBuffer()
{
    thread_local char buffer[kErrorSize];
    return buffer;
}
} // namespace

zulPlatformAppSDL::~zulPlatformAppSDL()
{
    SDL_free(m_clipboard);
}

void zulPlatformAppSDL::ExitNow()
{
    zulPlatformAppBase::ExitNow();
}

// Ends the process and does not return. The engine goes down first, while the window and SDL still
// exist, and the window goes before SDL_Quit. The freed strings are nulled so that the destructor
// cannot free them twice.
void zulPlatformAppSDL::Shutdown()
{
    m_shuttingDown = true;
    zul::EngineSteps().EngineShutdown();
    SDL_QuitSubSystem(SDL_INIT_TIMER);
    if (m_basePath)
    {
        SDL_free(m_basePath);
        m_basePath = nullptr;
    }
    SDL_free(m_clipboard);
    m_clipboard = nullptr;
    zulPlatformAppSDL::DestroyWindow();
    Printf("Shutting down SDL\n");
    SDL_Quit();
    // The log files stay open (ExitNow flushes them): the leak check at exit
    // reports on stderr.
    ExitNow();
}

u32 zulPlatformAppSDL::GetWindowFlags()
{
    return m_window ? SDL_GetWindowFlags(m_window) : 0;
}

void zulPlatformAppSDL::SetWindowTitle(const char* title)
{
    m_title = title ? title : "";
    if (m_window)
        SDL_SetWindowTitle(m_window, m_title.c_str());
}

void zulPlatformAppSDL::SetWindowGrab(bool grab)
{
    if (m_window)
        SDL_SetWindowGrab(m_window, grab ? SDL_TRUE : SDL_FALSE);
}

const char* zulPlatformAppSDL::GetBasePath()
{
    // Asked of SDL once and kept until Shutdown; the object owns the string. A failed query leaves
    // m_basePath null and is tried again on the next call.
    if (!m_basePath)
        m_basePath = SDL_GetBasePath();
    return m_basePath ? m_basePath : "";
}

int zulPlatformAppSDL::RunMessageBox(const zulMessageBoxDesc& desc, SDL_Window* parent, bool tagged)
{
    const int count = desc.buttonCount > 0 ? desc.buttonCount : 0;
    if (zulPlatform::IsHeadless())
    {
        // The loop does not stop at a match, so the last button flagged as return-key default is
        // the answer; without one the result is -1, as for a box closed unanswered.
        const zulMessageBoxButton* answer = nullptr;
        for (int i = 0; i < count; ++i)
            if (desc.buttons[i].flags & ZUL_MESSAGEBOX_RETURNKEY_DEFAULT)
                answer = &desc.buttons[i];
        LogLine("Message box \"%s\" (headless, answered \"%s\"): %s\n", desc.title ? desc.title : "",
                answer ? answer->text : "", desc.message ? desc.message : "");
        fflush(stdout);
        return answer ? answer->id : -1;
    }
    // The fatal error and the question must not depend on the allocator.
    SDL_MessageBoxButtonData local[4];
    // Up to four buttons fit on the stack, which covers Error with one and AskYesNo with two. A
    // tagged request or a longer list takes the heap.
    SDL_MessageBoxButtonData* buttons = local;
    if ((tagged && count > 0) || count > 4)
    {
        buttons = (SDL_MessageBoxButtonData*)zulTaggedMemory::Malloc(
            sizeof(SDL_MessageBoxButtonData) * (size_t)count, zulTag_Static, __FILE__, __LINE__);
    }
    for (int i = 0; i < count; ++i)
    {
        // Flags go to SDL unchanged, so the ZUL_MESSAGEBOX values have to equal SDL's.
        buttons[i].flags = desc.buttons[i].flags;
        buttons[i].buttonid = desc.buttons[i].id;
        buttons[i].text = desc.buttons[i].text;
    }
    SDL_MessageBoxData data = {desc.flags, parent, desc.title, desc.message, count, buttons, nullptr};
    int id = -1;
    if (SDL_ShowMessageBox(&data, &id) < 0)
        id = -1;
    if (buttons != local)
        zulTaggedMemory::Free(buttons, __FILE__, __LINE__);
    return id;
}

void zulPlatformAppSDL::Error(const char* format, ...)
{
    char* buffer = ErrorBuffer();
    ZUL_FORMAT_ARGS(buffer, kErrorSize, format);

    if (zulPlatform::FatalErrorHandler handler = zulPlatform::GetFatalErrorHandler())
        handler(buffer);

    fprintf(stderr, "Error - %s\n", buffer);
    fflush(stderr);
    LogLine("%s", buffer);
    fflush(stdout);
    // The box needs a free pointer to be answered.
    SDL_SetRelativeMouseMode(SDL_FALSE);
    if (m_window)
        SDL_SetWindowGrab(m_window, SDL_FALSE);

    zulMessageBoxButton ok = {ZUL_MESSAGEBOX_RETURNKEY_DEFAULT, 0, "OK"};
    // The player reads the box for as long as it takes.
    if (!zulPlatform::IsHeadless())
        zulPlatform::CancelCrashDeadline();
    RunMessageBox({ZUL_MESSAGEBOX_ERROR, "Error", buffer, 1, &ok}, m_window);
    TerminateProcess();
    abort(); // not reached: TerminateProcess ends the process
}

int zulPlatformAppSDL::AskYesNo(const char* format, ...)
{
    char* buffer = ErrorBuffer();
    ZUL_FORMAT_ARGS(buffer, kErrorSize, format);

    fprintf(stderr, "Info - %s\n", buffer);
    fflush(stderr);
    LogLine("%s", buffer);
    // Yes is 0 and No is 1, so a caller must not read the result as a bool. Headless mode answers
    // Yes, and -1 means no answer.
    zulMessageBoxButton buttons[2] = {{0, 1, "No"}, {ZUL_MESSAGEBOX_RETURNKEY_DEFAULT, 0, "Yes"}};
    return RunMessageBox({ZUL_MESSAGEBOX_INFORMATION, "Info", buffer, 2, buttons}, nullptr);
}

int zulPlatformAppSDL::ShowMessageBox(const zulMessageBoxDesc& desc)
{
    // -2 tells the caller that no box was tried, unlike -1, which RunMessageBox gives when no
    // button was chosen.
    if (!m_window || !m_stderrFile)
        return -2;
    fprintf(stderr, "ShowMessageBox - %s\n", desc.message);
    fflush(stderr);
    LogLine("%s", desc.message);
    return RunMessageBox(desc, nullptr, true);
}

int zulPlatformAppSDL::GetCPUCount()
{
    return SDL_GetCPUCount();
}

std::string zulPlatformAppSDL::GetUserPath(const char* organisation, const char* application)
{
    // A path set in m_userPath wins and is handled by the base class. Otherwise SDL makes the
    // per-user folder and returns its path, and the program's own folder is the last resort.
    if (!m_userPath.empty())
        return zulPlatformApp::GetUserPath(organisation, application);
    if (char* pref = SDL_GetPrefPath(organisation, application))
    {
        std::string path = pref;
        SDL_free(pref);
        return path;
    }
    return GetBasePath();
}

void zulPlatformAppSDL::TerminateProcess()
{
    abort();
}
