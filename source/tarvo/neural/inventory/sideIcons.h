// The side icons: two columns of five icons at the HUD's edges standing for
// ten hardware wares. An icon shows whether the ware is owned and on; a
// click toggles it, a right click shows it in an MFD's item panel, hovering
// shows its name as a popup, and a blinking icon draws attention (with a
// sound for some). Drawn into two column canvases (CPU bitmaps 12 and 13).
//
// Usage: side_icons_init_positions();                   // start-up
//        side_icons_create_regions(&root, 0);           // each view's screen
//        side_icons_draw();                             // each frame
//        side_icon_toggle(3);                           // "side_icon 3"
#pragma once
#include "source/libraries/2d/gfx.h"
#include "source/libraries/ui/event.h"
#include "zulEngine/source/common/ztypes.h"

#define SIDE_ICONS 10

struct SideIconDef
{
    i8 kind; // ware kind, -1 none
    u32 triple;
    u32 sound;
};

struct SideIcon
{
    i16 x0, y0, x1, y1;
    u8 last_phase;
    u8 changes;
};

extern const SideIconDef side_icon_defs[SIDE_ICONS];
extern SideIcon side_icons[SIDE_ICONS];
extern GfxCanvas side_icon_canvas[2];
extern UiRegion side_icon_region[2][2]; // [view][column]
extern i32 last_hovered_side_icon;

void side_icons_init_positions();
void side_icons_create_regions(UiRegion* parent, i32 view);
void side_icons_free();
// The biometric monitor was picked up: in the normal view its display starts
// again; a box zooms from the pointer to the monitor's screen, then one to
// each side icon.
void biometric_pickup_animation();
void side_icons_draw();
bool side_icon_mouse(UiEvent* event, UiRegion* region, void* first);
// False for icons outside 0..9 (refused) and when nothing was toggled.
bool side_icon_toggle(i32 icon);
// The ware's number within its kind.
i32 side_icon_ware(i32 icon);
