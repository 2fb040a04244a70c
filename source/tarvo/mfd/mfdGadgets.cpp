// The generic gadgets panels register in their table rows: click grids and
// press-and-drag areas.
#include <cstdlib>

#include "source/tarvo/mfd/mfd.h"

namespace
{
// Nothing is written until the checks have passed, so a bad grid leaves both gadget and state as
// they were.
i32 Fill(MfdGadget* gadget, MfdGridState* st, const i16 rect[4], u32 grid, u32 cell)
{
    // The low half counts columns and the high half rows, so 0x00020004 is four columns by two
    // rows; cell packs width and height likewise.
    const i16 columns = (i16)(grid & 0xFFFF), rows = (i16)(grid >> 16);
    const i16 cw = (i16)(cell & 0xFFFF), ch = (i16)(cell >> 16);
    // A grid needs cells and a pitch to step by.
    if (cw <= 0 || ch <= 0 || columns <= 0 || rows <= 0)
        return 4;
    const i32 w = rect[2] - rect[0], h = rect[3] - rect[1];
    // The last cell ends at the far edge, less what the division drops: w 100, cw 16 and four
    // columns give a pitch of 84 / 3 = 28, a gap of 12.
    const i32 gx = columns == 1 ? w - cw : (w - cw) / (columns - 1) - cw;
    const i32 gy = rows == 1 ? h - ch : (h - ch) / (rows - 1) - ch;
    if (cw + gx <= 0 || ch + gy <= 0)
        return 4;
    gadget->x0 = rect[0];
    gadget->y0 = rect[1];
    gadget->x1 = rect[2];
    gadget->y1 = rect[3];
    gadget->handler = &mfd_grid_gadget_handler;
    gadget->state = st;
    st->columns = columns;
    st->rows = rows;
    st->cell_w = cw;
    st->cell_h = ch;
    st->gap_x = (i16)gx;
    st->gap_y = (i16)gy;
    return 0;
}
} // namespace

i32 mfd_grid_gadget_create(MfdGadget* gadget, const i16 rect[4], u32 grid, u32 cell, MfdGridFn callback)
{
    MfdGridState* st = (MfdGridState*)std::calloc(1, sizeof(MfdGridState));
    if (!st)
        return 7;
    const i32 r = Fill(gadget, st, rect, grid, cell);
    if (r != 0)
    {
        std::free(st);
        return r;
    }
    st->callback = callback;
    st->user = nullptr;
    return 0;
}

i32 mfd_grid_gadget_resize(MfdGadget* gadget, const i16 rect[4], u32 grid, u32 cell)
{
    MfdGridState* st = (MfdGridState*)gadget->state;
    if (!st)
        return 4;
    // Fill points gadget->state at the block it is given, here a local, so the real pointer must
    // be put back afterwards. The copy also carries callback and user over.
    MfdGridState copy = *st;
    const i32 r = Fill(gadget, &copy, rect, grid, cell);
    if (r == 0)
        *st = copy;
    gadget->state = st;
    return r;
}

bool mfd_grid_gadget_handler(MfdRecord* mfd, UiEvent* event, MfdGadget* gadget)
{
    MfdGridState* st = (MfdGridState*)gadget->state;
    if (!st || event->type != UI_EVENT_MOUSE_BUTTON || !(event->mouse.action & ~1u))
        return false;
    const i32 x = event->x - mfd->screen[0] - gadget->x0, y = event->y - mfd->screen[1] - gadget->y0;
    const i32 px = st->cell_w + st->gap_x, py = st->cell_h + st->gap_y;
    if (x < 0 || y < 0 || px <= 0 || py <= 0 || x % px >= st->cell_w || y % py >= st->cell_h)
        return false;
    i32 col = x / px, row = y / py;
    // A truncated pitch can leave spare pixels past the last cell: w 10, cw 3 and three columns
    // give pitch 3, and x 9 would be column 3.
    if (col > st->columns - 1)
        col = st->columns - 1;
    if (row > st->rows - 1)
        row = st->rows - 1;
    return st->callback && st->callback(mfd, (u32)col | ((u32)row << 16), event, st->user);
}

bool mfd_drag_gadget_handler(MfdRecord* mfd, UiEvent* event, MfdGadget* gadget)
{
    MfdDragState* st = (MfdDragState*)gadget->state;
    if (!st || (event->type != UI_EVENT_MOUSE_BUTTON && event->type != UI_EVENT_MOUSE_MOTION))
        return false;
    bool handled = true;
    if (event->mouse.action & 0x02)
        st->held = 1;
    // The callback runs before held is cleared, so it also sees the release that ends the drag.
    if (st->held && st->callback)
        handled = st->callback(mfd, (i16)(event->x - mfd->screen[0] - gadget->x0), event, st->user);
    if (!(event->mouse.buttons & 0x01))
        st->held = 0;
    return handled;
}

void mfd_gadget_free(MfdFunc* row)
{
    MfdGadget& g = row->gadgets[0];
    if (!g.state)
        return;
    std::free(g.state);
    // Clearing the pointer makes a second call return early instead of freeing twice.
    g.state = nullptr;
    g.handler = nullptr;
}
