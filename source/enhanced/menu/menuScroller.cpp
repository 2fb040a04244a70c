// The credits and end-text pages: the text scroller lays its lines out on a
// 320 x 200 page (the classic screen), which is shown scaled over the whole
// 640 x 480 menu canvas, as that screen filled a 4:3 display.
#include "source/enhanced/menu/menuPages.h"
#include "source/enhanced/menu/pws.h"
#include "source/host/vdGameHooks.h"
#include "source/present/vdSliceSet.h"
#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxtables.h"

namespace
{
u8 g_page_bits[320 * 200];
GfxCanvas g_page;

void make_page_current()
{
    if (!g_page.bm.bits)
        canvas_init(&g_page, g_page_bits, GFX_BMT_FLAT8, 320, 320, 200);
    canvas_push(&g_page);
}
} // namespace

void menu_scroller_start(i32 resource)
{
    if (!vd::GameHooks().scrollerStart)
        return;
    // The scroller makes its own canvas as large as the current one.
    make_page_current();
    vd::GameHooks().scrollerStart(resource);
    canvas_pop();
}

namespace
{
bool show_page(bool ended)
{
    canvas_pop();
    canvas_push(&pws_canvas);
    GFX_ENTRY(CANVAS_OP_SCALE_BITMAP + 2 * g_page.bm.type + 1, GfxScaleFn)(&g_page.bm, 0, 0, 640, 480);
    canvas_pop();
    if (vd::cSlices)
        vd::cSlices->MarkDirty(1);
    return ended;
}
} // namespace

bool menu_scroller_draw()
{
    if (!vd::GameHooks().scrollerDraw)
        return false;
    make_page_current();
    return show_page(vd::GameHooks().scrollerDraw());
}

bool menu_scroller_step(i32 amount)
{
    if (!vd::GameHooks().scrollerStep)
        return false;
    make_page_current();
    return show_page(vd::GameHooks().scrollerStep(amount));
}
