/*
 * Turns pointer events in the 3D view into steering, looks, uses, throws and shots.
 * view_mouse_handler takes each event, updates the ViewMouseState of its region and the shared
 * button flags, and passes plain motion to motion_cursor_drive, which writes mouse_controls. Shots
 * are not fired there: a right press is latched in right_button_down and fire_and_pickup_actions
 * spends it on the next tick. The object cursor functions keep one cursor on two stacks and set
 * the mode that makes a right release throw the object.
 */
#include "source/tarvo/gamesys/viewMouse.h"
#include "source/tarvo/objects/objectStoreHooks.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "source/libraries/ui/event.h"
#include "source/tarvo/driver/physicsDriver.h"
#include "source/tarvo/objects/classicPlayer.h"
#include "source/tarvo/gamesys/gameThreadQueue.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/gamesys/gameViewTick.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/gamesys/movementControls.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/weapons.h"
#include "source/tarvo/objects/levelMapState.h"
#include "zulEngine/source/framework/actions.h"
#include "zulEngine/source/core/cvar.h"

// Indexed by row + column. Column 3 does not exist, so every fourth entry is -1; slot 9 (row 8,
// column 1) shows item 0.
const i8 motion_cursor_items_real[MOTION_CURSOR_SLOTS] = {2, 1, 3, -1, 6, 8, 7, -1, 4, 0, 5, -1, 2, 9, 3, -1};
u16 view_button_grab;
u8 motion_cursor_active;
i32 object_cursor_mode;
u8 view_had_mouse, right_button_held, right_button_down;

namespace
{
const u16 kLeftGrab = 4, kRightGrab = 8;
UiRegion* s_view_region;
UiCursor* s_object_cursor;
UiRegion* s_object_cursor_region; // the view whose stack holds it

// The cursor sits on two stacks, so it must leave both before the pointer is cleared. The region
// it was pushed on is remembered because ViewRegion may return another view after a mode change.
void DropObjectCursor()
{
    if (!s_object_cursor)
        return;
    if (s_object_cursor_region && s_object_cursor_region->cursors)
        remove_cursor(s_object_cursor_region->cursors, s_object_cursor);
    s_object_cursor_region = nullptr;
    if (ui_current_focus)
        remove_cursor(&ui_current_focus->cursors, s_object_cursor);
    s_object_cursor = nullptr;
    refresh_cursor();
}

// Both views install the handler; the pointer's places, picks and cursors
// refer to the current mode's view (the last installed one without a game
// screen).
UiRegion* ViewRegion()
{
    UiRegion* region = nullptr;
    return tarvo::Interface().CurrentViewRegion(&region) ? region : s_view_region;
}

bool InCyberspace()
{
    return player_in_cyberspace();
}

// A missing setting counts as off.
bool MotionCursorsOn()
{
    zulCvar* c = Cvar_Find("ui_motion_cursors");
    return c && c->GetBool();
}

i32 Width(const UiRegion* r)
{
    return r->rect.right - r->rect.left;
}

i32 Height(const UiRegion* r)
{
    return r->rect.bottom - r->rect.top;
}

// A divisor of 0 (a view one pixel wide or high) gives no drive.
i32 Scale(i32 value, i32 factor, i32 divisor)
{
    return divisor ? value * factor / divisor : 0;
}

// Whole steps of 280 above the limit: fatigue 4200 against 1400 gives 10, and an excess below 280
// gives 0. A running drug_timer[0] raises the limit to 10000.
i32 FatigueExcess()
{
    const PlayerRecord* p = classic_player();
    const i32 limit = p->drug_timer[0] > 0 ? 10000 : 1400;
    return p->fatigue > limit ? (p->fatigue - limit) / 280 : 0;
}

// The limits are inclusive, so right and bottom, which lie one past the view, lose 1.
void ConfineToView(const UiRegion* view)
{
    const UiRect r = ui_region_layout_rect(view);
    ui_pointer_limits[0] = r.left;
    ui_pointer_limits[1] = r.right - 1;
    ui_pointer_limits[2] = r.top;
    ui_pointer_limits[3] = r.bottom - 1;
}

void WholeWindow()
{
    ui_pointer_limits[0] = 0;
    ui_pointer_limits[1] = ui_window_size[0] - 1;
    ui_pointer_limits[2] = 0;
    ui_pointer_limits[3] = ui_window_size[1] - 1;
}

// The fire action's state at the previous tick; comparing against it tells a fresh press from a
// held one.
u8 s_fire_held_before;

// The action's state this tick; a pressed-and-released impulse counts once.
bool ActionHeld(const char* name)
{
    const i32 id = zulActions::FindAction(name);
    zulArray<actionState>& states = zulActions::GetStates(0);
    if (id < 0 || id >= (i32)states.Length() || states[id].value == 0)
        return false;
    // A negative value is the impulse. Clearing it spends it, so a second query of the same action
    // in this tick would return false.
    if (states[id].value < 0)
        states[id].value = 0;
    return true;
}

void ClearDrive()
{
    mouse_controls[MC_SIDEWAYS] = mouse_controls[MC_FORWARD] = mouse_controls[MC_TURN] = 0;
}
} // namespace

// The view is split into nine zones around a dead zone, and the drive grows from the dead zone's
// edge. In real space at 320 by 240 the centre is at 160, 160 and the dead zone reaches 40 across
// and 30 up or down; a pointer 20 from the left edge gives turn (-140 + 40) * 100 / 120 = -83.
bool motion_cursor_drive(i16 x, i16 y, UiRegion* view, bool held, i32* cursor)
{
    const i32 left = view->abs_x, top = view->abs_y, w = Width(view), h = Height(view);
    const bool cyber = InCyberspace() && time_running;
    const i32 cx = left + w / 2;
    const i32 cy = cyber ? top + h / 2 : top + 2 * h / 3;
    const i32 dx = cyber ? w / 6 : w / 8, dy = cyber ? h / 6 : h / 8;
    const i32 u = x - cx, v = y - cy;
    // The first held call only arms motion_cursor_active and counts as not held, so a short click
    // shows the cursor without moving the player; steering starts with the next held call.
    if (held && !motion_cursor_active)
    {
        motion_cursor_active = 1;
        held = false;
    }
    else if (!held)
        motion_cursor_active = 0;

    i32 column = 1, turn = 0, forward = 0, side = 0, slot;
    // Distances from the dead zone to the left and top edges, so the drive reaches 100 in size at
    // those edges. Below the real-space centre there is less room: in a 240-high view the backward
    // drive ends at -37.
    const i32 turn_div = cx - left - dx, forward_div = cy - dy - top;
    if (u < -dx)
    {
        column = 0;
        turn = Scale(u + dx, 100, turn_div);
    }
    else if (u > dx)
    {
        column = 2;
        turn = Scale(u - dx, 100, turn_div);
    }
    bool thrust = false;
    if (!cyber)
    {
        i32 row = 8;
        if (v < -dy)
        {
            forward = Scale(v + dy, -100, forward_div);
            // Fatigue pulls a fast run halfway towards a cap of 100 - e, itself never below 70.
            // With forward 90 and e 20 the cap is 80 and forward becomes 85. The row is chosen
            // after this, so the cursor shows the reduced speed.
            const i32 e = FatigueExcess();
            if (held && forward + e > 100)
            {
                const i32 c = 100 - e > 70 ? 100 - e : 70;
                forward = (forward + c) / 2;
            }
            row = forward >= 71 ? 12 : 0;
        }
        else if (v > dy)
        {
            row = 4;
            // Low in the view and off to one side, the turn becomes a sidestep and there is no
            // backward drive.
            if (held && turn)
            {
                side = turn;
                turn = 0;
            }
            else
                forward = Scale(dy - v, 100, forward_div);
        }
        // Real-space slots are spaced four to a row, while the cyberspace branches below pack
        // three to a row (0-2, 3-5, 6-8). Forward also has the opposite sign there: pointing up
        // gives a negative value.
        slot = row + column;
    }
    else if (v < -dy)
    {
        slot = column;
        forward = Scale(v + dy, 100, forward_div);
    }
    else if (v > dy)
    {
        slot = column + 6;
        forward = Scale(v - dy, 100, forward_div);
    }
    else if (column == 1 && held)
    {
        // Holding the button in the middle thrusts through MC_JUMP.
        thrust = true;
        mouse_controls[MC_JUMP] = 50;
        slot = 4;
    }
    else
        slot = column + 3;
    *cursor = slot;
    tarvo::Interface().SetViewCursor(slot);
    // Only a held button steers; otherwise the cursor just shows the way.
    if (!held)
        turn = forward = side = 0;
    // A thrust leaves sideways, forward and turn as an earlier call set them instead of zeroing
    // them.
    if (!thrust)
    {
        mouse_controls[MC_SIDEWAYS] = (i8)side;
        mouse_controls[MC_FORWARD] = (i8)forward;
        mouse_controls[MC_TURN] = (i8)turn;
    }
    // True makes the handler move the press point away, so that the end of a steering drag is not
    // taken for a click. A pure thrust returns false.
    return held && (turn || forward || side);
}

// data is the ViewMouseState given at installation. The steps depend on their order: grabs and
// limits first, then button state, and steering last, since it reads left_held.
bool view_mouse_handler(UiEvent* event, UiRegion* region, void* data)
{
    ViewMouseState* s = (ViewMouseState*)data;
    view_had_mouse = 1;
    view_pointer_x = event->x;
    view_pointer_y = event->y;
    const u16 action = event->mouse.action;
    // Returns before any button handling, so grabs, drags and the press point stay as they were.
    if (event->type == UI_EVENT_MOUSE_BUTTON && event->mouse.wheel == 1)
    {
        tarvo::ObjectsInterface().UseAtViewPoint(event->x, event->y);
        return true;
    }
    if (MotionCursorsOn())
    {
        if (action & UI_MOUSE_PRESS(0))
            view_button_grab |= kLeftGrab;
        if (action & UI_MOUSE_PRESS(1))
            view_button_grab |= kRightGrab;
        if (action & (UI_MOUSE_PRESS(0) | UI_MOUSE_PRESS(1)))
            ConfineToView(region);
        if (action & UI_MOUSE_RELEASE(0))
            view_button_grab &= (u16)~kLeftGrab;
        if (action & UI_MOUSE_RELEASE(1))
            view_button_grab &= (u16)~kRightGrab;
        // With both buttons down, releasing one keeps the pointer confined; the limits widen when
        // the last grab bit goes.
        if ((action & (UI_MOUSE_RELEASE(0) | UI_MOUSE_RELEASE(1))) && !view_button_grab)
            WholeWindow();
    }
    const bool inside = event->x >= region->abs_x && event->x < region->abs_x + Width(region) &&
                        event->y >= region->abs_y && event->y < region->abs_y + Height(region);
    // Only plain motion is refused outside the view. A release there still goes on, so that held
    // states and drags end.
    if (action == UI_MOUSE_MOTION && !inside)
    {
        s->left_held = 0;
        ClearDrive();
        return false;
    }
    if (action & UI_MOUSE_PRESS(0))
    {
        s->left_held = 1;
        s->down_x = event->x;
        s->down_y = event->y;
    }
    // Motion that reports the left button up also ends the hold, which covers a release this
    // handler did not receive.
    if ((action & UI_MOUSE_RELEASE(0)) || (action == UI_MOUSE_MOTION && !(event->mouse.buttons & 1)))
        s->left_held = 0;
    // A release within 4 units of the press on both axes is a look: pressed at 100, 80 and
    // released at 104, 78 counts, at 105 it does not. Afterwards down_x becomes -255, so a release
    // without a new press does not look again.
    if ((action & UI_MOUSE_RELEASE(0)) && std::abs(event->x - s->down_x) <= 4 &&
        std::abs(event->y - s->down_y) <= 4)
    {
        tarvo::ObjectsInterface().LookAtViewPoint(event->x, event->y);
        s->down_x = (i16)0xFF01;
    }
    if ((action & (UI_MOUSE_PRESS(1) | UI_MOUSE_RELEASE(1))) && !player_movement_lock)
    {
        if (action & UI_MOUSE_RELEASE(1))
        {
            // A press the view did not see (made over the HUD, or before a
            // mode change) started no drag: the release is both points, not
            // the start of some earlier drag.
            if (!s->right_drag)
            {
                s->drag_x = event->x;
                s->drag_y = event->y;
            }
            if (object_cursor_mode == 1)
            {
                // Both points low in the view: a drop, else a throw.
                const i32 line = region->abs_y + Height(region) * 7 / 8;
                // In a view 240 high the line lies 210 below its top. A drag that starts above it
                // and ends below it is still a throw.
                const bool drop = event->y >= line && s->drag_y >= line;
                throw_held_object(event->x, event->y, s->drag_x, s->drag_y, drop ? 0 : 5 << 16);
                clear_object_on_cursor();
                right_button_down = 0;
            }
            s->right_drag = 0;
            // A press and its release may both come before the tick looks
            // (a quick click on a slow machine): the press stays to be
            // seen by the tick, which fires once for it. A press that threw
            // a held object fires nothing.
            right_button_held = 0;
        }
        else
        {
            s->right_drag = 1;
            s->drag_x = event->x;
            s->drag_y = event->y;
            right_button_held = right_button_down = 1;
        }
    }
    // The jump control survives motion only while the right button is down, and in cyberspace only
    // with the left one too. This must come before motion_cursor_drive, which may set the thrust
    // again for the same event.
    if (action == UI_MOUSE_MOTION && MotionCursorsOn() && !mouse_look_active)
        if (!(event->mouse.buttons & 2) || (InCyberspace() && !(event->mouse.buttons & 1)))
            mouse_controls[MC_JUMP] = 0;
    if (action & UI_MOUSE_DCLICK(0))
    {
        tarvo::ObjectsInterface().UseAtViewPoint(event->x, event->y);
        // Moves the press point away so that the release after a double click does not look as
        // well.
        s->down_x = s->down_y = -100;
    }
    if (action == UI_MOUSE_MOTION)
    {
        if (!MotionCursorsOn() || mouse_look_active)
        {
            // The centre slots: 4 in cyberspace's rows of three, 9 in real space's rows of four.
            s->cursor = InCyberspace() ? 4 : 9;
            tarvo::Interface().SetViewCursor(s->cursor);
        }
        else if (motion_cursor_drive(event->x, event->y, region, s->left_held != 0, &s->cursor))
            s->down_x = s->down_y = -1;
    }
    return true;
}

namespace
{
// The handlers' states: a region's handler chain does not own the data it
// passes, so they live here until view_mouse_free_states.
std::vector<std::unique_ptr<ViewMouseState>> s_states;
} // namespace

int install_view_mouse_handler(UiRegion* region)
{
    // Each state is allocated on its own, so the pointer given to the handler stays valid when the
    // vector grows.
    s_states.push_back(std::make_unique<ViewMouseState>(ViewMouseState{0, 0, -1, 0, 0, 0, 0, nullptr}));
    ViewMouseState* s = s_states.back().get();
    s_view_region = region;
    i32 id = 0;
    install_region_handler(region, UI_EVENT_MOUSE_BUTTON | UI_EVENT_MOUSE_MOTION, &view_mouse_handler, s,
                           &id);
    return set_region_base_cursor(region, nullptr, true);
}

void view_mouse_free_states()
{
    s_states.clear();
    s_states.shrink_to_fit();
    s_view_region = nullptr;
}

// The outputs are written only on success. The shift is done in 64 bits because a 32-bit one would
// overflow from an offset of 32768. In a view 320 wide, offset 160 gives 0x8000 and the last one,
// 319, stays just below 1.0.
bool view_point_fraction(i32 x, i32 y, fix* u, fix* v)
{
    const UiRegion* view = ViewRegion();
    if (!view)
        return false;
    const i32 w = view->rect.right - view->rect.left;
    const i32 h = view->rect.bottom - view->rect.top;
    const i32 dx = x - view->abs_x, dy = y - view->abs_y;
    if (w <= 0 || h <= 0 || dx < 0 || dy < 0 || dx >= w || dy >= h)
        return false;
    *u = (fix)(((i64)dx << 16) / w);
    *v = (fix)(((i64)dy << 16) / h);
    return true;
}

void view_centre_point(i32* x, i32* y)
{
    *x = *y = 0;
    const UiRegion* view = ViewRegion();
    if (!view)
        return;
    *x = view->abs_x + (view->rect.right - view->rect.left) / 2;
    *y = view->abs_y + (view->rect.bottom - view->rect.top) / 2;
}

void reset_mouse_limits()
{
    fire_cursor_pushed = 0;
    // An unspent press is dropped too, so the next tick does not fire for it.
    right_button_held = right_button_down = 0;
    WholeWindow();
}

void change_gamma_step(i32 step)
{
    zulCvar* gamma = Cvar_Find("gamma");
    if (!gamma)
        return;
    // Kept to tell a real change from a step cut off by the range: at a maximum of 20, a step of 1
    // from 20 stays at 20 and reports the limit. A step of 0 shows no message but still reapplies
    // the brightness.
    const i32 old = gamma->GetInt();
    i32 value = old + step;
    if (gamma->HasRange())
    {
        if (value < (i32)gamma->GetMin())
            value = (i32)gamma->GetMin();
        if (value > (i32)gamma->GetMax())
            value = (i32)gamma->GetMax();
    }
    char text[16];
    std::snprintf(text, sizeof text, "%i", value);
    gamma->Set(text);
    if (step != 0)
    {
        const char* message = value == old ? (step > 0 ? "Gamma Maxed Out" : "Gamma at Minimum")
                                           : (step > 0 ? "Gamma Raised" : "Gamma Lowered");
        tarvo::Interface().ShowMessageLine(message);
    }
    apply_palette_brightness(gamma->GetInt());
}

// The previous cursor goes first, as only one is tracked. If no picture can be made, the object is
// still held and the mode still set.
void put_object_on_cursor(ObjID id)
{
    DropObjectCursor();
    // The picture's buffer is sized to the object's art and label, so no
    // picture is too large to hold.
    s_object_cursor = tarvo::Interface().MakeObjectCursor(id);
    if (s_object_cursor)
    {
        UiRegion* view = ViewRegion();
        if (view)
            push_region_cursor(view, s_object_cursor);
        s_object_cursor_region = view;
        if (ui_current_focus)
            push_cursor(&ui_current_focus->cursors, s_object_cursor);
        refresh_cursor();
    }
    object_on_cursor = id;
    object_cursor_mode = 1;
}

void clear_object_on_cursor()
{
    if (object_cursor_mode != 1)
        return;
    object_on_cursor = 0;
    DropObjectCursor();
    object_cursor_mode = 0;
}

void quick_pickup_at(i64 time_ms)
{
    // The range test must precede the table read.
    if (paused || loop_current >= NUM_LOOPS || loop_table.tick[loop_current] != &game_loop_tick)
        return;
    post_mouse_button_at(-1, true, time_ms);
}

void fire_and_pickup_actions()
{
    // The press made its use already (quick_pickup_at); the action is
    // registered under its bound name, plus sign included.
    ActionHeld("+quickpickup");
    const bool fire = ActionHeld("fire");
    // Only the change from up to down counts as fresh, while fire itself stays true as long as the
    // action is held.
    const bool fresh = fire && !s_fire_held_before;
    s_fire_held_before = fire;
    const bool trigger = fresh || right_button_down;
    // Spent here, after trigger has read it, so one press pulls the trigger in one tick.
    right_button_down = 0;
    if (fire || right_button_held || trigger)
    {
        const PlayerRecord* p = classic_player();
        // The slot number is checked before it is used as an index; subclass 0xFF marks a slot
        // without a weapon.
        const bool armed =
            p->current_weapon < NUM_WEAPON_SLOTS && p->weapon_slots[p->current_weapon].subclass != 0xFF;
        // Nothing fires while an object is on the cursor. Unarmed in real space, a fresh press
        // still reaches fire_weapon, but holding the button does not repeat it.
        if (!object_on_cursor && (InCyberspace() || armed || trigger))
            if (fire_weapon(view_pointer_x, view_pointer_y, trigger) && trigger)
                fire_cursor_pushed = 1;
    }
    else
        fire_cursor_pushed = 0;
}
