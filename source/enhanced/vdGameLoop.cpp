#include "source/enhanced/vdGameLoop.h"

#include <algorithm>
#include <cmath>

#include "source/host/vdGameHooks.h"
#include "source/present/vdPresentSteps.h"
#include "source/tarvo/gamesys/classicSteps.h"
#include "source/tarvo/core/vdInterpolation.h"
#include "source/enhanced/vdSocial.h"
#include "source/host/vdStats.h"
#include "source/enhanced/vdGameLoopPackages.h"
#include "source/libraries/tw/datapath.h"
#include "zulEngine/source/framework/actions.h"
#include "zulEngine/source/framework/engine.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/framework/interpolants.h"
#include "zulEngine/source/core/zpf.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/script/scriptSystem.h"

namespace
{
vdGameLoop s_gameLoop;
bool s_pointerInitialised = false;

// The renderer's option cvars; looked up once they exist.
float SensitivityScale(bool freelook)
{
    static zulCvar* sensitivity = nullptr;
    static zulCvar* freelookSensitivity = nullptr;
    zulCvar*& cvar = freelook ? freelookSensitivity : sensitivity;
    if (!cvar)
        cvar = Cvar_Find(freelook ? "freelook_sensitivity" : "sensitivity");
    return (cvar ? cvar->GetFloat() : 50.f) / 50.f;
}

// The platform's mouse is in window pixels, the pointer in 640 x 480 layout
// units stretched over the window: a point or a motion in pixels in layout
// units (unchanged before the window has a size).
void WindowToLayoutUnits(float& x, float& y)
{
    const zulPlatformApp* app = zulPlatform::cApp;
    if (!app || app->GetWindowWidth() <= 0 || app->GetWindowHeight() <= 0)
        return;
    x *= 640.f / (float)app->GetWindowWidth();
    y *= 480.f / (float)app->GetWindowHeight();
}

// Whether any key, button or gamepad button of the first user has a binding.
bool AnyKeyBound()
{
    for (i32 code = 0; code < ZUL_KEYCODE_COUNT; ++code)
        if (zulActions::BindingCount(code, 0) > 0)
            return true;
    return false;
}

// Timer 0 is the draw, 1 the tick.
void StatBegin(i32 timer)
{
    (timer == 0 ? vd::TarvoDrawTime() : vd::TarvoTickTime()).Begin();
}

void StatEnd(i32 timer)
{
    (timer == 0 ? vd::TarvoDrawTime() : vd::TarvoTickTime()).End();
}

} // namespace

vdGameLoop& vd::GameLoop()
{
    return s_gameLoop;
}

vdGameLoop::vdGameLoop() = default;
vdGameLoop::~vdGameLoop() = default;

void vdGameLoop::ResetInputState()
{
    s_pointerInitialised = false;
    m_clickHeld[0] = m_clickHeld[1] = false;
    m_ticked = false;
    zulInputEvent dropped;
    while (m_events.TryPop(dropped))
    {
    }
    m_eventsQueued = 0;
    m_eventsHandled = 0;
}

void vdGameLoop::InitPointerOnce()
{
    if (s_pointerInitialised)
        return;
    s_pointerInitialised = true;
    if (!zulPlatform::cInput)
        return;
    // A pointer taken in window pixels would start at the window's right
    // edge on a large window.
    float x = (float)zulPlatform::cInput->GetMouseX(), y = (float)zulPlatform::cInput->GetMouseY();
    WindowToLayoutUnits(x, y);
    vdClassic::SetPointer(x, y);
}

void vdGameLoop::Init()
{
    zul::cPakFile->LoadZipFile("vantor.zpf", ZPF_KIND_MAIN, true);
    vd_midi_init();
    zul::cScriptManager->Init();
    vd_register_game_actions();
    // A first run has no user configuration yet: that is no fault, so it is
    // asked for only when it exists (asking for a missing file warns).
    zulPlatformApp* app = zulPlatform::cApp;
    const bool user = app->ConfigFileExists("zulengine.cfg", 0) && app->ExecConfigFile("zulengine.cfg", 0);
    // A user configuration that binds nothing (a setting or two written by
    // hand) would leave the player without any control: the default layout
    // is taken, and the user's settings again over the layout's own.
    if (!user || !AnyKeyBound())
    {
        app->ExecConfigFile("enhanced.cfg", 0);
        if (user)
            app->ExecConfigFile("zulengine.cfg", 0);
    }
    vd_bind_automap_defaults();
    // The most recently added folder is searched first.
    datapath_add_list(datapath_find("base_music"), 0, "res/pc/hd/sound");
    datapath_add_list(datapath_find("base_res"), 0, "res/pc/cdrom/data");
    datapath_add_list(datapath_find("base_res"), 0, "res/pc/hd/data");
    datapath_add_list(datapath_find("base_res"), 0, "res/enhanced");
    vd::cSocial->RegisterAchievements();
}

void vdGameLoop::Start()
{
    // The game draws its own cursor (slice 27) where its pointer acts; the
    // engine's would sit at the platform's mouse position instead.
    if (zul::cEngine)
        zul::cEngine->SetCursorVisible(false);
    if (zulPlatform::cInput)
        zulPlatform::cInput->SetMouseGrabWanted(true);
    vdPresent::PaletteStartFrameBlock();
    vdPresent::AtlasClear();
    vd::cInterpolation->Start();

    const i32 w = zulPlatform::cApp ? zulPlatform::cApp->GetWindowWidth() : 0;
    const i32 h = zulPlatform::cApp ? zulPlatform::cApp->GetWindowHeight() : 0;
    i32 k = 0;
    while (640 * (k + 1) <= w && 480 * (k + 1) <= h)
        ++k;
    vdPresent::UICoordsSetAnchor(12, (float)k, (float)k, (w - 640 * k) / 2, (h - 480 * k) / 2);
    i32 k2 = 0;
    while (200 * (k2 + 1) <= w && 100 * (k2 + 1) <= h)
        ++k2;
    vdPresent::UICoordsSetAnchor(13, (float)k2, (float)k2, (w - 200 * k2) / 2, (h - 100 * k2) / 2);
    // As the UI coordinates' own resize: never wider than the window.
    const float s = std::min((float)h / 480.f, (float)w / 640.f);
    vdPresent::UICoordsSetAnchor(14, s, s, (w - (i32)(640 * s)) / 2, (h - (i32)(480 * s)) / 2);
    vdPresent::UICoordsSetAnchor(15, s, s, (w - (i32)(1138 * s)) / 2, (h - (i32)(512 * s)) / 2);
    vdPresent::UICoordsSetWindowSize(w, h);
    vdPresent::UICoordsRefresh();
    vdClassic::Init();
}

void vdGameLoop::HandleGameEvent(const zulInputEvent& event)
{
    switch (event.type)
    {
        case ZUL_INPUT_KEY_DOWN:
        case ZUL_INPUT_KEY_REPEAT:
        case ZUL_INPUT_KEY_UP:
            vdClassic::DispatchKeyEvent(event);
            break;
        case ZUL_INPUT_MOUSE_MOVE:
        {
            // Mouse look turns by the motion as it comes; the pointer keeps
            // pace with the hand, so its motion is taken in layout units.
            const bool look = vdClassic::MouseLookOn();
            const float s = SensitivityScale(look);
            float dx = (float)event.data0 * s, dy = (float)event.data1 * s;
            if (!look)
                WindowToLayoutUnits(dx, dy);
            vdClassic::MoveMousePointer(dx, dy);
            break;
        }
        case ZUL_INPUT_GAMEPAD_AXES:
        {
            vdClassic::SetControllerStick(event.data0, event.data1);
            float x = (float)event.data2 / 32767.f;
            float y = (float)event.data3 / 32767.f;
            const float m = std::sqrt(x * x + y * y);
            if (m > 0.f)
            {
                const float f = std::pow(m, 3.2f) / m;
                x *= f;
                y *= f;
            }
            const float s = SensitivityScale(vdClassic::MouseLookOn());
            vdClassic::MoveMousePointer(16.f * x * s, 16.f * y * s);
            break;
        }
        case ZUL_INPUT_GAMEPAD_UP:
        case ZUL_INPUT_GAMEPAD_DOWN:
            vdClassic::DispatchGamepadButton(event.data0, event.type == ZUL_INPUT_GAMEPAD_DOWN);
            break;
        case ZUL_INPUT_CHARACTER:
            vdClassic::DispatchCharacter(event.data0, zulPlatform::EventModifiers(event));
            break;
        case VD_INPUT_CLICK_BUTTON:
            vdClassic::PostMouseButton(event.data0, event.data1 != 0, event.time);
            break;
        case VD_INPUT_QUICK_PICKUP:
            vdClassic::QuickPickup(event.time);
            break;
        default:
            // Mouse buttons reach the classic code as the click events
            // queued after them.
            break;
    }
}

// Counted before it is pushed, so the handled count never passes the queued
// one (the test report compares them).
void vdGameLoop::PushEvent(const zulInputEvent& event)
{
    m_eventsQueued.fetch_add(1);
    m_events.Push(event);
}

void vdGameLoop::QueueClassicInput(const zulInputEvent& event, i32 code, bool released, i32 mask)
{
    static const i32 kClick[2] = {VD_ACTION_CLICK1, VD_ACTION_CLICK2};
    if (zulActions::GetActionCount() <= VD_ACTION_CLICK2)
        return;
    if (!released && zulActions::EventDrivesAction(code, false, mask, event.type, 0, VD_ACTION_QUICKPICKUP))
    {
        zulInputEvent pickup;
        pickup.type = VD_INPUT_QUICK_PICKUP;
        pickup.device = 0;
        pickup.time = event.time;
        PushEvent(pickup);
    }
    for (int i = 0; i < 2; ++i)
    {
        if (m_clickHeld[i] == !released ||
            !zulActions::EventDrivesAction(code, released, mask, event.type, 0, kClick[i]))
            continue;
        m_clickHeld[i] = !released;
        zulInputEvent click;
        click.type = VD_INPUT_CLICK_BUTTON;
        click.device = 0;
        click.data0 = i;
        click.data1 = released ? 0 : 1;
        click.time = event.time;
        PushEvent(click);
    }
}

void vdGameLoop::MouseButtonsFromActions()
{
    // The click buttons travel as events (QueueClassicInput); a held
    // "+dclick1" is a double click every tic.
    if (zulActions::GetActionCount() <= VD_ACTION_DCLICK1)
        return;
    if (zulActions::PollAction(VD_ACTION_DCLICK1) != 0)
        vdClassic::PostMouseButton(3, true, zulPlatform::cInput ? zulPlatform::cInput->GetTimeMS() : 0);
}

void vdGameLoop::Tick()
{
    m_ticked = true;
    StatBegin(1);
    InitPointerOnce();
    if (vdPresent::UICoordsScaleChanged())
        vdPresent::UICoordsRefresh();
    vdPresent::PaletteSwapFrameBlocks();
    vdPresent::SlicesFlipBuffers();
    vdPresent::BMCacheReset();

    zulInputEvent event;
    while (m_events.TryPop(event))
    {
        HandleGameEvent(event);
        m_eventsHandled.fetch_add(1);
    }

    vdClassic::RunPostedCalls();
    if (zul::cInterpolantManager)
        zul::cInterpolantManager->SavePreviousAll();
    MouseButtonsFromActions();
    vdClassic::DispatchPointerTick();
    float x = 0.f, y = 0.f;
    vdClassic::GetPointer(&x, &y);
    vdClassic::SetCursorForPointer((u32)(u16)(i16)(i32)y << 16 | (u16)(i16)(i32)x);
    vdClassic::Tick();
    vd::TestReportTick();
    StatEnd(1);
}

void vdGameLoop::Frame()
{
    if (!m_ticked)
    {
        zul::bFrameUpdated = false;
        return;
    }
    m_ticked = false;
    vdPresent::RendererBeginFrame();
    StatBegin(0);
    vdPresent::RendererFrameState();
    vdPresent::PaletteSelectRenderBlock();
    vdPresent::SlicesHideForFrame(vdClassic::IsPaused());
    vdPresent::AtlasResetTemp();
    vdPresent::BMCacheReset();
    vdPresent::PaletteSelectShadeSet();
    if (zul::cInterpolantManager)
        zul::cInterpolantManager->Update();
    vdClassic::Draw();
    vdClassic::UpdateOverlaySlices();
    vdPresent::SlicesUpdateTextures();
    vdPresent::RendererUploadClusters();
    vdPresent::RendererDrawChangedViews();
    vdPresent::SlicesComposite();
    vdPresent::RendererEndFrameState();
    StatEnd(0);
}

bool vdGameLoop::ProcessEvent(const zulInputEvent& incoming)
{
    InitPointerOnce();
    zulInputEvent event = incoming;
    event.device = 0;
    // The modifiers the event was made with: a chord one frame collects
    // would else be read with its modifier already released.
    const i32 mask = zulPlatform::EventModifiers(event);
    vdClassic::ReadModifierKeys();
    vd_run_main_commands();

    vdMenuScreen& menus = vd::MenuScreen();
    if (menus.MenuActive())
    {
        bool toBindings = false;
        if (menus.MenuCapturingKey())
        {
            if (event.type == ZUL_INPUT_GAMEPAD_UP)
                toBindings = true;
            else if (event.type != ZUL_INPUT_MOUSE_MOVE && event.type != ZUL_INPUT_MOUSE_UP &&
                     menus.MenuCaptureBinding(event))
                return false;
        }
        else
        {
            menus.MenuQueueEvent(event);
        }
        if (!toBindings && event.type == ZUL_INPUT_MOUSE_DOWN)
            return false;
    }

    i32 code = 0, keyMask = 0;
    bool binds = true, released = false;
    switch (event.type)
    {
        case ZUL_INPUT_KEY_DOWN:
        case ZUL_INPUT_KEY_UP:
            code = event.data0;
            keyMask = mask;
            released = event.type == ZUL_INPUT_KEY_UP;
            break;
        case ZUL_INPUT_MOUSE_DOWN:
        case ZUL_INPUT_GAMEPAD_DOWN:
            code = event.data0;
            break;
        case ZUL_INPUT_MOUSE_UP:
        case ZUL_INPUT_GAMEPAD_UP:
            code = event.data0;
            released = true;
            break;
        default:
            binds = false;
            break;
    }
    if (binds)
        zulActions::ProcessKey(code, released, keyMask, event.type, 0);
    PushEvent(event);
    if (binds)
        QueueClassicInput(event, code, released, keyMask);
    return false;
}

void vdGameLoop::Shutdown()
{
    vdClassic::ExitCurrentMode();
    vdClassic::Shutdown();
    vdClassic::FreeScreenBuffer();
    vd::cInterpolation->Shutdown();
    zulPlatform::cApp->WriteConfigFile("zulengine.cfg", 0);
    // Prints "Shutting down scripting system", releases the context and the
    // engine and purges the "script" tag.
    zul::cScriptManager->Shutdown();
    vd_midi_shutdown();
}
