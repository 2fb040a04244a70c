// The platform input layer: keyboard, mouse and game controllers become
// engine input events (zulInputEvent) in a lock-free queue that the main
// thread drains once per frame. The interface is zulPlatformInput; the live
// object is the SDL implementation, reached as zulPlatform::cInput for the
// whole process. Every SDL call it makes runs on the main thread.
//
// Usage (the engine's main loop):
//   zulPlatform::cInput->PumpEvents();
//   zulInputEvent ev;
//   while (zulPlatform::cInput->GetEventQueue().TryPop(ev)) Dispatch(ev);
#pragma once
#include <atomic>

#include "zulEngine/source/common/provider.h"
#include "zulEngine/source/common/lockFreeList.h"
#include "zulEngine/source/common/ztypes.h"

// Event types of zulInputEvent::type.
enum : i32
{
    ZUL_INPUT_KEY_DOWN = 0,     // data0 symbol key code, data1 scancode key code
    ZUL_INPUT_KEY_REPEAT = 1,   // as key down
    ZUL_INPUT_KEY_UP = 2,       // as key down
    ZUL_INPUT_MOUSE_MOVE = 3,   // data0/1 relative motion, data2/3 cursor position
    ZUL_INPUT_MOUSE_DOWN = 4,   // data0 engine mouse button, data1/2 position
    ZUL_INPUT_MOUSE_UP = 5,     // as mouse down; the wheel has no up event
    ZUL_INPUT_GAMEPAD_AXES = 6, // data0 strafe, data1 y, data2 x, data3 look, data4..7 raw sticks
    ZUL_INPUT_GAMEPAD_UP = 7,   // data0 button 0..16
    ZUL_INPUT_GAMEPAD_DOWN = 8, // as gamepad up
    ZUL_INPUT_CHARACTER = 9,    // data0 Unicode code point
};

// Engine mouse buttons (data0 of mouse button events).
enum : i32
{
    ZUL_MOUSE_LEFT = 1,
    ZUL_MOUSE_MIDDLE = 2,
    ZUL_MOUSE_RIGHT = 3,
    ZUL_MOUSE_WHEEL_UP = 4,
    ZUL_MOUSE_WHEEL_DOWN = 5,
    ZUL_MOUSE_X1 = 6,
    ZUL_MOUSE_X2 = 7,
};

// Named engine key codes used outside the input layer.
enum : i32
{
    ZUL_KEY_BACKSPACE = 8,
    ZUL_KEY_TAB = 9,
    ZUL_KEY_ENTER = 13,
    ZUL_KEY_ESCAPE = 27,
    ZUL_KEY_SPACE = 32,
    ZUL_KEY_BACKQUOTE = 96,
    ZUL_KEY_CAPSLOCK = 256,
    ZUL_KEY_F1 = 257,
    ZUL_KEY_DELETE = 275,
    ZUL_KEY_RIGHT = 278,
    ZUL_KEY_LEFT = 279,
    ZUL_KEY_DOWN = 280,
    ZUL_KEY_UP = 281,
    ZUL_KEY_LCTRL = 299,
    ZUL_KEY_LSHIFT = 300,
    ZUL_KEY_LALT = 301,
    ZUL_KEY_RCTRL = 302,
    ZUL_KEY_RSHIFT = 303,
    ZUL_KEY_RALT = 304,
    ZUL_KEY_LAST = 445,
};

// Engine modifier mask bits (GetModifierMask).
enum : i32
{
    ZUL_MOD_LSHIFT = 0x01,
    ZUL_MOD_LCTRL = 0x02,
    ZUL_MOD_LALT = 0x04,
    ZUL_MOD_RSHIFT = 0x10,
    ZUL_MOD_RCTRL = 0x20,
    ZUL_MOD_RALT = 0x40,
    ZUL_MOD_SHIFT = 0x11,
    ZUL_MOD_CTRL = 0x22,
    ZUL_MOD_ALT = 0x44,
};

// Gamepad buttons beyond SDL's 0..14: the triggers as buttons.
enum : i32
{
    ZUL_GAMEPAD_LEFT_TRIGGER = 15,
    ZUL_GAMEPAD_RIGHT_TRIGGER = 16,
    ZUL_GAMEPAD_BUTTON_COUNT = 17,
};

// One engine input event, copied by value. Unused data fields are 0.
struct zulInputEvent
{
    i32 type = ZUL_INPUT_KEY_DOWN;
    i32 device = -1; // -1 keyboard and mouse, else the gamepad slot
    i32 data0 = 0;
    i32 data1 = 0;
    i32 data2 = 0;
    i32 data3 = 0;
    i32 data4 = 0;
    i32 data5 = 0;
    i32 data6 = 0;
    i32 data7 = 0;
    // When the event happened, in milliseconds of the input clock
    // (zulPlatformInput::GetTimeMS); time windows on input (double clicks)
    // are judged by it, so a slow frame does not stretch them.
    u32 time = 0;
    // The modifier keys held when the event happened (ZUL_MOD_* bits); -1
    // when not known (events made outside the platform layer). A chord whose
    // events one frame collects keeps its modifiers: read them with
    // zulPlatform::EventModifiers, never from the state of the moment.
    i32 modifiers = -1;
};

// Multi-producer, single-consumer queue of events. Push never blocks and may
// be called from any thread; exactly one thread calls TryPop. Nodes are
// recycled through a lock-free pool, so steady traffic allocates nothing.
class zulInputEventQueue
{
public:
    zulInputEventQueue();
    ~zulInputEventQueue();
    zulInputEventQueue(const zulInputEventQueue&) = delete;
    zulInputEventQueue& operator=(const zulInputEventQueue&) = delete;

    bool Push(const zulInputEvent& event);
    // False when the queue is empty.
    bool TryPop(zulInputEvent& out);

    // Nodes in the queue, the stub included; nodes resting on the free list.
    i32 NodeCount() const { return m_nNodes.Get(); }
    i32 FreeCount() const { return m_freeList.FreeCount(); }

private:
    struct Node
    {
        std::atomic<Node*> next{nullptr};
        zulInputEvent event;
    };

    std::atomic<Node*> m_tail;
    Node* m_pHead;
    Node m_stub;
    zulLockFreeList<Node> m_freeList;
    zulAtomicCounter m_nNodes;
};

// Identifies a pad to the vibration code; the SDL level derives from it.
class zulGamepadHandle
{
public:
    virtual ~zulGamepadHandle() {}
};

class zulVibrationPlayer;

class zulPlatformInput
{
public:
    virtual ~zulPlatformInput() {}
    virtual bool IsShiftDown(i32 key) { return key == ZUL_KEY_LSHIFT || key == ZUL_KEY_RSHIFT; }
    virtual bool IsCtrlDown(i32 key) { return key == ZUL_KEY_LCTRL || key == ZUL_KEY_RCTRL; }
    virtual bool IsAltDown(i32 key) { return key == ZUL_KEY_LALT || key == ZUL_KEY_RALT; }
    virtual i32 GetModifierMask() { return 0; }
    virtual i32 Reserved5() { return 0; }
    // True when characters arrive as ZUL_INPUT_CHARACTER events.
    virtual bool HasTextEvents() { return false; }
    virtual void PumpEvents() {}
    virtual void UpdateMouseGrab() {}
    virtual void UpdateFocus() {}
    virtual void CenterMouse() {}
    virtual void Init() {}
    virtual void GrabMouse() {}
    virtual void ReleaseMouse() {}
    // Main thread only.
    virtual void StartTextInput() {}
    virtual void StopTextInput() {}
    virtual i32 TranslateKey(i32 symbol, i32 scancode) { return symbol; }
    virtual i32 ScancodeToKey(i32 scancode) { return scancode; }
    virtual i32 TranslateMouseButton(i32 button) { return button; }
    virtual bool IsCapsLockOn() { return false; }
    virtual bool IsNumLockOff() { return false; }
    virtual void Shutdown() {}
    virtual void OpenGamepad(int slot) {}
    virtual void Reserved23() {}
    virtual int GetNumGamepads() { return 0; }
    virtual const char* GetGamepadName(int slot) { return nullptr; }
    virtual bool IsGamepadOpen(int slot) { return false; }
    virtual void SwapGamepads(int a, int b) {}
    // mask 2: button activity, 1: stick activity since the pad was opened.
    virtual bool GamepadHadActivity(int slot, int mask) { return false; }
    // slot -1: any pad.
    virtual bool GamepadUsed(int slot) { return false; }
    virtual bool IsGamepadAttached(int slot) { return false; }
    virtual int GetGamepadId(int slot) { return 1; }
    virtual zulGamepadHandle* GetGamepadHandle(int slot) { return nullptr; }
    virtual bool Reserved33() { return false; }
    virtual zulVibrationPlayer* GetGamepadVibration(int slot) { return nullptr; }
    // Buttons 0..16; null above.
    virtual const char* GetButtonName(int button);
    virtual const char* GetButtonLocKey(int button);
    virtual bool Reserved37() { return false; }
    // True when the engine draws its own cursor at the mouse position.
    virtual bool UseEngineCursor() { return false; }
    virtual void WarpMouseToCenter() {}
    virtual bool Reserved40() { return false; }
    // The input clock, in milliseconds: the base of zulInputEvent::time.
    virtual u32 GetTimeMS();

    zulInputEventQueue& GetEventQueue() { return m_queue; }
    // The game shell sets this when its game loop starts.
    void SetMouseGrabWanted(bool wanted) { m_grabWanted = wanted; }
    bool IsMouseGrabWanted() const { return m_grabWanted; }
    i32 GetMouseX() const { return m_mouseX; }
    i32 GetMouseY() const { return m_mouseY; }

protected:
    bool m_subsystemsStarted = false;
    bool m_grabWanted = false;
    i32 m_mouseX = 0;
    i32 m_mouseY = 0;
    zulInputEventQueue m_queue;
};

// What the input layer asks of the RHI when the window changes, which the
// RHI implements once a back end's adapter exists.
class zulInputRHI
{
public:
    virtual ~zulInputRHI() {}

    // Exclusive full screen on (true) or off; called with the inverse of the
    // focus flag while the window is full screen.
    virtual void SetFullscreen(bool exclusive) = 0;
    // The window was minimised (the RHI waits while it stays so) or restored.
    virtual void WindowMinimized() = 0;
    virtual void WindowRestored() = 0;
};

// Without an RHI the window's changes ask nothing of it.
class zulInputRHINone : public zulInputRHI
{
public:
    void SetFullscreen(bool) override {}
    void WindowMinimized() override {}
    void WindowRestored() override {}
};
template <> zulInputRHI* zulInstalled<zulInputRHI>();

namespace zulPlatform
{
extern zulPlatformInput* cInput;

// Installs the RHI's side (null puts the default back).
void Install(zulInputRHI* rhi);
zulInputRHI& InputRHI();

// The modifier keys of an event: those it carries, else (not known) the
// state cInput holds now.
i32 EventModifiers(const zulInputEvent& event);

// The low-level keyboard hook that keeps the Windows keys from the system
// while the window is full screen. Only the Windows body does anything.
void InstallKeyboardHook();
void RemoveKeyboardHook();
} // namespace zulPlatform
