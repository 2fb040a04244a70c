// The credits and end-text pages: the text scroller lays its lines out on a
// 320 x 200 page (the classic screen), which is shown scaled over the whole
// 640 x 480 menu canvas, as that screen filled a 4:3 display.
#include "source/enhanced/menu/menuPages.h"
#include "source/enhanced/menu/pws.h"
#include "source/present/vdSliceSet.h"
#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/tarvo/gamesys/cutscene/textScroller.h"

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
    // The scroller makes its own canvas as large as the current one.
    make_page_current();
    start_text_scroller((u16)resource);
    canvas_pop();
}

void menu_scroller_free()
{
    free_text_scroller();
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

// A page whose scroller was not started has nothing to show and no end.
bool menu_scroller_draw()
{
    if (!text_scroller.canvas.bm.bits)
        return false;
    make_page_current();
    return show_page(!draw_text_scroller(0));
}

bool menu_scroller_step(i32 amount)
{
    if (!text_scroller.canvas.bm.bits)
        return false;
    make_page_current();
    return show_page(!draw_text_scroller(amount));
}
