/*
 * Turns the shell's input calls into the classic game's events and pointer state. Keys, pointer
 * moves and mouse buttons pass straight on to the game's functions, while gamepad buttons,
 * characters and pointer ticks are first built as a UiEvent and then dispatched. The pointer
 * position is shared state that SetPointer writes and GetPointer reads.
 */
#include "source/tarvo/gamesys/classicSteps.h"

#include "source/libraries/ui/event.h"
#include "source/tarvo/gamesys/classicGameHooks.h"
#include "source/tarvo/gamesys/movementControls.h"
#include "source/tarvo/gamesys/viewMouse.h"

namespace vdClassic
{
void DispatchKeyEvent(const zulInputEvent& event)
{
    dispatch_key_event(event);
}

void MoveMousePointer(float dx, float dy)
{
    move_mouse_pointer(dx, dy);
}

void DispatchGamepadButton(i32 button, bool down)
{
    UiEvent e = pointer_event(0x10);
    e.key.code = (u16)button;
    e.key.down = down ? 1 : 0;
    dispatch_event(&e);
}

void DispatchCharacter(i32 codePoint, i32 modifiers)
{
    UiEvent e = pointer_event(0x20);
    // Code points up to 0x7FFF arrive unchanged in the signed 16-bit field; only the low 8 bits of
    // the modifiers are kept.
    e.key.ch = (i16)codePoint;
    e.key.mods = (u8)modifiers;
    dispatch_event(&e);
}

void DispatchPointerTick()
{
    // Without the start-up request no event is built, so a tick costs nothing.
    if (!ui_pointer_tick_events)
        return;
    UiEvent e = pointer_event(UI_EVENT_MOUSE_MOTION);
    e.mouse.action = UI_MOUSE_MOTION;
    e.mouse.buttons = ui_button_state;
    dispatch_event(&e);
}

void PostMouseButton(i32 button, bool down, u32 timeMs)
{
    post_mouse_button_at(button, down, timeMs);
}

void SetCursorForPointer(u32 packedPosition)
{
    set_cursor_for_pointer(packedPosition);
}

i32 ReadModifierKeys()
{
    return read_modifier_keys();
}

bool MouseLookOn()
{
    return ui_mouse_look;
}

void SetPointer(float x, float y)
{
    ui_pointer[0] = x;
    ui_pointer[1] = y;
}

void GetPointer(float* x, float* y)
{
    *x = ui_pointer[0];
    *y = ui_pointer[1];
}

void SetControllerStick(i32 strafe, i32 forward)
{
    classic_set_controller_stick(strafe, forward);
}

void QuickPickup(u32 timeMs)
{
    quick_pickup_at(timeMs);
}
} // namespace vdClassic
