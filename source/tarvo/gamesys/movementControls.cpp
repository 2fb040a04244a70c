/*
 * Turns held actions into motion_controls through Set and the stick into stick_controls, then
 * publishes both into latest_controls, motion first and stick from MC_COUNT on. The two sources
 * are kept apart and not summed here. clear_movement_inputs has to run before each read, because
 * Set only replaces a value with one of larger magnitude, so old input would otherwise linger.
 */
#include "source/tarvo/gamesys/movementControls.h"

#include <cmath>
#include <cstring>

#include "source/tarvo/objects/classicPlayer.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/levelMapState.h"
#include "zulEngine/source/framework/actions.h"

i8 motion_controls[MC_COUNT];
i8 stick_controls[MC_COUNT];
i32 controller_stick[2];
u8 run_toggle;
u8 lean_input;
i32 eye_pitch;

namespace
{
// Held this frame: a negative (impulse) state counts and is consumed.
bool Held(const char* name)
{
    const i32 id = zulActions::FindAction(name);
    if (id < 0)
        return false;
    zulArray<actionState>& states = zulActions::GetStates(0);
    if (id >= (i32)states.Length())
        return false;
    actionState& s = states[id];
    if (s.value == 0)
        return false;
    // Clearing the impulse makes a second query of the same name in this frame return false, so
    // ask once and keep the result, as RealSpace does with "speed".
    if (s.value < 0)
    {
        s.value = 0;
        s.tic = 0;
        s.deferred = ZUL_ACTION_NO_DEFER;
    }
    return true;
}

// An earlier rule of equal or larger magnitude wins.
void Set(i32 control, i32 v)
{
    // With forward and back both held at a walk, 50 is stored first and -50 is not larger, so
    // forward stays. The cast needs v within -127..127.
    if (std::abs((i32)motion_controls[control]) < std::abs(v))
        motion_controls[control] = (i8)v;
}

void RealSpace()
{
    const bool speed = Held("speed");
    // Exclusive-or: with the toggle on, holding "speed" gives 50 again. Backing up ignores r and
    // stays at -50.
    const i32 r = (speed != (run_toggle != 0)) ? 100 : 50;
    if (Held("forward"))
        Set(MC_FORWARD, r);
    if (Held("back"))
        Set(MC_FORWARD, -50);
    if (Held("slideleft"))
        Set(MC_SIDEWAYS, -r);
    if (Held("slideright"))
        Set(MC_SIDEWAYS, r);
    if (Held("rotateleft"))
        Set(MC_TURN, -r);
    if (Held("rotateright"))
        Set(MC_TURN, r);
    if (Held("jump"))
        Set(MC_JUMP, 50);
    // Raises the flag but leaves MC_LEAN alone, so with no side lean held the byte stays 0.
    if (Held("leanup"))
        lean_input = 1;
    if (Held("leanleft"))
    {
        lean_input = 1;
        Set(MC_LEAN, -100);
    }
    if (Held("leanright"))
    {
        lean_input = 1;
        Set(MC_LEAN, 100);
    }
    if (Held("eyeup"))
        Set(MC_EYE, 100);
    if (Held("eyedown"))
        Set(MC_EYE, -100);
    if (Held("runleft"))
    {
        Set(MC_FORWARD, 100);
        Set(MC_TURN, -r);
    }
    if (Held("runright"))
    {
        Set(MC_FORWARD, 100);
        Set(MC_TURN, r);
    }
}

void Cyberspace()
{
    if (Held("thrust"))
        Set(MC_JUMP, 50);
    if (Held("climb"))
        Set(MC_FORWARD, -100);
    if (Held("dive"))
        Set(MC_FORWARD, 100);
    if (Held("bankleft"))
        Set(MC_TURN, -100);
    if (Held("bankright"))
        Set(MC_TURN, 100);
    static const struct
    {
        const char* name;
        i8 forward;
        i8 turn;
    } kDiagonals[] = {{"climbleft", -100, -100},
                      {"climbright", -100, 100},
                      {"diveleft", 100, -100},
                      {"diveright", 100, 100}};
    // Checked after the single actions, so a diagonal can't override them: "climb" with "diveleft"
    // keeps forward at -100 and takes only the turn.
    for (const auto& d : kDiagonals)
        if (Held(d.name))
        {
            Set(MC_FORWARD, d.forward);
            Set(MC_TURN, d.turn);
        }
    if (Held("rollleft"))
        Set(MC_SIDEWAYS, -100);
    if (Held("rollright"))
        Set(MC_SIDEWAYS, 100);
}
} // namespace

void classic_set_controller_stick(i32 strafe, i32 forward)
{
    controller_stick[0] = strafe;
    controller_stick[1] = forward;
}

void clear_movement_inputs()
{
    std::memset(motion_controls, 0, sizeof motion_controls);
    std::memset(stick_controls, 0, sizeof stick_controls);
    lean_input = 0;
}

void apply_action_controls()
{
    const bool cyber = player_in_cyberspace();
    if (cyber)
        Cyberspace();
    else
        RealSpace();
    PlayerRecord* p = classic_player();
    if (Held("leveleye"))
    {
        p->view_pitch = 0;
        eye_pitch = 0;
    }
    // In this order, so that "prone" wins.
    if (Held("stand"))
        p->move_state_2[0] = 0;
    if (Held("crouch"))
        p->move_state_2[0] = 1;
    if (Held("prone"))
        p->move_state_2[0] = 2;
}

void read_movement_controls()
{
    // Leaving here consumes neither impulses nor the stick, and latest_controls keeps its old
    // values.
    if (loop_current != LOOP_NORMAL && loop_current != LOOP_FULLSCREEN)
        return;
    apply_action_controls();
    // 32700 rather than 32767, so a worn stick still reaches full speed.
    float x = (float)controller_stick[1] / 32700.0f;
    float y = (float)controller_stick[0] / 32700.0f;
    float m = std::sqrt(x * x + y * y);
    // A centred stick would divide by zero below. The curve softens small pushes: 16350 straight
    // ahead gives m = 0.5, f = about 0.109 and a byte of 10. From m = 1 on, x and y pass
    // unchanged, so 32767 becomes 1.002 and truncates to 100.
    if (m > 0.0f)
    {
        float f = std::pow(m, 3.2f);
        if (m >= 1.0f)
            f = m = 1.0f;
        x = f * x / m;
        y = f * y / m;
    }
    stick_controls[STICK_FORWARD] = (i8)(i32)(x * 100.0f);
    stick_controls[STICK_SIDEWAYS] = (i8)(i32)(y * 100.0f);
    // Unless a new position is stored before the next read, the stick then counts as centred.
    controller_stick[0] = controller_stick[1] = 0;
    for (i32 i = 0; i < MC_COUNT; ++i)
    {
        // Zero is a real value and overwrites, which is how a released key returns its control to
        // rest.
        if (motion_controls[i] != CONTROL_NO_VALUE)
            latest_controls[i] = motion_controls[i];
        if (stick_controls[i] != CONTROL_NO_VALUE)
            latest_controls[MC_COUNT + i] = stick_controls[i];
    }
}
