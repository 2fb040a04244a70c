// The HUD overlay canvas (CPU bitmap 28) is made with the main view: a
// window of another size gets a canvas of the new view's shape at the
// interface's scale, not the one the game screen started with.
#include <gtest/gtest.h>

#include "source/present/vdSliceSet.h"
#include "source/present/vdUICoords.h"
#include "source/tarvo/render/viewOverlay.h"
#include "source/tarvo/render/viewSetup.h"

namespace
{
TEST(HudOverlayCanvas, IsRemadeWithTheMainViewForEachWindowSize)
{
    struct Case
    {
        i32 window_w, window_h;
        i32 canvas_w, canvas_h;
    } cases[] = {
        {640, 480, 536, 261},   // scale 1: the view's own pixels
        {1280, 800, 1176, 581}, // still scale 1 (800 is not twice 480)
        {1920, 1080, 856, 321}, // scale 2: half the view's pixels each way
        {800, 600, 696, 381},   // back down again
    };
    for (const Case& c : cases)
    {
        vdUICoords::SetWindowSize(c.window_w, c.window_h);
        vdUICoords::Refresh();
        vdUIRect view;
        vdUICoords::GetElementRect(19, view);
        const i32 w = view.x1 - view.x0, h = view.y1 - view.y0;
        view_setup_main(view.x0, view.y0, w, h, view.x0, view.y0, w, h);
        EXPECT_EQ(hud_overlay_canvas.bm.w, c.canvas_w) << c.window_w << "x" << c.window_h;
        EXPECT_EQ(hud_overlay_canvas.bm.row, c.canvas_w) << c.window_w << "x" << c.window_h;
        EXPECT_EQ(hud_overlay_canvas.bm.h, c.canvas_h) << c.window_w << "x" << c.window_h;
        // The canvas draws into the bitmap its slice uploads.
        const vdSoftTexture& b = vd::cSlices->Bitmap(28);
        EXPECT_EQ(hud_overlay_canvas.bm.bits, b.buffers[0]);
        EXPECT_EQ(b.width, c.canvas_w);
        EXPECT_EQ(b.height, c.canvas_h);
    }
    render_context.default_view = nullptr;
    view_free(main_view);
    main_view = nullptr;
    vdUICoords::ResetTables();
}
} // namespace
