// Shared fixture of the input tests: SDL's video (dummy driver unless the
// environment picks one) and joystick subsystems, an SDL application whose
// window flags the test sets (no driver here gives a window focus), a test
// engine recording Quit, and a fresh input object installed as cInput.
#pragma once
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/recordingApp.h"
#include "zulEngine/source/framework/engine.h"
#include "zulEngine/source/platform/input.h"
#include "zulEngine/source/platform/sdl/platformAppSDL.h"
#include "zulEngine/source/platform/sdl/inputSDL.h"
#include "zulEngine/source/platform/userData.h"

namespace zultest
{
// Swaps the test's own application, input, engine and user data objects into the global pointers
// before a test and puts the old ones back after it. The static Push helpers place hand-built
// events in SDL's queue, and Drain takes out what the input object holds in its own queue.
// WaitIdle and Quit append to the one string returned here, so a test can check their order, for
// example "wait quit ". SetUp clears that string because it outlives a single test.
inline std::string& QuitLog()
{
    static std::string log;
    return log;
}

class InputTestApp : public RecordingAppOf<zulPlatformAppSDL>
{
public:
    u32 flags = 0;
    bool grab = false;
    std::vector<std::pair<int, int>> resizes;
    u32 GetWindowFlags() override { return flags; }
    void SetWindowGrab(bool on) override { grab = on; }
    void SetWindowSize(int w, int h) override { resizes.emplace_back(w, h); }
    // Start-up notices are not recorded: printed holds the listings (CPrintf).
    void Printf(const char*, ...) override {}
};

// A save thread with a request pending unless the test clears it.
class PendingSave : public zulPlatformUserData
{
public:
    bool pending = true;
    void Init() override {}
    bool HasRequest() override { return pending; }
    // Stays true whatever pending says: clearing pending changes the answer of HasRequest alone.
    bool IsSaving() override { return true; }
    bool IsLoading() override { return false; }
    // Returns at once and leaves pending as it is; the mark in the log is the sole effect.
    void WaitIdle() override { QuitLog() += "wait "; }
    bool AsyncSave(int, RequestList*) override { return false; }
    bool AsyncLoad(int, RequestList*) override { return false; }
};

class QuitEngine : public zulEngine
{
public:
    void Init() override {}
    void Shutdown() override {}
    void Run() override {}
    void Quit() override { QuitLog() += "quit "; }
};

class InputFixture : public ::testing::Test
{
protected:
    static constexpr u32 kFocused = SDL_WINDOW_SHOWN | SDL_WINDOW_INPUT_FOCUS | SDL_WINDOW_MOUSE_FOCUS;

    void SetUp() override
    {
        // SDL chooses its video driver during initialisation, so the hint has to be set before the
        // call below.
        if (!std::getenv("SDL_VIDEODRIVER"))
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
        m_prevApp = zulPlatform::cApp;
        m_prevInput = zulPlatform::cInput;
        m_prevEngine = zul::cEngine;
        zulPlatform::cApp = &app;
        zulPlatform::cInput = &input;
        zul::cEngine = &engine;
        m_prevUserData = zulPlatform::cUserData;
        zulPlatform::cUserData = &userData;
        QuitLog().clear();
        app.flags = kFocused;
        // Drops events queued by the initialisation or left from before, so a test meets just
        // those it pushes.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override
    {
        // Shut down first, while the test application is still installed and SDL's subsystems are
        // still up.
        input.Shutdown();
        SDL_SetRelativeMouseMode(SDL_FALSE);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        zulPlatform::cUserData = m_prevUserData;
        zulPlatform::cApp = m_prevApp;
        zulPlatform::cInput = m_prevInput;
        zul::cEngine = m_prevEngine;
        // SDL counts subsystem initialisations, so this undoes exactly the one made in SetUp.
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }

    // mod: the modifier state SDL records with the key event.
    static void PushKey(u32 type, SDL_Scancode scancode, SDL_Keycode symbol, bool repeat = false,
                        u16 mod = KMOD_NONE)
    {
        SDL_Event e = {};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.scancode = scancode;
        e.key.keysym.sym = symbol;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    static void PushButton(u32 type, int button, int x, int y)
    {
        SDL_Event e = {};
        e.type = type;
        e.button.button = (u8)button;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    static void PushWheel(int y)
    {
        SDL_Event e = {};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = y;
        SDL_PushEvent(&e);
    }
    static void PushText(const char* text)
    {
        SDL_Event e = {};
        e.type = SDL_TEXTINPUT;
        // The event starts zeroed and the last byte is never written, so the text stays terminated
        // even when it is cut to fit the array.
        std::strncpy(e.text.text, text, sizeof(e.text.text) - 1);
        SDL_PushEvent(&e);
    }
    std::vector<zulInputEvent> Drain()
    {
        std::vector<zulInputEvent> out;
        zulInputEvent ev;
        // Pops until the queue is empty, so a second call returns just the events that arrived
        // after the first.
        while (input.GetEventQueue().TryPop(ev))
            out.push_back(ev);
        return out;
    }

    InputTestApp app;
    QuitEngine engine;
    PendingSave userData;
    // Declared after the objects the globals point to, so it is destroyed before them.
    zulPlatformInputSDL input;

private:
    zulPlatformApp* m_prevApp = nullptr;
    zulPlatformInput* m_prevInput = nullptr;
    zulEngine* m_prevEngine = nullptr;
    zulPlatformUserData* m_prevUserData = nullptr;
};
} // namespace zultest
