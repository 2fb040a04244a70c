// UI coordinates: where the classic interface's pieces land on a window of
// any size. Three tables (layout values in 640 x 480 and 320 x 200 units,
// anchors: window points with a scale, and regions: rectangles placed
// relative to an anchor) and the two UI scale cvars "ui_xscale" and
// "ui_yscale". The window's "OnResize" only records the new size; the game
// thread applies it on its next Refresh, so the tables are written on the
// thread that reads them.
//
// Usage: vdUICoords::SetWindowSize(w, h); vdUICoords::Refresh();   // game loop
//        vdUICoords::GetElementRect(19, rect);   // the 3D view in window pixels
#pragma once
#include "zulEngine/source/common/ztypes.h"

struct UiRegion;

struct vdUIValue
{
    i32 id;
    i32 value640;
    i32 value320;
    float scale;
    i32 axis;
};

struct vdUIAnchor
{
    i32 id;
    i32 x, y;
    float scaleX, scaleY;
    u8 fromRight, fromBottom, autoScale;
};

struct vdUIRegion
{
    i32 id;
    i32 anchor;
    i32 x, y, width, height;
};

struct vdUIRect
{
    i16 x0, y0, x1, y1;
};

struct vdUIPoint
{
    i16 x, y;
};

class vdUICoords
{
public:
    enum
    {
        VALUE_COUNT = 38,
        ANCHOR_COUNT = 17,
        REGION_COUNT = 24,
        UNDEFINED = -10240,
    };

    static i32 GetValue(int id);
    // The 640 by 480 value of row id (0 for a bad id).
    static i32 GetValue640(int id);
    static float GetScale(int id);
    static void InitValues();
    // Bad region ids give an empty rectangle after the assertion.
    static void GetElementRect(int region, vdUIRect& out);
    static bool PointInElement(int region, vdUIPoint point);
    // A region of zero window extent (small windows, before the first
    // resize) maps every point to the region's base point.
    static void ElementToScreen(const UiRegion* region, vdUIPoint window, vdUIPoint& out);
    static void ScreenToElement(const UiRegion* region, vdUIPoint point, vdUIPoint& out);
    static void Refresh();
    // The "OnResize" handler: records the window size for the game thread.
    static void OnResize();
    // Records a new window size; the next Refresh applies it.
    static void SetWindowSize(i32 width, i32 height);
    // Sets an anchor's point and scales (the game loop's start-up layout).
    static void SetAnchor(int anchor, float scaleX, float scaleY, i32 x, i32 y);
    // True when the scale cvars differ from the stored scales, or a new
    // window size waits to be applied.
    static bool ScaleChanged();

    static float UIScaleX();
    static float UIScaleY();
    static i32 WindowWidth();
    static i32 WindowHeight();
    static const vdUIAnchor& Anchor(int id);
    static const vdUIRegion& Region(int id);
    // The offsets of the 3D view's placement (entry 14 of the HUD layout).
    static void ViewOffset(i32& x, i32& y);
    // The pointer lives in 640 by 480 layout units stretched over the
    // window; element rectangles are in window pixels. Before the first
    // window size both are the same.
    static vdUIPoint LayoutToWindow(vdUIPoint layout);
    static vdUIRect WindowToLayout(const vdUIRect& window);
    // The menu page is drawn by anchor 14 (one scale for both axes, centred),
    // not stretched like the layout: a pointer's layout point as a point of
    // the page, and back.
    static vdUIPoint LayoutToMenuPage(vdUIPoint layout);
    // The same for a point between layout units (the pointer as it is drawn).
    static vdUIPoint LayoutToMenuPage(float x, float y);
    static vdUIPoint MenuPageToLayout(vdUIPoint page);
    // Restores the tables as built (tests).
    static void ResetTables();
};

namespace vd
{
// Listens for the window's resize (once).
void RegisterUICoords();
} // namespace vd
