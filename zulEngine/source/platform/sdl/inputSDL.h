// The SDL implementation of the platform input layer: the event pump that
// turns SDL events into engine input events, the mouse grab, text input,
// and the table of gamepad slots over SDL game controllers (a slot index is
// what gamepad events carry as their device; slots survive unplugging).
// The one object is zulPlatform::cInput.
#pragma once
#include "zulEngine/source/common/array.h"
#include "zulEngine/source/platform/input.h"
#include "zulEngine/source/platform/sdl/windowEventTime.h"

struct _SDL_GameController;
struct _SDL_Joystick;
union SDL_Event;
struct SDL_MouseButtonEvent;

// The pad as the vibration code knows it.
class zulGamepadHandleSDL : public zulGamepadHandle
{
public:
    _SDL_Joystick* joystick = nullptr;
    i32 slot = -1;
};

// Kinds of pad (GetGamepadId).
enum : i32
{
    ZUL_PAD_CLOSED = 0,
    ZUL_PAD_OTHER = 1,
    ZUL_PAD_PS4_V2 = 2,
    ZUL_PAD_XBOX360 = 3,
    ZUL_PAD_XBOXONE_S = 4,
    ZUL_PAD_SWITCH_PRO = 5,
};

struct zulGamepadSlot
{
    _SDL_GameController* controller = nullptr;
    zulGamepadHandleSDL handle;
    class zulVibrationDeviceHandle* vibrationDevice = nullptr;
    zulVibrationPlayer* vibrationPlayer = nullptr;
    i32 instanceId = -1;
    i16 prevTriggers[2] = {0, 0};
    i16 curTriggers[2] = {0, 0};
    bool used = false;
    bool buttonActivity = false;
    bool axisActivity = false;
    i32 kind = ZUL_PAD_CLOSED;
    // Buttons (bit per button 0..16) whose down event was queued without an up.
    u32 heldButtons = 0;
};

class zulPlatformInputSDL : public zulPlatformInput
{
public:
    zulPlatformInputSDL();
    ~zulPlatformInputSDL() override;

    bool IsShiftDown(i32 key) override;
    bool IsCtrlDown(i32 key) override;
    bool IsAltDown(i32 key) override;
    i32 GetModifierMask() override;
    bool HasTextEvents() override { return true; }
    void PumpEvents() override;
    void UpdateMouseGrab() override;
    void UpdateFocus() override;
    void CenterMouse() override;
    void Init() override;
    void GrabMouse() override;
    void ReleaseMouse() override;
    void StartTextInput() override;
    void StopTextInput() override;
    // SDL's tick count, the clock SDL stamps its events with.
    u32 GetTimeMS() override;
    i32 TranslateKey(i32 symbol, i32 scancode) override;
    i32 ScancodeToKey(i32 scancode) override;
    i32 TranslateMouseButton(i32 button) override;
    bool IsCapsLockOn() override;
    bool IsNumLockOff() override;
    void Shutdown() override;
    void OpenGamepad(int slot) override;
    int GetNumGamepads() override;
    const char* GetGamepadName(int slot) override;
    bool IsGamepadOpen(int slot) override;
    void SwapGamepads(int a, int b) override;
    bool GamepadHadActivity(int slot, int mask) override;
    bool GamepadUsed(int slot) override;
    bool IsGamepadAttached(int slot) override;
    int GetGamepadId(int slot) override;
    zulGamepadHandle* GetGamepadHandle(int slot) override;
    bool Reserved33() override { return true; }
    zulVibrationPlayer* GetGamepadVibration(int slot) override;
    bool UseEngineCursor() override { return true; }
    void WarpMouseToCenter() override;

    virtual void Reserved41() {}
    // Queues a button event as the pump does, without the focus test.
    virtual void PostMouseButton(const SDL_MouseButtonEvent& event);
    // The mouse step of PumpEvents alone.
    virtual void PollMouse();
    virtual void Reserved44() {}
    virtual void Reserved45() {}
    virtual void CloseGamepad(int slot);

    // Translates one SDL event (the body of the pump's loop); the engine
    // events it queues carry the SDL event's timestamp, a mouse button's
    // the window system's own time of it when its message came first.
    void TranslateEvent(const SDL_Event& event);
    // Reads sticks and triggers of one slot and queues their events.
    void PollGamepad(int slot);

    bool HasFocus() const { return m_hasFocus; }
    bool IsMouseGrabbed() const { return m_mouseGrabbed; }
    u32 GetSlotCount() const { return m_pads.Length(); }
    const zulGamepadSlot& GetSlot(int slot) const { return m_pads[(u32)slot]; }
    // Current stick and trigger thresholds (left X, left Y, right X, right Y,
    // left trigger, right trigger).
    static i32 GetAxisThreshold(int axis);

protected:
    void LoadMappings();
    void RefreshSlots();
    void OpenFreeSlots();
    int FindSlotByInstance(i32 instanceId) const;
    void ClearPadsUsed();
    void CloseDetachedSlots();
    void OnControllerButton(i32 instanceId, int button, bool down);
    // Queues a pad's button change, keeps its held mask and marks it used.
    void QueuePadButton(int slot, int button, bool down);
    // The window's close and the quit events: wait for a pending save, then
    // the engine's Quit.
    void QuitAfterPendingSave();
    // Queues releases for the keys and mouse buttons still held.
    void ReleaseHeldInput();
    // Stamps an event without a time with the time of the SDL event being
    // translated, or else with the clock's now (polled state), and one
    // without modifiers with those of the key events so far.
    void Queue(const zulInputEvent& event);
    void TranslateStampedEvent(const SDL_Event& event);
    // Queues the motion since the last queued move, so that a button event
    // that follows happens where the pointer was then.
    void QueueMotionSoFar(i32 x, i32 y);

    bool m_hasFocus = false;
    bool m_mouseGrabbed = false;
    u32 m_mouseButtons = 0;
    // Per SDL scancode: the symbol key code + 1 of a key that is down.
    i32 m_heldKeys[287] = {};
    u32 m_heldButtons = 0;
    // The timestamp of the SDL event being translated; 0 outside.
    u32 m_eventTime = 0;
    // The window system's times of input events on SDL's clock, and that
    // of the last mouse button's press or release not yet translated.
    zulWindowEventClock m_windowClock;
    u32 m_windowButtonTime = 0;
    bool m_windowButtonPending = false;
    // The modifier keys as the key events translated so far leave them
    // (ZUL_MOD_* bits); -1 until the first, and after a change of focus.
    i32 m_eventModifiers = -1;
    // Relative motion of this pump's motion events not queued yet, and what
    // was queued ahead of its button events (the poll queues the rest).
    i32 m_motionX = 0, m_motionY = 0;
    i32 m_motionQueuedX = 0, m_motionQueuedY = 0;
    zulArray<zulGamepadSlot> m_pads;
};
