/*
 * Places interface elements in the window and converts points between the window, the 640 x 480
 * layout, the menu page and UiRegion rectangles. Regions hold offsets and sizes in their anchor's
 * scale, and the anchor adds a window position and the edges to measure from. A resize is only
 * recorded in an atomic; Refresh, on the game thread, applies it, reads the scale settings and
 * rewrites the anchors and regions that depend on them. ScaleChanged tells when a Refresh is due,
 * and until one has run after a resize the window size stays 0.
 */
#include "source/present/vdUICoords.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "source/present/bind.h"
#include "source/host/vdGameHooks.h"
#include "source/libraries/ui/region.h"
#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/rendering/rendererEvents.h"

namespace
{
zulCvar ui_xscale(zulCvar::kListed, "ui_xscale", "0", "UI scaling in X direction", CVF_INT | CVF_ARCHIVE, 0.f,
                  10.f, true);
zulCvar ui_yscale(zulCvar::kListed, "ui_yscale", "0", "UI scaling in Y direction", CVF_INT | CVF_ARCHIVE, 0.f,
                  10.f, true);

const i32 U = vdUICoords::UNDEFINED;
// Each row's id equals its index, which CheckedValue asserts, so rows can't be reordered or left
// out.
const vdUIValue kValues[vdUICoords::VALUE_COUNT] = {
    {0, 0, 0, 1.f, 0},    {1, 1, U, 1.f, 1},    {2, 627, U, 1.f, 1},  {3, 326, U, 1.f, 2},
    {4, 148, U, 1.f, 1},  {5, 137, U, 1.f, 2},  {6, U, 8, 1.f, 1},    {7, U, 237, 1.f, 1},
    {8, U, 139, 1.f, 2},  {9, U, 74, 1.f, 1},   {10, U, 58, 1.f, 2},  {11, U, 0, 1.f, 1},
    {12, U, 314, 1.f, 1}, {13, U, 6, 1.f, 1},   {14, U, 138, 1.f, 2}, {15, U, 51, 1.f, 2},
    {16, U, 9, 1.f, 2},   {17, U, 2, 1.f, 2},   {18, U, 125, 1.f, 1}, {19, U, 8, 1.f, 2},
    {20, U, 87, 1.f, 1},  {21, U, 138, 1.f, 2}, {22, U, 145, 1.f, 1}, {23, U, 7, 1.f, 2},
    {24, U, 87, 1.f, 1},  {25, U, 145, 1.f, 2}, {26, U, 24, 1.f, 2},  {27, U, 4, 1.f, 1},
    {28, U, 300, 1.f, 1}, {29, U, 15, 1.f, 2},  {30, U, 15, 1.f, 1},  {31, U, 8, 1.f, 2},
    {32, U, 145, 1.f, 1}, {33, U, 50, 1.f, 2},  {34, U, 107, 1.f, 2}, {35, U, 195, 1.f, 2},
    {36, U, 5, 1.f, 2},   {37, 331, U, 1.f, 2},
};
// The 640 x 480 values InitValues fills, by row.
const i32 kInitValues[][2] = {{6, 16},   {7, 474},  {8, 333},  {9, 148},  {10, 140}, {11, 1},   {12, 627},
                              {13, 12},  {14, 326}, {15, 124}, {24, 174}, {25, 347}, {26, 57},  {27, 8},
                              {28, 600}, {30, 30},  {32, 290}, {33, 120}, {34, 257}, {35, 467}, {36, 13}};
// Starting values: ApplySize rewrites anchors 12 to 15, and Refresh rewrites positions in 1, 4, 5,
// 7 and 16 and the scale of those with autoScale set.
const vdUIAnchor kAnchors[vdUICoords::ANCHOR_COUNT] = {
    {0, 0, 0, 0.f, 0.f, 0, 0, 0},  {1, 835, 0, 2.f, 2.f, 0, 1, 1},  {2, 0, 0, 2.f, 2.f, 0, 1, 1},
    {3, 0, 0, 2.f, 2.f, 1, 1, 1},  {4, 0, 94, 2.f, 2.f, 0, 0, 1},   {5, 0, 94, 2.f, 2.f, 1, 0, 1},
    {6, 0, 0, 2.f, 2.f, 0, 0, 1},  {7, 1282, 0, 2.f, 2.f, 0, 0, 1}, {8, 0, 2, 2.f, 2.f, 0, 0, 1},
    {9, 0, 0, 2.f, 2.f, 1, 0, 1},  {10, 0, 0, 1.f, 1.f, 0, 0, 0},   {11, 0, 0, 1.f, 1.f, 0, 0, 0},
    {12, 0, 0, 1.f, 1.f, 0, 0, 0}, {13, 0, 0, 1.f, 1.f, 0, 0, 0},   {14, 0, 0, 1.f, 1.f, 0, 0, 0},
    {15, 0, 0, 1.f, 1.f, 0, 0, 0}, {16, 0, 0, 1.f, 1.f, 0, 0, 1},
};
// Rows 1 and 2, the inventory panel, stand where its slice draws the panel
// (13 above the anchor, as the slice placement has it), so that a click
// reaches the list line drawn under the pointer and not the one below.
const vdUIRegion kRegions[vdUICoords::REGION_COUNT] = {
    {0, 0, 0, 0, 0, 0},      {1, 1, 6, 13, 290, 120},  {2, 1, 6, 13, 290, 120},  {3, 2, 16, 8, 148, 139},
    {4, 2, 16, 8, 148, 139}, {5, 2, 0, 25, 12, 124},   {6, 2, 0, 25, 12, 124},   {7, 3, 16, 8, 148, 139},
    {8, 3, 16, 8, 148, 139}, {9, 3, 0, 25, 12, 124},   {10, 3, 0, 25, 12, 124},  {11, 1, 4, 0, 290, 13},
    {12, 1, 4, 0, 290, 13},  {13, 1, 6, 134, 290, 18}, {14, 4, 8, 12, 30, 256},  {15, 5, 6, 10, 30, 256},
    {16, 6, 8, 0, 270, 40},  {17, 7, 0, 2, 88, 53},    {18, 8, 0, 2, 88, 53},    {19, 10, 0, 0, 0, 0},
    {20, 11, 0, 0, 0, 0},    {21, 12, 0, 0, 640, 480}, {22, 13, 0, 0, 200, 100}, {23, 14, 0, 0, 640, 480},
};

vdUIValue s_values[vdUICoords::VALUE_COUNT];
vdUIAnchor s_anchors[vdUICoords::ANCHOR_COUNT];
vdUIRegion s_regions[vdUICoords::REGION_COUNT];
// The settings as RawScale returned them at the last Refresh, not the clamped scale the anchors
// get; 0 stands for automatic.
float s_scaleX = 0.f, s_scaleY = 0.f;
i32 s_width = 0, s_height = 0;
i32 s_viewX = 0, s_viewY = 0;
// A size recorded by "OnResize" (any thread), applied by the game thread.
std::atomic<i64> s_pendingSize{-1};

const vdUIRegion kEmptyRegion = {0, 0, 0, 0, 0, 0};

bool ValidRegion(int id)
{
    zulAssert(id >= 0 && id < vdUICoords::REGION_COUNT);
    return id >= 0 && id < vdUICoords::REGION_COUNT;
}

// The record of a value id, null (and an assertion) when there is none.
const vdUIValue* CheckedValue(int id)
{
    if (id < 0 || id >= vdUICoords::VALUE_COUNT)
    {
        zulAssert(id >= 0 && id < vdUICoords::VALUE_COUNT);
        return nullptr;
    }
    zulAssert(s_values[id].id == id);
    return &s_values[id];
}

// One axis of a region, in its anchor's scale: measured from the window's
// far edge (right or bottom) when the anchor says so, else from its near one.
void PlaceAxis(bool fromFar, i32 window, i32 anchor, i32 offset, i32 extent, float scale, i32& low, i32& high)
{
    // The anchor is in window pixels and isn't scaled; only offset and extent are. With window
    // 960, anchor 0, offset 13, extent 120 and scale 2, the far case gives high 934 and low 694.
    if (fromFar)
    {
        high = window - anchor - (i32)(offset * scale);
        low = high - (i32)(extent * scale);
    }
    else
    {
        low = anchor + (i32)(offset * scale);
        high = low + (i32)(extent * scale);
    }
}

// The region's window rectangle (left, top, right, bottom).
void RegionRect(int id, i32& left, i32& top, i32& right, i32& bottom)
{
    // A bad region or anchor id leaves an empty rectangle, in which PointInElement finds no point.
    left = top = right = bottom = 0;
    if (!ValidRegion(id))
        return;
    const vdUIRegion& r = s_regions[id];
    if (r.anchor < 0 || r.anchor >= vdUICoords::ANCHOR_COUNT)
        return;
    const vdUIAnchor& a = s_anchors[r.anchor];
    PlaceAxis(a.fromRight, s_width, a.x, r.x, r.width, a.scaleX, left, right);
    PlaceAxis(a.fromBottom, s_height, a.y, r.y, r.height, a.scaleY, top, bottom);
}

float RawScale(zulCvar& cvar)
{
    // 0 stays 0 for automatic, and positive settings go up in halves from 1: 1 gives 1.0, 2 gives
    // 1.5, 10 gives 5.5. A negative value passes through and makes Refresh fit that axis to the
    // window.
    const i32 v = cvar.GetInt();
    return v > 0 ? (v + 1) * 0.5f : (float)v;
}

// The window-size-dependent anchors and regions.
void ApplySize(i32 w, i32 h)
{
    s_width = w;
    s_height = h;
    s_regions[20] = {20, 11, 0, 0, w, h};
    i32 k = 0;
    // The largest whole multiple of 640 x 480 that fits, centred: 1920 x 1080 gives k = 2 and an
    // origin of (320, 60). A window smaller than that on either axis gives scale 0.
    while (640 * (k + 1) <= w && 480 * (k + 1) <= h)
        ++k;
    vdUICoords::SetAnchor(12, (float)k, (float)k, (w - 640 * k) / 2, (h - 480 * k) / 2);
    i32 k2 = 0;
    while (200 * (k2 + 1) <= w && 100 * (k2 + 1) <= h)
        ++k2;
    vdUICoords::SetAnchor(13, (float)k2, (float)k2, (w - 200 * k2) / 2, (h - 100 * k2) / 2);
    // The menu page scales with the window's height, but never wider than
    // the window: on a window narrower than 4 : 3 (1280 x 1024) the width
    // decides, so the page's edges stay on screen. The wide art keeps the
    // page's scale, so the page still lies on its middle.
    const float c = std::min(h / 480.0f, w / 640.0f);
    vdUICoords::SetAnchor(14, c, c, (w - (i32)(640 * c)) / 2, (h - (i32)(480 * c)) / 2);
    // At 1920 x 1080, c is 2.25 and the wide art is larger than the window, so its origin is
    // negative: (-320, -36).
    vdUICoords::SetAnchor(15, c, c, (w - (i32)(1138 * c)) / 2, (h - (i32)(512 * c)) / 2);
}

void TakePendingSize()
{
    // The exchange takes the size and clears it in one step, so a resize arriving meanwhile is
    // kept for the next call; of several, only the last counts.
    const i64 size = s_pendingSize.exchange(-1);
    if (size >= 0)
        ApplySize((i32)(size >> 32), (i32)(size & 0xFFFFFFFF));
}

// The tables hold their values from the start, for every user of the
// coordinates; the window's resize reaches them once the program binds them.
struct ResizeListener
{
    ResizeListener() { vdUICoords::ResetTables(); }
    void OnResize() { vdUICoords::OnResize(); }
} s_resizeListener;
} // namespace

void vd::RegisterUICoords()
{
    static const bool registered =
        (zulRenderer::Events().Add("OnResize", &s_resizeListener, &ResizeListener::OnResize), true);
    (void)registered;
}

// Also drops a resize not yet applied and forgets the window size, so the size has to be set and
// Refresh run again. What InitValues filled in is lost too, until it runs again.
void vdUICoords::ResetTables()
{
    std::memcpy(s_values, kValues, sizeof(s_values));
    std::memcpy(s_anchors, kAnchors, sizeof(s_anchors));
    std::memcpy(s_regions, kRegions, sizeof(s_regions));
    s_scaleX = s_scaleY = 0.f;
    s_width = s_height = 0;
    s_viewX = s_viewY = 0;
    s_pendingSize = -1;
}

i32 vdUICoords::GetValue(int id)
{
    const vdUIValue* v = CheckedValue(id);
    return v ? v->value320 : 0;
}

i32 vdUICoords::GetValue640(int id)
{
    // Unlike GetValue, a bad id gives 0 with no assertion.
    if (id < 0 || id >= VALUE_COUNT)
        return 0;
    return s_values[id].value640;
}

float vdUICoords::GetScale(int id)
{
    const vdUIValue* v = CheckedValue(id);
    return v ? v->scale : 0.f;
}

void vdUICoords::InitValues()
{
    for (const auto& row : kInitValues)
        s_values[row[0]].value640 = row[1];
}

void vdUICoords::GetElementRect(int region, vdUIRect& out)
{
    i32 l, t, r, b;
    RegionRect(region, l, t, r, b);
    out = {(i16)l, (i16)t, (i16)r, (i16)b};
}

bool vdUICoords::PointInElement(int region, vdUIPoint p)
{
    vdUIRect r;
    GetElementRect(region, r);
    // The right and bottom edges are outside, so regions that touch don't both claim a point.
    return r.x0 <= p.x && p.x < r.x1 && r.y0 <= p.y && p.y < r.y1;
}

// Takes a point in window pixels and maps it linearly from the element's window rectangle onto the
// UiRegion's own. With an element 200 wide and a region 100 wide, 50 pixels from the left edge
// become 25 past abs_x. An element of no width or height gives the region's origin on that axis.
void vdUICoords::ElementToScreen(const UiRegion* region, vdUIPoint window, vdUIPoint& out)
{
    i32 l, t, r, b;
    RegionRect(region->element, l, t, r, b);
    const i32 w = r - l, h = b - t;
    const i32 rw = region->rect.right - region->rect.left, rh = region->rect.bottom - region->rect.top;
    out.x = (i16)(region->abs_x + (w != 0 ? rw * (window.x - l) / w : 0));
    out.y = (i16)(region->abs_y + (h != 0 ? rh * (window.y - t) / h : 0));
}

void vdUICoords::ScreenToElement(const UiRegion* region, vdUIPoint p, vdUIPoint& out)
{
    i32 l, t, r, b;
    RegionRect(region->element, l, t, r, b);
    const i32 w = r - l, h = b - t;
    const i32 rw = region->rect.right - region->rect.left, rh = region->rect.bottom - region->rect.top;
    out.x = (i16)(l + (rw != 0 ? w * (p.x - region->abs_x) / rw : 0));
    out.y = (i16)(t + (rh != 0 ? h * (p.y - region->abs_y) / rh : 0));
}

void vdUICoords::Refresh()
{
    // Comes first, because everything below is computed from the window size.
    TakePendingSize();
    const i32 W = s_width, H = s_height;
    const float rawX = RawScale(ui_xscale), rawY = RawScale(ui_yscale);
    s_scaleX = rawX;
    s_scaleY = rawY;
    float gx = rawX != 0.f ? rawX : (float)(W / 640);
    float gy = rawY != 0.f ? rawY : (float)(H / 480);
    // With both axes automatic, the smaller whole multiple serves both, so nothing is stretched:
    // 1920 x 1080 gives 3 and 2, hence 2.
    if (rawX == 0.f && rawY == 0.f)
        gx = gy = std::min(gx, gy);
    if (rawX < 0.f)
        gx = W / 640.0f;
    if (rawY < 0.f)
        gy = H / 480.0f;
    // The window limit is applied last and beats the minimum of 1: a window 320 wide gets 0.5, and
    // a setting of 5.5 on one 1920 wide is held to 3.
    const float sx = std::min(W / 640.0f, std::max(1.0f, gx));
    const float sy = std::min(H / 480.0f, std::max(1.0f, gy));
    for (vdUIAnchor& a : s_anchors)
        if (a.autoScale)
        {
            a.scaleX = sx;
            a.scaleY = sy;
        }
    const vdUIAnchor* A = s_anchors;
    // Needs the scales set just above. At 1920 x 1080 with scale 2, region 19 starts at (112, 110)
    // and is 1712 x 642, which leaves scaled margins on all four sides; its corner is also the
    // view offset.
    const i32 x = (i32)(56 * A[4].scaleX), y = (i32)(55 * A[6].scaleY);
    s_regions[19] = {19, 10, x, y, W - (i32)(48 * A[5].scaleX) - x, H - (i32)(164 * A[1].scaleY) - y};
    s_viewX = x;
    s_viewY = y;
    s_anchors[16].x = W / 2;
    s_anchors[16].y = H / 2;
    s_anchors[4].y = s_anchors[5].y = (i32)(47 * A[6].scaleY);
    s_anchors[7].x = W / 2 - (i32)(38 * A[7].scaleX);
    s_anchors[1].x = W / 2 - (i32)(152 * A[1].scaleX);
}

void vdUICoords::OnResize()
{
    if (zulPlatform::cApp)
        SetWindowSize(zulPlatform::cApp->GetWindowWidth(), zulPlatform::cApp->GetWindowHeight());
}

void vdUICoords::SetWindowSize(i32 width, i32 height)
{
    // Packed into one atomic; a negative size (never a window's) counts as 0,
    // which also keeps the packed value non-negative: "pending".
    const u64 w = (u32)std::max(width, 0), h = (u32)std::max(height, 0);
    s_pendingSize = (i64)(w << 32 | h);
}

void vdUICoords::SetAnchor(int anchor, float scaleX, float scaleY, i32 x, i32 y)
{
    if (anchor < 0 || anchor >= ANCHOR_COUNT)
        return;
    vdUIAnchor& a = s_anchors[anchor];
    a.scaleX = scaleX;
    a.scaleY = scaleY;
    a.x = x;
    a.y = y;
}

bool vdUICoords::ScaleChanged()
{
    // Exact float comparison works here because both sides come from RawScale on whole-number
    // settings.
    return s_pendingSize.load() >= 0 || RawScale(ui_xscale) != s_scaleX || RawScale(ui_yscale) != s_scaleY;
}

float vdUICoords::UIScaleX()
{
    return s_scaleX;
}
float vdUICoords::UIScaleY()
{
    return s_scaleY;
}
i32 vdUICoords::WindowWidth()
{
    return s_width;
}
i32 vdUICoords::WindowHeight()
{
    return s_height;
}
const vdUIAnchor& vdUICoords::Anchor(int id)
{
    // A bad id is clamped to the nearest anchor, while Region returns an empty region for one.
    return s_anchors[std::min(std::max(id, 0), (int)ANCHOR_COUNT - 1)];
}
const vdUIRegion& vdUICoords::Region(int id)
{
    return id >= 0 && id < REGION_COUNT ? s_regions[id] : kEmptyRegion;
}
vdUIPoint vdUICoords::LayoutToWindow(vdUIPoint p)
{
    if (s_width <= 0 || s_height <= 0)
        return p;
    return {(i16)(p.x * s_width / 640), (i16)(p.y * s_height / 480)};
}

vdUIRect vdUICoords::WindowToLayout(const vdUIRect& r)
{
    if (s_width <= 0 || s_height <= 0)
        return r;
    return {(i16)(r.x0 * 640 / s_width), (i16)(r.y0 * 480 / s_height), (i16)(r.x1 * 640 / s_width),
            (i16)(r.y1 * 480 / s_height)};
}

vdUIPoint vdUICoords::LayoutToMenuPage(vdUIPoint p)
{
    return LayoutToMenuPage((float)p.x, (float)p.y);
}

vdUIPoint vdUICoords::LayoutToMenuPage(float x, float y)
{
    const vdUIAnchor& a = Anchor(14);
    if (s_width <= 0 || s_height <= 0 || a.scaleX <= 0.f || a.scaleY <= 0.f)
        return {(i16)std::floor(x), (i16)std::floor(y)};
    const float wx = x * s_width / 640.f, wy = y * s_height / 480.f;
    // Goes through window pixels: at 1920 x 1080, layout (0, 0) lies 240 pixels left of the page
    // and gives x = -107. Floor keeps points just left of or above the page negative; a plain cast
    // would turn -0.5 into 0, which is on the page.
    return {(i16)std::floor((wx - a.x) / a.scaleX), (i16)std::floor((wy - a.y) / a.scaleY)};
}

vdUIPoint vdUICoords::MenuPageToLayout(vdUIPoint p)
{
    const vdUIAnchor& a = Anchor(14);
    if (s_width <= 0 || s_height <= 0 || a.scaleX <= 0.f || a.scaleY <= 0.f)
        return p;
    const float wx = a.x + p.x * a.scaleX, wy = a.y + p.y * a.scaleY;
    // Rounded to the nearest layout unit: page x 0 at 1920 x 1080 is window pixel 240 and layout
    // 80.
    return {(i16)std::lround(wx * 640.f / s_width), (i16)std::lround(wy * 480.f / s_height)};
}

void vdUICoords::ViewOffset(i32& x, i32& y)
{
    x = s_viewX;
    y = s_viewY;
}

void vd::RegisterUICoordsSettings()
{
    Cvar_Register({&ui_xscale, &ui_yscale});
}
