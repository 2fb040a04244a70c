// Game controllers of the SDL input layer: start-up, the slot table,
// plugging and unplugging, stick and trigger polling with radial dead zones,
// and "listjoysticks".
#include <SDL.h>
#include "zulEngine/source/platform/bind.h"

#include <cmath>
#include <cstdlib>

#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/core/zpf.h"
#include "zulEngine/source/platform/inputVibration.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/platform/sdl/inputSDL.h"

// The stick settings are saved, and kept per user.
static constexpr i32 kPadAxisFlags = CVF_INT | CVF_ARCHIVE | CVF_PERUSER;
static constexpr i32 kPadDeadZoneFlags = CVF_FLOAT | CVF_ARCHIVE | CVF_PERUSER;

// The four axis cvars pick a stick axis by number: 0 left X, 1 left Y, 2 right X, 3 right Y.
// PollGamepad reads them per slot, and a number outside 0 to 3 gives no motion for that role. With
// the defaults the right stick feeds x and look, the left stick y and strafe.
static zulCvar in_joystick_xaxis(zulCvar::kListed, "in_joystick_xaxis", "2",
                                 "Specifies the joystick 'x' axis", kPadAxisFlags);
static zulCvar in_joystick_xinvert(zulCvar::kListed, "in_joystick_xinvert", "0", "Inverts joystick 'x' axis",
                                   kPadAxisFlags);
static zulCvar in_joystick_yaxis(zulCvar::kListed, "in_joystick_yaxis", "1",
                                 "Specifies the joystick 'y' axis", kPadAxisFlags);
// Inverted by default because SDL's Y axes grow downward: pushing the stick up reads negative, and
// the sign change makes it positive.
static zulCvar in_joystick_yinvert(zulCvar::kListed, "in_joystick_yinvert", "1", "Inverts joystick 'y' axis",
                                   kPadAxisFlags);
static zulCvar in_joystick_strafeaxis(zulCvar::kListed, "in_joystick_strafeaxis", "0",
                                      "Specifies the joystick axis for left/right", kPadAxisFlags);
static zulCvar in_joystick_strafeinvert(zulCvar::kListed, "in_joystick_strafeinvert", "0",
                                        "Inverts joystick left/right", kPadAxisFlags);
static zulCvar in_joystick_lookaxis(zulCvar::kListed, "in_joystick_lookaxis", "3",
                                    "Specifies the joystick axis for up/down", kPadAxisFlags);
static zulCvar in_joystick_lookinvert(zulCvar::kListed, "in_joystick_lookinvert", "0",
                                      "Inverts joystick up/down", kPadAxisFlags);
// Dead zones are fractions of full stick travel. PollGamepad scales them by 32768, so 0.24 becomes
// a raw threshold of 7864 and 0.265 becomes 8683.
static zulCvar in_joystick_laxisdeadzone(zulCvar::kListed, "in_joystick_laxisdeadzone", "0.24",
                                         "Sets dead zone threshold for left axis", kPadDeadZoneFlags, 0.05f,
                                         0.5f, true);
static zulCvar in_joystick_raxisdeadzone(zulCvar::kListed, "in_joystick_raxisdeadzone", "0.265",
                                         "Sets dead zone threshold for right axis", kPadDeadZoneFlags, 0.05f,
                                         0.5f, true);
static zulCvar in_profilejoybuttons(zulCvar::kListed, "in_profilejoybuttons", "0",
                                    "Display joystick button ID in console when pressed", CVF_BOOL);
static zulCvar in_nojoy(zulCvar::kListed, "in_nojoy", "0", "Disables joystick activation",
                        CVF_BOOL | CVF_ARCHIVE);
// RefreshSlots then makes one slot more than there are pads, and OpenFreeSlots starts at slot 1: a
// single pad found at start-up lands in slot 1 and slot 0 stays empty.
static zulCvar in_skipplayerone(
    zulCvar::kListed, "in_skipplayerone", "0",
    "Prevents player one from being assigned a controller, controllers are passed to the next slot",
    CVF_BOOL | CVF_ARCHIVE);

namespace
{
// Left X, left Y, right X, right Y, left trigger, right trigger.
i32 s_axisThreshold[6] = {7849, 7849, 8689, 8689, 30, 30};

// Vendor and product must both match, since two of the kinds share a vendor number. SDL gives 0
// for a number it cannot read, which ends in ZUL_PAD_OTHER, the same as an unlisted pad.
i32 PadKind(SDL_GameController* controller)
{
    const u16 vendor = SDL_GameControllerGetVendor(controller);
    const u16 product = SDL_GameControllerGetProduct(controller);
    if (vendor == 0x054C && product == 0x09CC)
        return ZUL_PAD_PS4_V2;
    if (vendor == 0x045E && product == 0x028E)
        return ZUL_PAD_XBOX360;
    if (vendor == 0x045E && product == 0x02EA)
        return ZUL_PAD_XBOXONE_S;
    if (vendor == 0x057E && product == 0x2009)
        return ZUL_PAD_SWITCH_PRO;
    return ZUL_PAD_OTHER;
}

// Radial dead zone of one stick; x and y come in raw and leave in -1..1.
// Single precision on purpose: a stick at full travel then reads exactly 1
// although the raw centre (0) maps a hair off 0.
void ApplyDeadZone(i16 rawX, i16 rawY, i32 threshold, f32& x, f32& y)
{
    const f32 xp = (rawX + 32768.0f) * 2.0f / 65535.0f - 1.0f;
    const f32 yp = (rawY + 32768.0f) * 2.0f / 65535.0f - 1.0f;
    // The dead zone is tested on the length of the pair, not per axis, so a diagonal push leaves
    // it at the same distance as a straight one.
    const f32 m = std::sqrt(xp * xp + yp * yp);
    const f32 d = (f32)threshold / 32767.0f;
    if (m <= d)
    {
        x = y = 0.0f;
        return;
    }
    // Stretches what lies beyond the dead zone so that output starts at 0 at its edge instead of
    // jumping. With d = 0.24, m = 0.24 gives 0 and m = 1 gives 1.
    const f32 s = (m - d) / (1.0f - d);
    auto clamp = [](f32 v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); };
    // One division by m gives the direction; with the second, the output length is s / m. A stick
    // pushed along one axis to 0.62 with d = 0.24 has s = 0.38 / 0.76 = 0.5 and comes out as 0.5 /
    // 0.62, about 0.81; at full travel it is 1.
    x = clamp(xp / m / m * s);
    y = clamp(yp / m / m * s);
}

void Cmd_ListJoysticks()
{
    zulPlatformInput* input = zulPlatform::cInput;
    const int count = input->GetNumGamepads();
    if (count == 0)
    {
        zulPlatform::cApp->CPrintf(zulColors::Yellow, "No Joysticks\n");
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        const char* name = input->GetGamepadName(i);
        if (input->IsGamepadOpen(i))
            zulPlatform::cApp->CPrintf(zulColors::Green, "%d   (valid)    %s\n", i, name ? name : "");
        else
            zulPlatform::cApp->CPrintf({255, 0, 0, 255}, "%d (invalid)    %s\n", i, name ? name : "");
    }
}
} // namespace

i32 zulPlatformInputSDL::GetAxisThreshold(int axis)
{
    return axis >= 0 && axis < 6 ? s_axisThreshold[axis] : 0;
}

// Input comes up even without pads: a failed joystick start just warns, and with
// m_subsystemsStarted false GetNumGamepads, OpenGamepad and CloseGamepad return early.
void zulPlatformInputSDL::Init()
{
    SDL_PumpEvents();
    CenterMouse();
    if (!in_nojoy.GetBool())
    {
        m_subsystemsStarted =
            SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC | SDL_INIT_GAMECONTROLLER) == 0;
        if (!m_subsystemsStarted)
            zulPlatform::cApp->Warning("Joystick not supported on this machine\n");
        else
        {
            // Mappings come first because SDL counts a device as a game controller only when it
            // has a mapping for it; RefreshSlots then makes the slots that OpenFreeSlots fills.
            LoadMappings();
            RefreshSlots();
            OpenFreeSlots();
        }
    }
    zulPlatform::InstallKeyboardHook();
    zulPlatform::cApp->Printf("Input Initialized\n");
}

void zulPlatformInputSDL::Shutdown()
{
    // Let go of the pointer before the window goes: on Windows the cursor's
    // clip rectangle is the system's, and a program that ends with it set
    // leaves the next program's pointer held in it.
    if (m_mouseGrabbed || SDL_GetRelativeMouseMode())
    {
        SDL_SetRelativeMouseMode(SDL_FALSE);
        zulPlatform::cApp->SetWindowGrab(false);
    }
    m_mouseGrabbed = false;
    // Must run while m_subsystemsStarted is still true, as CloseGamepad does nothing without it,
    // and before SDL_QuitSubSystem, which would take the open controllers away.
    for (u32 i = 0; i < m_pads.Length(); ++i)
        CloseGamepad((int)i);
    if (m_subsystemsStarted)
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC | SDL_INIT_GAMECONTROLLER);
    m_subsystemsStarted = false;
    zulPlatform::RemoveKeyboardHook();
}

void zulPlatformInputSDL::LoadMappings()
{
    // A mapping given through SDL's own hint, or the environment variable behind it, wins: the
    // database from the pak files is then not loaded at all.
    const char* hint = SDL_GetHint(SDL_HINT_GAMECONTROLLERCONFIG);
    if (hint && *hint)
        return;
    void* data = nullptr;
    const i64 size =
        zul::cPakFile ? zul::cPakFile->ReadFile("gameControllerDB.txt", &data, zulTag_Static) : -1;
    if (size > 0 && data)
    {
        // The stream points into data and owns none of it. The 1 makes SDL close the stream, and
        // data must stay allocated until the mappings have been read, so it is freed last.
        SDL_RWops* rw = SDL_RWFromConstMem(data, (int)size);
        if (rw)
            SDL_GameControllerAddMappingsFromRW(rw, 1);
    }
    if (data)
        zulTaggedMemory::Free(data, __FILE__, __LINE__);
}

int zulPlatformInputSDL::GetNumGamepads()
{
    if (!m_subsystemsStarted)
        return 0;
    int count = 0;
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i)
        if (SDL_IsGameController(i))
            ++count;
    return count;
}

// The table grows here and does not shrink, so slot numbers stay valid after a pad is unplugged.
// Call it before OpenFreeSlots, which opens pads into existing slots and adds none.
void zulPlatformInputSDL::RefreshSlots()
{
    const u32 wanted = (u32)GetNumGamepads() + (in_skipplayerone.GetBool() ? 1u : 0u);
    while (m_pads.Length() < wanted)
        m_pads.Add(zulGamepadSlot());
}

void zulPlatformInputSDL::OpenFreeSlots()
{
    for (u32 i = in_skipplayerone.GetBool() ? 1u : 0u; i < m_pads.Length(); ++i)
        if (!m_pads[i].controller)
            OpenGamepad((int)i);
}

// Gives the slot the first controller that no other slot holds. SDL's device index shifts as
// devices come and go, so ownership is decided by the joystick instance id, which stays with a
// device while it is connected. When nothing is free the slot stays closed.
void zulPlatformInputSDL::OpenGamepad(int slot)
{
    if (!m_subsystemsStarted || slot < 0 || (u32)slot >= m_pads.Length())
        return;
    CloseGamepad(slot);
    zulGamepadSlot& pad = m_pads[(u32)slot];
    const int n = SDL_NumJoysticks();
    for (int index = 0; index < n && !pad.controller; ++index)
    {
        if (!SDL_IsGameController(index))
            continue;
        SDL_GameController* controller = SDL_GameControllerOpen(index);
        if (!controller)
            continue;
        SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
        const i32 id = SDL_JoystickInstanceID(joystick);
        bool taken = false;
        // Detached pads do not count as owners, so a slot not yet cleaned by CloseDetachedSlots
        // cannot keep a pad from being opened.
        for (u32 j = 0; j < m_pads.Length(); ++j)
            if ((int)j != slot && m_pads[j].controller && m_pads[j].instanceId == id &&
                SDL_GameControllerGetAttached(m_pads[j].controller))
                taken = true;
        if (taken)
        {
            // SDL counts opens; this drops only the reference taken above.
            SDL_GameControllerClose(controller);
            continue;
        }
        pad.controller = controller;
        pad.handle.joystick = joystick;
        pad.handle.slot = slot;
        pad.instanceId = id;
        pad.kind = PadKind(controller);
        zulVibration::CreateForPad(&pad.handle, pad.vibrationDevice, pad.vibrationPlayer);
    }
    if (!pad.controller)
        return;
    static const SDL_GameControllerAxis kAxes[6] = {
        SDL_CONTROLLER_AXIS_LEFTX,  SDL_CONTROLLER_AXIS_LEFTY,       SDL_CONTROLLER_AXIS_RIGHTX,
        SDL_CONTROLLER_AXIS_RIGHTY, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT};
    for (int a = 0; a < 6; ++a)
    {
        // A reading above the threshold at opening raises it, so a trigger that rests at 120 does
        // not count as pressed. The value is widened to i32 first, so abs holds for -32768.
        // PollGamepad rewrites the four stick entries, so a raise lasts for the triggers, and it
        // applies to every pad because the table is shared.
        const i32 v = std::abs((i32)SDL_GameControllerGetAxis(pad.controller, kAxes[a]));
        if (v > s_axisThreshold[a])
            s_axisThreshold[a] = v;
    }
}

void zulPlatformInputSDL::CloseGamepad(int slot)
{
    if (!m_subsystemsStarted || slot < 0 || (u32)slot >= m_pads.Length())
        return;
    zulGamepadSlot& pad = m_pads[(u32)slot];
    if (!pad.controller)
        return;
    // A pad that goes away while a button or trigger is held must not leave
    // its binding pressed.
    for (int b = 0; b < ZUL_GAMEPAD_BUTTON_COUNT; ++b)
    {
        if (!(pad.heldButtons & (1u << b)))
            continue;
        zulInputEvent ev;
        ev.type = ZUL_INPUT_GAMEPAD_UP;
        ev.device = slot;
        ev.data0 = b;
        Queue(ev);
    }
    zulVibration::DestroyForPad(pad.vibrationDevice, pad.vibrationPlayer);
    SDL_GameControllerClose(pad.controller);
    pad.controller = nullptr;
    pad.instanceId = -1;
    pad.used = pad.buttonActivity = pad.axisActivity = false;
    pad.handle.joystick = nullptr;
    pad.kind = ZUL_PAD_CLOSED;
    pad.heldButtons = 0;
    // Cleared trigger values make the next pad in this slot start from released; a leftover value
    // would queue a release that had no press.
    pad.prevTriggers[0] = pad.prevTriggers[1] = 0;
    pad.curTriggers[0] = pad.curTriggers[1] = 0;
}

void zulPlatformInputSDL::CloseDetachedSlots()
{
    for (u32 i = 0; i < m_pads.Length(); ++i)
        if (m_pads[i].controller && !SDL_GameControllerGetAttached(m_pads[i].controller))
            CloseGamepad((int)i);
}

int zulPlatformInputSDL::FindSlotByInstance(i32 instanceId) const
{
    for (u32 i = 0; i < m_pads.Length(); ++i)
        if (m_pads[i].controller && m_pads[i].instanceId == instanceId)
            return (int)i;
    return -1;
}

// SDL's button events name a pad by instance id, so the slot is looked up for each event. An event
// for a pad without a slot is dropped, as is one that arrives after the pad was detached.
void zulPlatformInputSDL::OnControllerButton(i32 instanceId, int button, bool down)
{
    const int slot = FindSlotByInstance(instanceId);
    if (slot < 0)
        return;
    zulGamepadSlot& pad = m_pads[(u32)slot];
    if (!SDL_GameControllerGetAttached(pad.controller))
        return;
    QueuePadButton(slot, button, down);
}

// Shared by real buttons and by triggers, which PollGamepad turns into presses. It does not check
// slot; both callers have done so. A button outside the counted range is still queued but leaves
// no bit in heldButtons, so CloseGamepad will queue no release for it.
void zulPlatformInputSDL::QueuePadButton(int slot, int button, bool down)
{
    zulGamepadSlot& pad = m_pads[(u32)slot];
    zulInputEvent ev;
    ev.type = down ? ZUL_INPUT_GAMEPAD_DOWN : ZUL_INPUT_GAMEPAD_UP;
    ev.device = slot;
    ev.data0 = button;
    if (button >= 0 && button < ZUL_GAMEPAD_BUTTON_COUNT)
    {
        if (down)
            pad.heldButtons |= 1u << button;
        else
            pad.heldButtons &= ~(1u << button);
    }
    Queue(ev);
    pad.used = true;
    pad.buttonActivity = true;
}

void zulPlatformInputSDL::ClearPadsUsed()
{
    for (u32 i = 0; i < m_pads.Length(); ++i)
        m_pads[i].used = false;
}

// Turns one pad's present state into events: sticks give one axes event per poll while deflected,
// triggers give a button event on a change. Centred sticks queue nothing, so a reader gets no
// event rather than zeros.
void zulPlatformInputSDL::PollGamepad(int slot)
{
    if (slot < 0 || (u32)slot >= m_pads.Length())
        return;
    zulGamepadSlot& pad = m_pads[(u32)slot];
    if (!pad.controller)
        return;
    s_axisThreshold[0] = s_axisThreshold[1] = (i32)(in_joystick_laxisdeadzone.GetFloat(slot) * 32768.0f);
    s_axisThreshold[2] = s_axisThreshold[3] = (i32)(in_joystick_raxisdeadzone.GetFloat(slot) * 32768.0f);

    const i16 raw[4] = {SDL_GameControllerGetAxis(pad.controller, SDL_CONTROLLER_AXIS_LEFTX),
                        SDL_GameControllerGetAxis(pad.controller, SDL_CONTROLLER_AXIS_LEFTY),
                        SDL_GameControllerGetAxis(pad.controller, SDL_CONTROLLER_AXIS_RIGHTX),
                        SDL_GameControllerGetAxis(pad.controller, SDL_CONTROLLER_AXIS_RIGHTY)};
    f32 stick[4];
    const i32 left = s_axisThreshold[0] > s_axisThreshold[1] ? s_axisThreshold[0] : s_axisThreshold[1];
    const i32 right = s_axisThreshold[2] > s_axisThreshold[3] ? s_axisThreshold[2] : s_axisThreshold[3];
    ApplyDeadZone(raw[0], raw[1], left, stick[0], stick[1]);
    ApplyDeadZone(raw[2], raw[3], right, stick[2], stick[3]);

    zulCvar* axisCvars[4] = {&in_joystick_xaxis, &in_joystick_yaxis, &in_joystick_strafeaxis,
                             &in_joystick_lookaxis};
    zulCvar* invertCvars[4] = {&in_joystick_xinvert, &in_joystick_yinvert, &in_joystick_strafeinvert,
                               &in_joystick_lookinvert};
    i32 value[4]; // x, y, strafe, look
    for (int i = 0; i < 4; ++i)
    {
        // With the defaults value[0] takes stick[2], right X. A full push of 1.0 becomes 32767, so
        // inverting gives -32767 and stays in the 16-bit range.
        const i32 a = axisCvars[i]->GetInt(slot);
        value[i] = a >= 0 && a <= 3 ? (i32)(stick[a] * 32767.0f) : 0;
        if (invertCvars[i]->GetInt(slot) != 0)
            value[i] = -value[i];
    }
    if (value[0] || value[1] || value[2] || value[3])
    {
        zulInputEvent ev;
        ev.type = ZUL_INPUT_GAMEPAD_AXES;
        ev.device = slot;
        // The event's order is strafe, y, x, look, unlike value[]; the raw left and right stick
        // readings follow, without dead zone or inversion.
        ev.data0 = value[2];
        ev.data1 = value[1];
        ev.data2 = value[0];
        ev.data3 = value[3];
        ev.data4 = raw[0];
        ev.data5 = raw[1];
        ev.data6 = raw[2];
        ev.data7 = raw[3];
        Queue(ev);
        pad.used = true;
        pad.axisActivity = true;
    }

    const i16 triggers[2] = {SDL_GameControllerGetAxis(pad.controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT),
                             SDL_GameControllerGetAxis(pad.controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT)};
    for (int t = 0; t < 2; ++t)
    {
        const i32 threshold = s_axisThreshold[4 + t];
        const i16 v = triggers[t];
        // Within the threshold a trigger counts as 0. With threshold 30, readings of 0, 500, 900,
        // 20 give curTriggers 0, 500, 900, 0: one press at 500, nothing at 900, one release at 20.
        pad.curTriggers[t] = (v > threshold || v < -threshold) ? v : 0;
        const bool was = pad.prevTriggers[t] != 0;
        const bool is = pad.curTriggers[t] != 0;
        if (was != is)
            QueuePadButton(slot, ZUL_GAMEPAD_LEFT_TRIGGER + t, is);
        pad.prevTriggers[t] = pad.curTriggers[t];
    }
}

const char* zulPlatformInputSDL::GetGamepadName(int slot)
{
    if (slot < 0 || (u32)slot >= m_pads.Length() || !m_pads[(u32)slot].controller)
        return "(Not Assigned)";
    return SDL_GameControllerName(m_pads[(u32)slot].controller);
}

bool zulPlatformInputSDL::IsGamepadOpen(int slot)
{
    return m_pads[(u32)slot].controller != nullptr;
}

// Exchanges the pads of two slots member by member. The instance id moves along, so later button
// events find the pad's new slot, and the trigger state moves too, so the next poll sees no false
// press or release.
void zulPlatformInputSDL::SwapGamepads(int a, int b)
{
    if (a == b || a < 0 || b < 0 || (u32)a >= m_pads.Length() || (u32)b >= m_pads.Length())
        return;
    zulGamepadSlot& pa = m_pads[(u32)a];
    zulGamepadSlot& pb = m_pads[(u32)b];
    std::swap(pa.controller, pb.controller);
    std::swap(pa.handle.joystick, pb.handle.joystick);
    std::swap(pa.handle.slot, pb.handle.slot);
    std::swap(pa.vibrationDevice, pb.vibrationDevice);
    std::swap(pa.vibrationPlayer, pb.vibrationPlayer);
    std::swap(pa.instanceId, pb.instanceId);
    std::swap(pa.prevTriggers, pb.prevTriggers);
    std::swap(pa.curTriggers, pb.curTriggers);
    std::swap(pa.used, pb.used);
    std::swap(pa.buttonActivity, pb.buttonActivity);
    std::swap(pa.axisActivity, pb.axisActivity);
    std::swap(pa.kind, pb.kind);
    std::swap(pa.heldButtons, pb.heldButtons);
}

// mask is a bit set: 1 asks for stick movement, 2 for buttons, 3 for either. Trigger presses count
// as buttons because they go through QueuePadButton.
bool zulPlatformInputSDL::GamepadHadActivity(int slot, int mask)
{
    if (slot < 0 || (u32)slot >= m_pads.Length() || !m_pads[(u32)slot].controller)
        return false;
    const zulGamepadSlot& pad = m_pads[(u32)slot];
    return ((mask & 2) && pad.buttonActivity) || ((mask & 1) && pad.axisActivity);
}

bool zulPlatformInputSDL::GamepadUsed(int slot)
{
    if (slot == -1)
    {
        for (u32 i = 0; i < m_pads.Length(); ++i)
            if (m_pads[i].used)
                return true;
        return false;
    }
    if (slot < 0 || (u32)slot >= m_pads.Length())
        return false;
    return m_pads[(u32)slot].used;
}

bool zulPlatformInputSDL::IsGamepadAttached(int slot)
{
    if (slot == -1)
    {
        for (u32 i = 0; i < m_pads.Length(); ++i)
            if (m_pads[i].controller && SDL_GameControllerGetAttached(m_pads[i].controller) == SDL_TRUE)
                return true;
        return false;
    }
    if (slot < 0 || (u32)slot >= m_pads.Length() || !m_pads[(u32)slot].controller)
        return false;
    return SDL_GameControllerGetAttached(m_pads[(u32)slot].controller) == SDL_TRUE;
}

int zulPlatformInputSDL::GetGamepadId(int slot)
{
    if (slot < 0 || (u32)slot >= m_pads.Length())
        return 0;
    return m_pads[(u32)slot].kind;
}

// The handle lies inside the slot table and is given out even for a closed slot, whose joystick is
// null; it is not the caller's to free.
zulGamepadHandle* zulPlatformInputSDL::GetGamepadHandle(int slot)
{
    if (slot < 0 || (u32)slot >= m_pads.Length())
        return nullptr;
    return &m_pads[(u32)slot].handle;
}

zulVibrationPlayer* zulPlatformInputSDL::GetGamepadVibration(int slot)
{
    if (slot < 0 || (u32)slot >= m_pads.Length())
        return nullptr;
    return m_pads[(u32)slot].vibrationPlayer;
}

void zulBind::Gamepads()
{
    Cvar_Register({&in_joystick_xaxis, &in_joystick_xinvert, &in_joystick_yaxis, &in_joystick_yinvert,
                   &in_joystick_strafeaxis, &in_joystick_strafeinvert, &in_joystick_lookaxis,
                   &in_joystick_lookinvert, &in_joystick_laxisdeadzone, &in_joystick_raxisdeadzone,
                   &in_profilejoybuttons, &in_nojoy, &in_skipplayerone});
    Cmd_Register({{"listjoysticks", Cmd_ListJoysticks}});
}
