// SDL event pump, keyboard and mouse of the platform input layer. The
// game-controller side is in inputSDLGamepad.cpp.
#include "zulEngine/source/platform/sdl/inputSDL.h"

#include <SDL.h>

#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/core/engineHooks.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/platform/sdl/platformAppSDL.h"
#include "zulEngine/source/common/threads.h"
#include "zulEngine/source/platform/inputVibration.h"
#include "zulEngine/source/platform/userData.h"

namespace
{
zulPlatformInputSDL s_input;

// Must stay equal to the length of m_heldKeys in the header, which spells the number out: the
// loops and bounds checks here index that array up to this count.
constexpr int kScancodeCount = 287;

// Maps a physical key position to an engine key code, whatever the keyboard layout. A scancode
// that no line below fills stays 0, which means no key.
struct ScancodeTable
{
    i32 keys[kScancodeCount];
    ScancodeTable()
    {
        for (int i = 0; i < kScancodeCount; ++i)
            keys[i] = 0;
        for (int i = 4; i <= 29; ++i)
            keys[i] = 'a' + (i - 4);
        // The digit row runs 1 to 9 and then 0, while '0' comes before '1' in ASCII, so scancode
        // 39 needs its own line.
        for (int i = 30; i <= 38; ++i)
            keys[i] = '1' + (i - 30);
        keys[39] = '0';
        keys[40] = 13;
        keys[41] = 27;
        keys[42] = 8;
        keys[43] = 9;
        keys[44] = 32;
        keys[45] = '-';
        keys[46] = '=';
        keys[47] = '[';
        keys[48] = ']';
        keys[49] = '\\';
        keys[50] = 306;
        keys[51] = ';';
        keys[52] = '\'';
        keys[53] = '`';
        keys[54] = ',';
        keys[55] = '.';
        keys[56] = '/';
        // From here on the offsets close the gaps between the scancode blocks: 57 to 99 give 256
        // to 298, 101 to 129 give 307 to 335, and 133 starts at 336. With the single entries the
        // codes fill 256 to 445 with no gap or duplicate, so a changed offset would make two keys
        // collide.
        for (int i = 57; i <= 99; ++i)
            keys[i] = i + 199;
        keys[100] = 305;
        for (int i = 101; i <= 129; ++i)
            keys[i] = i + 206;
        for (int i = 133; i <= 164; ++i)
            keys[i] = i + 203;
        for (int i = 176; i <= 221; ++i)
            keys[i] = i + 192;
        keys[224] = 299;
        keys[225] = 300;
        keys[226] = 301;
        keys[227] = 414;
        keys[228] = 302;
        keys[229] = 303;
        keys[230] = 304;
        keys[231] = 415;
        for (int i = 257; i <= 286; ++i)
            keys[i] = i + 159;
    }
};
const ScancodeTable s_scancodes;

// The cast of a null cApp gives null, so this is also false before there is an application object.
bool IsSDLApp()
{
    return dynamic_cast<zulPlatformAppSDL*>(zulPlatform::cApp) != nullptr;
}
} // namespace

// The address is a constant, so this pointer is set before any static constructor runs; the object
// itself is constructed later.
zulPlatformInput* zulPlatform::cInput = &s_input;

zulPlatformInputSDL::zulPlatformInputSDL() : m_pads(64) {}

zulPlatformInputSDL::~zulPlatformInputSDL() {}

bool zulPlatformInputSDL::IsShiftDown(i32)
{
    return (SDL_GetModState() & KMOD_SHIFT) != 0;
}

// The GUI key (Command on a Mac) counts as Ctrl here, but MaskOf has no bit for it, so the
// modifier mask of an event does not show it.
bool zulPlatformInputSDL::IsCtrlDown(i32)
{
    return (SDL_GetModState() & (KMOD_CTRL | KMOD_GUI)) != 0;
}

bool zulPlatformInputSDL::IsAltDown(i32)
{
    return (SDL_GetModState() & KMOD_ALT) != 0;
}

namespace
{
// Copies the six sided modifier bits one by one, since the engine's bit values need not equal
// SDL's. Caps Lock, Num Lock and GUI are dropped.
i32 MaskOf(u32 mod)
{
    i32 mask = 0;
    if (mod & KMOD_LSHIFT)
        mask |= ZUL_MOD_LSHIFT;
    if (mod & KMOD_LCTRL)
        mask |= ZUL_MOD_LCTRL;
    if (mod & KMOD_LALT)
        mask |= ZUL_MOD_LALT;
    if (mod & KMOD_RSHIFT)
        mask |= ZUL_MOD_RSHIFT;
    if (mod & KMOD_RCTRL)
        mask |= ZUL_MOD_RCTRL;
    if (mod & KMOD_RALT)
        mask |= ZUL_MOD_RALT;
    return mask;
}

// A pointer motion of (dx, dy) that ends at (x, y).
zulInputEvent MouseMove(i32 dx, i32 dy, i32 x, i32 y)
{
    zulInputEvent ev;
    ev.type = ZUL_INPUT_MOUSE_MOVE;
    ev.data0 = dx;
    ev.data1 = dy;
    ev.data2 = x;
    ev.data3 = y;
    return ev;
}
} // namespace

i32 zulPlatformInputSDL::GetModifierMask()
{
    return MaskOf(SDL_GetModState());
}

// Gives the key by what the layout prints on it, unlike ScancodeToKey, which goes by position. On
// a French keyboard the key at scancode 20 has symbol 'a', so this returns 'a' while
// ScancodeToKey(20) returns 'a' + 16, which is 'q'. The scancode is used only when the symbol
// decides nothing.
i32 zulPlatformInputSDL::TranslateKey(i32 symbol, i32 scancode)
{
    if (symbol == 8 || symbol == 9 || symbol == 13 || symbol == 27 || (symbol >= 32 && symbol <= 64) ||
        (symbol >= 91 && symbol <= 122))
        return symbol;
    switch (symbol)
    {
        case 127:
            return ZUL_KEY_DELETE;
        case SDLK_LCTRL:
            return ZUL_KEY_LCTRL;
        case SDLK_LSHIFT:
            return ZUL_KEY_LSHIFT;
        case SDLK_LALT:
            return ZUL_KEY_LALT;
        case SDLK_RCTRL:
            return ZUL_KEY_RCTRL;
        case SDLK_RSHIFT:
            return ZUL_KEY_RSHIFT;
        case SDLK_RALT:
            return ZUL_KEY_RALT;
        default:
            break;
    }
    // Function, navigation and keypad keys have SDL symbols far above the ASCII range, so they
    // arrive here. The offsets must agree with ScancodeTable: scancode 58 (F1) gives 257 both
    // ways.
    if (scancode >= 57 && scancode <= 99)
        return scancode + 199;
    if (scancode >= 104 && scancode <= 115)
        return scancode + 206;
    if (scancode == 50)
        return 306;
    if (scancode == 100)
        return 305;
    return 0;
}

i32 zulPlatformInputSDL::ScancodeToKey(i32 scancode)
{
    return scancode >= 0 && scancode < kScancodeCount ? s_scancodes.keys[scancode] : 0;
}

// Unknown buttons become 0. PostMouseButton still queues such an event but does not record the
// button as held.
i32 zulPlatformInputSDL::TranslateMouseButton(i32 button)
{
    switch (button)
    {
        case 1:
        case 2:
        case 3:
            return button;
        case 4:
            return ZUL_MOUSE_X1;
        case 5:
            return ZUL_MOUSE_X2;
        default:
            return 0;
    }
}

bool zulPlatformInputSDL::IsCapsLockOn()
{
    return (SDL_GetModState() & KMOD_CAPS) != 0;
}

bool zulPlatformInputSDL::IsNumLockOff()
{
    return (SDL_GetModState() & KMOD_NUM) == 0;
}

void zulPlatformInputSDL::StartTextInput()
{
    zulAssert(zulPlatform::cThread->IsInMainThread());
    SDL_EventState(SDL_TEXTINPUT, SDL_ENABLE);
}

void zulPlatformInputSDL::StopTextInput()
{
    zulAssert(zulPlatform::cThread->IsInMainThread());
    SDL_StopTextInput();
}

void zulPlatformInputSDL::WarpMouseToCenter()
{
    SDL_Window* window = zulPlatform::cApp ? zulPlatform::cApp->GetWindow() : nullptr;
    if (!window)
        return;
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    SDL_WarpMouseInWindow(window, w / 2, h / 2);
}

// The warp itself counts as mouse motion. Pumping makes SDL take it in, and reading the relative
// state then resets the total, so the jump to the centre is not seen as a movement by the player.
// The three calls must stay in this order.
void zulPlatformInputSDL::CenterMouse()
{
    if (!m_hasFocus)
        return;
    WarpMouseToCenter();
    SDL_PumpEvents();
    SDL_GetRelativeMouseState(nullptr, nullptr);
    m_motionX = m_motionY = m_motionQueuedX = m_motionQueuedY = 0;
}

void zulPlatformInputSDL::GrabMouse()
{
    SDL_SetRelativeMouseMode(SDL_TRUE);
    zulPlatform::cApp->SetWindowGrab(true);
}

void zulPlatformInputSDL::ReleaseMouse()
{
    SDL_SetRelativeMouseMode(SDL_FALSE);
    zulPlatform::cApp->SetWindowGrab(false);
    CenterMouse();
}

// Pumps first so that the window flags are current. Focus needs a shown, unminimised window with
// keyboard or mouse focus; without an SDL application the flags are 0 and there is no focus.
void zulPlatformInputSDL::UpdateFocus()
{
    SDL_PumpEvents();
    const u32 flags = IsSDLApp() ? zulPlatform::cApp->GetWindowFlags() : 0;
    const bool focus = (flags & SDL_WINDOW_SHOWN) && !(flags & SDL_WINDOW_MINIMIZED) &&
                       (flags & (SDL_WINDOW_INPUT_FOCUS | SDL_WINDOW_MOUSE_FOCUS));
    // Runs before the modifiers are forgotten below, so the releases still carry the modifiers of
    // the last key event.
    if (m_hasFocus && !focus)
        ReleaseHeldInput();
    // Modifiers may change while another window has the keys.
    if (m_hasFocus != focus)
        m_eventModifiers = -1;
    m_hasFocus = focus;
    // Tested on each call, not only when focus changes. The bit is also part of SDL's desktop
    // fullscreen flag, so both kinds of fullscreen come here.
    if (flags & SDL_WINDOW_FULLSCREEN)
        zulPlatform::InputRHI().SetFullscreen(focus);
}

void zulPlatformInputSDL::ReleaseHeldInput()
{
    // Key and button releases are dropped while the window has no focus, so
    // whatever is held when focus goes is released now; otherwise a binding
    // would stay down until the key is pressed again.
    for (int sc = 0; sc < kScancodeCount; ++sc)
    {
        if (!m_heldKeys[sc])
            continue;
        zulInputEvent ev;
        ev.type = ZUL_INPUT_KEY_UP;
        // Takes off the 1 that was added on the key press; 'a' (97) is stored as 98. The release
        // therefore names the same symbol as the press, even if the layout has changed since.
        ev.data0 = m_heldKeys[sc] - 1;
        ev.data1 = ScancodeToKey(sc);
        m_heldKeys[sc] = 0;
        Queue(ev);
    }
    // Bit 0 is never set, because button code 0 stands for an unknown button. The range must match
    // the test in PostMouseButton.
    for (int b = 1; b < 8; ++b)
    {
        if (!(m_heldButtons & (1u << b)))
            continue;
        zulInputEvent ev;
        ev.type = ZUL_INPUT_MOUSE_UP;
        ev.data0 = b;
        ev.data1 = m_mouseX;
        ev.data2 = m_mouseY;
        Queue(ev);
    }
    m_heldButtons = 0;
}

// Makes the real grab follow focus and m_grabWanted, calling SDL only on a change. It reads
// m_hasFocus, so UpdateFocus has to run first.
void zulPlatformInputSDL::UpdateMouseGrab()
{
    if (m_hasFocus && m_grabWanted)
    {
        if (!m_mouseGrabbed)
        {
            SDL_SetRelativeMouseMode(SDL_TRUE);
            zulPlatform::cApp->SetWindowGrab(true);
        }
        m_mouseGrabbed = true;
    }
    else if (m_mouseGrabbed)
    {
        SDL_SetRelativeMouseMode(SDL_FALSE);
        zulPlatform::cApp->SetWindowGrab(false);
        // Does nothing when the grab ended through loss of focus, as CenterMouse returns early
        // then; the pointer is centred only when the grab is given up with focus kept.
        CenterMouse();
        m_mouseGrabbed = false;
    }
}

// Focus and grab are settled first because translation drops or keeps events by them. The polls
// come last: PollMouse subtracts the motion that the button and wheel events of the loop have
// already queued.
void zulPlatformInputSDL::PumpEvents()
{
    UpdateFocus();
    UpdateMouseGrab();
    zulEnableWindowEventTimes();
    SDL_Event event;
    while (SDL_PollEvent(&event))
    {
        TranslateEvent(event);
        // Collects what arrived during the translation, so the same loop still handles it.
        SDL_PumpEvents();
    }
    PollMouse();
    for (u32 i = 0; i < m_pads.Length(); ++i)
        PollGamepad((int)i);
}

// Moves the pending motion into the queued totals, which PollMouse later takes off. With motion 5,
// a click, then motion 3, the click queues a move of 5 first; PollMouse reads 8 from SDL and
// queues 8 - 5 = 3.
void zulPlatformInputSDL::QueueMotionSoFar(i32 x, i32 y)
{
    if (!m_motionX && !m_motionY)
        return;
    Queue(MouseMove(m_motionX, m_motionY, x, y));
    m_motionQueuedX += m_motionX;
    m_motionQueuedY += m_motionY;
    m_motionX = m_motionY = 0;
}

void zulPlatformInputSDL::PollMouse()
{
    int x = 0, y = 0;
    const u32 buttons = SDL_GetMouseState(&x, &y);
    m_mouseX = x;
    m_mouseY = y;
    // Copied before the reset below, which starts the next pump's sums at zero even when the mouse
    // is not grabbed.
    const i32 queuedX = m_motionQueuedX, queuedY = m_motionQueuedY;
    m_motionX = m_motionY = m_motionQueuedX = m_motionQueuedY = 0;
    if (m_mouseGrabbed && m_hasFocus)
    {
        int dx = 0, dy = 0;
        SDL_GetRelativeMouseState(&dx, &dy);
        // What went ahead of this pump's button events is already queued.
        dx -= queuedX;
        dy -= queuedY;
        // A move with no distance is still queued while a button is held, and once more on the
        // poll after the last one is released.
        if (dx || dy || buttons || buttons != m_mouseButtons)
            Queue(MouseMove(dx, dy, x, y));
    }
    m_mouseButtons = buttons;
}

void zulPlatformInputSDL::PostMouseButton(const SDL_MouseButtonEvent& button)
{
    // Motion that came before the click moves the pointer first.
    QueueMotionSoFar(button.x, button.y);
    zulInputEvent ev;
    const bool down = button.type == SDL_MOUSEBUTTONDOWN;
    ev.type = down ? ZUL_INPUT_MOUSE_DOWN : ZUL_INPUT_MOUSE_UP;
    ev.data0 = TranslateMouseButton(button.button);
    ev.data1 = button.x;
    ev.data2 = button.y;
    // Keeps the shift within the bits that ReleaseHeldInput walks, 1 to 7.
    if (ev.data0 > 0 && ev.data0 < 8)
    {
        if (down)
            m_heldButtons |= 1u << ev.data0;
        else
            m_heldButtons &= ~(1u << ev.data0);
    }
    Queue(ev);
}

void zulPlatformInputSDL::QuitAfterPendingSave()
{
    // A save in flight finishes before the process ends.
    if (zulPlatform::cUserData && zulPlatform::cUserData->HasRequest())
        zulPlatform::cUserData->WaitIdle();
    zul::EngineSteps().EngineQuit();
}

u32 zulPlatformInputSDL::GetTimeMS()
{
    return SDL_GetTicks();
}

// Time 0 and negative modifiers mean not set; values given by the caller are kept. If Shift down,
// A down and Shift up are read in one pump, SDL's live state already says no Shift when A is
// queued, but m_eventModifiers still holds it from A's own key event.
void zulPlatformInputSDL::Queue(const zulInputEvent& event)
{
    zulInputEvent stamped = event;
    if (stamped.time == 0)
        stamped.time = m_eventTime ? m_eventTime : GetTimeMS();
    // SDL's own state already holds the end of everything this pump read.
    if (stamped.modifiers < 0)
        stamped.modifiers = m_eventModifiers >= 0 ? m_eventModifiers : GetModifierMask();
    m_queue.Push(stamped);
}

void zulPlatformInputSDL::TranslateEvent(const SDL_Event& event)
{
    // The window system's message about an input event comes just before
    // the SDL events made from it.
    u32 windowMs = 0;
    bool button = false;
    if (zulWindowEventTime(event, &windowMs, &button))
    {
        const u32 onSdl = m_windowClock.ToSdl(windowMs, event.common.timestamp);
        if (button)
        {
            // Kept until the next SDL button event takes it, since the window message itself
            // queues nothing.
            m_windowButtonTime = onSdl;
            m_windowButtonPending = true;
        }
        return;
    }
    // Everything this event queues happened when SDL received it, which may
    // be well before this frame reads it; a mouse button when the window
    // system says (a slow frame's pump reads clicks late, and their
    // spacing decides a double click).
    m_eventTime = event.common.timestamp;
    if ((event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) && m_windowButtonPending)
    {
        // The signed difference stays right when the 32-bit millisecond count wraps: 0xFFFFFFF0
        // against 0x10 gives -32, so it counts as earlier. A window time that is not earlier is
        // ignored and SDL's stamp stays.
        if ((i32)(m_windowButtonTime - m_eventTime) < 0)
            m_eventTime = m_windowButtonTime;
        m_windowButtonPending = false;
    }
    TranslateStampedEvent(event);
    // Back to 0, so that the moves PollMouse queues afterwards get the current time instead of
    // this event's.
    m_eventTime = 0;
}

void zulPlatformInputSDL::TranslateStampedEvent(const SDL_Event& event)
{
    switch (event.type)
    {
        case SDL_QUIT:
        case SDL_APP_TERMINATING:
            QuitAfterPendingSave();
            break;

        case SDL_WINDOWEVENT:
            // Closing the window ends the program itself rather than leaving
            // it to SDL to turn the last window's close into SDL_QUIT.
            if (event.window.event == SDL_WINDOWEVENT_CLOSE)
                QuitAfterPendingSave();
            else
            {
                // A zero width or height is not passed on, so the application keeps its last real
                // size.
                if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && event.window.data1 != 0 &&
                    event.window.data2 != 0)
                    zulPlatform::cApp->SetWindowSize(event.window.data1, event.window.data2);
                // Done at once rather than at the next pump, so input events later in the same
                // queue are judged by the new focus and grab.
                UpdateFocus();
                UpdateMouseGrab();
            }
            if (event.window.event == SDL_WINDOWEVENT_MINIMIZED)
                zulPlatform::InputRHI().WindowMinimized();
            else if (event.window.event == SDL_WINDOWEVENT_RESTORED)
                zulPlatform::InputRHI().WindowRestored();
            break;

        case SDL_KEYDOWN:
        case SDL_KEYUP:
        {
            const int sc = event.key.keysym.scancode;
            // SDL fills keysym.mod with the state this key event leaves.
            m_eventModifiers = MaskOf(event.key.keysym.mod);
            // The modifiers are updated before this test, so they stay right even when the key
            // itself is dropped.
            if (sc == SDL_SCANCODE_LGUI || sc == SDL_SCANCODE_RGUI || !m_hasFocus)
                break;
            zulInputEvent ev;
            if (event.type == SDL_KEYUP)
                ev.type = ZUL_INPUT_KEY_UP;
            else
                ev.type = event.key.repeat ? ZUL_INPUT_KEY_REPEAT : ZUL_INPUT_KEY_DOWN;
            ev.data0 = TranslateKey(event.key.keysym.sym, sc);
            ev.data1 = ScancodeToKey(sc);
            // The 1 is added so that a held key whose symbol translates to 0 still differs from a
            // key that is up. Scancodes beyond the table are queued but not tracked.
            if (sc >= 0 && sc < kScancodeCount)
                m_heldKeys[sc] = event.type == SDL_KEYDOWN ? ev.data0 + 1 : 0;
            Queue(ev);
            break;
        }

        case SDL_TEXTINPUT:
        {
            u64 index = 0;
            const u32 code = zulStr::DecodeUTF8(event.text.text, index);
            if (code != 0)
            {
                zulInputEvent ev;
                ev.type = ZUL_INPUT_CHARACTER;
                ev.data0 = (i32)code;
                Queue(ev);
            }
            break;
        }

        case SDL_MOUSEMOTION:
            if (m_hasFocus)
                ClearPadsUsed();
            // Only summed here; the next button or wheel event, or PollMouse, queues it. Without
            // the grab no move events are made.
            if (m_hasFocus && m_mouseGrabbed)
            {
                m_motionX += event.motion.xrel;
                m_motionY += event.motion.yrel;
            }
            break;

        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (m_hasFocus)
            {
                PostMouseButton(event.button);
                ClearPadsUsed();
            }
            break;

        case SDL_MOUSEWHEEL:
            // A sideways tilt (y 0) is no notch of the wheel.
            if (m_hasFocus && event.wheel.y != 0)
            {
                int x = 0, y = 0;
                SDL_GetMouseState(&x, &y);
                QueueMotionSoFar(x, y);
                zulInputEvent ev;
                // The wheel has no up event and leaves m_heldButtons alone, so nothing is released
                // for it when focus goes.
                ev.type = ZUL_INPUT_MOUSE_DOWN;
                ev.data0 = event.wheel.y > 0 ? ZUL_MOUSE_WHEEL_UP : ZUL_MOUSE_WHEEL_DOWN;
                ev.data1 = x;
                ev.data2 = y;
                Queue(ev);
                ClearPadsUsed();
            }
            break;

        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (m_hasFocus)
                OnControllerButton(event.cbutton.which, event.cbutton.button,
                                   event.type == SDL_CONTROLLERBUTTONDOWN);
            break;

        // Here SDL's which is a device index, not an instance id; it is left unused and both calls
        // work on the slots as a whole.
        case SDL_CONTROLLERDEVICEADDED:
            RefreshSlots();
            OpenFreeSlots();
            break;

        case SDL_CONTROLLERDEVICEREMOVED:
            CloseDetachedSlots();
            break;

        default:
            break;
    }
}
