// MFD panels bound to a world object or a message, shown in slot 4: the
// elevator panel (function 9), which rides to the floor pressed, the
// keypad (function 13), which takes a three-digit code and checks it
// against the keypad object, and the information text (function 17), a
// message with an optional picture that log texts may also speak.
//
// Usage: object_panels_install();          // fills MFD rows 13 and 17
//        mfd_open_keypad(0); keypad_enter(4); keypad_enter(1); keypad_enter(7);
//        mfd_show_info_text(obj, 0, RES_REF(0x867, 3), 53);
#pragma once
#include "source/libraries/ui/event.h"
#include "source/tarvo/objects/objects.h"
#include "zulEngine/source/common/ztypes.h"

struct MfdRecord;
struct MfdFunc;
struct MfdGadget;

void object_panels_install();

// Called by object panels that close on mfd: the panel object when this was
// the last MFD showing func (cleared), else 0.
ObjID mfd_release_panel_object(u8 mfd, u8 func);

// The keypad's state (MFD function data row 13).
u8& keypad_count();
u8* keypad_digits();
u8& keypad_kind();
void mfd_open_keypad(i32 kind);
// The MFD a panel of a world object opens on (function func in slot 4): the
// chosen MFD; when the other MFD shows the same slot number, the other one
// goes back to its saved function. The MFD-open zoom runs from the click.
u8 open_object_panel_mfd(u8 func);
// The MFD-open zoom from a 10 x 10 box around the last mouse click.
void zoom_mfd_from_click(u8 mfd);
// The zoom of a monitor's camera view: from a 10 x 10 box around the pointer
// to the 3D view (the full-screen view in full screen).
void zoom_view_from_pointer();
// An MFD shows slot 4 for an object panel: one on another slot closes it
// and shows slot 4; one already on slot 4 shows it again only in the
// full-screen view. In cyberspace only the right MFD switches.
void mfd_show_object_panel(u8 mfd);
// Every panel of a world object (elevator, keypad, switch, container, wire
// and block puzzles) opens in the same steps, so that an MFD always shows
// it and the panel it replaces lets go of its own object:
//   u8 m = object_panel_pick(func);        // picked, its function saved
//   ... the panel's own state ...
//   object_panel_take_slot(func, obj);     // func in slot 4, then obj
//   mfd_show_object_panel(m);
// mfd_open_object_panel(func, obj) runs the three for panels with no state
// of their own (the switch panel, the container, whose shown list empties).
u8 object_panel_pick(u8 func);
void object_panel_take_slot(u8 func, ObjID obj);
u8 mfd_open_object_panel(u8 func, ObjID obj);
// A keypad object used in the world: its MFD picked and saved, the object's
// frame 1, the keypad opened with kind, the object the panel object and
// slot 4 shown.
void keypad_open_for_object(ObjID panel, i32 kind);
void keypad_enter(i32 key);
bool keypad_command(i32 key);
i32 keypad_init(MfdFunc* row);
void keypad_expose(MfdRecord* mfd, u8 flags);
bool keypad_handler(MfdRecord* mfd, UiEvent* event);
bool keypad_button_click(MfdRecord* mfd, u32 cell, UiEvent* event, void* user);
// The elevator panel's state (MFD function data row 9): reachable and
// enabled floors (bit i: level i), the selection (low nibble the current
// floor, high nibble the button pressed last) and each MFD's drawn state.
// A non-zero elevator_out_of_order (set when the panel opens) shows the
// out-of-order page on a press, its top two bits choosing the picture.
extern u8 elevator_out_of_order;
u16& elevator_reachable();
u16& elevator_enabled();
u8& elevator_selection();
u8& elevator_drawn(u8 mfd);
// The floor of button b (column * 4 + row) and the enabled floors below
// it; -1 past the last reachable floor.
i32 elevator_button_floor(i32 button, i32* enabled_below);
void mfd_open_elevator(u8 out_of_order);
i32 elevator_init(MfdFunc* row);
void elevator_expose(MfdRecord* mfd, u8 flags);
bool elevator_button_click(MfdRecord* mfd, u32 cell, UiEvent* event, void* user);
// The out-of-order picture and text of object panels.
void panel_out_of_order_page(i32 selector);

// Information text.
void mfd_show_info_text(ObjID object, i32 picture, u32 ref, i32 colour);
void info_text_expose(MfdRecord* mfd, u8 flags);
