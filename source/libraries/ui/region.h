// The classic UI library's regions: the screen as a tree of rectangles in
// the classic 320 x 200 units, each placed relative to its parent, stacked
// by z among its siblings, with a draw callback and optional expose and
// hide notifications. Exposing a rectangle redraws every region it touches
// from back to front, at once or (inside a batch) queued.
//
// Usage: UiRegion root, panel;
//        UiRect r = {0, 0, 320, 200};
//        create_region(nullptr, &root, &r, 0, 0, nullptr);
//        UiRect p = {10, 10, 110, 60};
//        create_region(&root, &panel, &p, 5, UI_REGION_DRAW_ON_EXPOSE, &draw_panel);
//        expose_region_rect(&panel, &p);   // calls draw_panel
#pragma once
#include "zulEngine/source/common/ztypes.h"

struct UiRect
{
    i16 left, top, right, bottom; // right and bottom exclusive
};

struct UiRegion;
struct UiHandlerChain;
struct UiCursorStack;

// Draws the part of the region inside the rectangle (in the region's
// parent's coordinates); `from_here` is the walk's draw-from-here flag.
typedef void (*UiDrawFn)(UiRegion* region, UiRect* rect, i32* from_here, i32 unused);
// Returns true when it handled the notification.
typedef bool (*UiNotifyFn)(UiRegion* region, UiRect* rect);

// Status flags.
#define UI_REGION_DRAW_ON_EXPOSE 0x2
#define UI_REGION_NOTIFY_EXPOSE 0x4
#define UI_REGION_NOTIFY_HIDE 0x8
#define UI_REGION_EXPOSE_ON_CREATE 0x200
#define UI_REGION_LIBRARY_OWNED 0x1000
#define UI_REGION_INACTIVE ((i32)0x80000000)

#define UI_NOTIFY_EXPOSE 4
#define UI_NOTIFY_HIDE 8

struct UiRegion
{
    i32 abs_x, abs_y;
    UiRect* r;
    i32 z;
    i32 suspended;
    UiDrawFn draw;
    UiNotifyFn expose_cb;
    UiNotifyFn hide_cb;
    i32 status_flags;
    i32 slice; // -1, or the parent's
    UiHandlerChain* handlers;
    UiCursorStack* cursors;
    void* user;
    i32 handlers_first;
    UiRegion* first_child;
    UiRegion* next_sibling;
    UiRegion* parent;
    UiRect rect;
    UiRect layout; // absolute, in 640 x 480 layout units, fixed at creation
    i32 element;   // UI element id, 0 for none
};

#define UI_EXPOSE_PENDING 40

struct UiPendingExpose
{
    UiPendingExpose* next;
    UiRegion* region; // null: free
    UiRect rect;      // root coordinates
};

extern i32 ui_expose_batch_level;
extern UiPendingExpose ui_expose_pending[UI_EXPOSE_PENDING];
extern UiPendingExpose* ui_expose_pending_head;

inline bool ui_region_active(const UiRegion* r)
{
    return (r->status_flags & UI_REGION_INACTIVE) == 0;
}

int create_region(UiRegion* parent, UiRegion* region, const UiRect* rect, i32 z, i32 flags, UiDrawFn draw);
// A region record from the library (flag 0x1000 set), or null.
UiRegion* create_region_alloc(UiRegion* parent, const UiRect* rect, i32 z, i32 flags, UiDrawFn draw);
int destroy_region(UiRegion* region);
int move_region(UiRegion* region, i32 x, i32 y, i32 z);
int hide_region(UiRegion* region, bool redraw);
void expose_region_child(UiRegion* region, i32 type, UiRect* rect);
void expose_region_rect(UiRegion* region, const UiRect* rect);
void expose_region_now(UiRegion* region, const UiRect* rect);
void begin_expose_batch();
void end_expose_batch();
void set_region_suspended(UiRegion* region, i32 value);

// Drops every reference the event side holds to a region and frees its
// handler chain and cursor stack (destroy_region calls it).
void ui_forget_region(UiRegion* region);
