// The 3D view's mouse: the motion cursors (the pointer's place in the view
// steers the player while the left button is held), pointer confinement
// while a button grabs the view, the look on a click, use on a double
// click and the throw of a held object on a right-button release. The
// handler runs for every pointer event of the view region and, through the
// per-frame input, once per frame.
//
// Usage:
//   install_view_mouse_handler(view_region);
//   motion_cursor_drive(x, y, view_region, held, &state.cursor);
#pragma once
#include "source/libraries/fixedpoint/fix.h"
#include "source/tarvo/objects/objects.h"
#include "source/tarvo/core/gameState.h"
#include "zulEngine/source/common/ztypes.h"

struct UiEvent;
struct UiRegion;

struct ViewMouseState
{
    u8 left_held;
    u8 right_drag;
    i32 cursor; // the motion cursor slot shown, -1 none
    i16 down_x, down_y;
    i16 drag_x, drag_y;
    void* user;
};

// Motion cursor slots: rows 0, 4, 8 and 12 by columns 0 (left), 1 (centre)
// and 2 (right). The real-space item of resource 1362 each slot shows.
#define MOTION_CURSOR_SLOTS 16
#define MOTION_CURSORS_REAL 1362
#define MOTION_CURSORS_CYBER 1364
extern const i8 motion_cursor_items_real[MOTION_CURSOR_SLOTS];

extern u16 view_button_grab;
extern u8 motion_cursor_active;
extern i32 object_cursor_mode;
// The view had the mouse in this frame; the right button is held / went
// down in this frame.
extern u8 view_had_mouse, right_button_held, right_button_down;

bool view_mouse_handler(UiEvent* event, UiRegion* region, void* data);
// Installs the handler with a fresh state at the head of the region's
// chain for button and motion events.
int install_view_mouse_handler(UiRegion* region);
// Frees the states of every handler installed, once their regions are
// destroyed.
void view_mouse_free_states();
// Turns the pointer's place in the view into the sideways, forward and
// turning mouse controls and the cursor slot; true when it moves the
// player.
bool motion_cursor_drive(i16 x, i16 y, UiRegion* view, bool held, i32* cursor);
// Where a point of the view region (its own units) lies across the view:
// 0..1 (16.16) from the left and top edges; false outside the view or
// without a view region.
bool view_point_fraction(i32 x, i32 y, fix* u, fix* v);
// The centre of the view region in its own units (0, 0 without one).
void view_centre_point(i32* x, i32* y);
// Ends every confinement of the pointer and the right-button state.
void reset_mouse_limits();
// The gamma hot key: the "gamma" setting moves by step within its range,
// with a message telling what happened.
void change_gamma_step(i32 step);
// Holds an object on the mouse cursor under its picture (made by the
// player interface, sized to the picture): pushed on the view's and the
// global cursor stacks.
void put_object_on_cursor(ObjID id);
void clear_object_on_cursor();
// Per tick: the fire action or the right button held in the view fires the
// weapon (a fresh press pulls the trigger); a quick pick-up press is spent
// (quick_pickup_at made its use).
void fire_and_pickup_actions();
// The quick pick-up key went down at time_ms (input clock): a use at the
// pointer (a wheel event of amount 1, which the view turns into a use) in
// the modes whose tick is the game view's, unless paused. The shell calls it
// at the key's place among the input events, so it acts where the pointer
// was then, however late a slow frame reads it.
void quick_pickup_at(i64 time_ms);
