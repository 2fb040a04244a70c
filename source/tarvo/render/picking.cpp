#include "source/tarvo/render/picking.h"

#include "source/tarvo/gamesys/viewMouse.h"
#include "source/tarvo/render/faceDraw.h"
#include "source/tarvo/render/frsetup.h"
#include "source/tarvo/render/objectDraw.h"
#include "source/tarvo/render/viewSetup.h"

#include <cstdlib>

u8 pick_done;

namespace
{
i32 FillRealSpace()
{
    const i32 v = face_texture_slot + 1;
    if (gfx_cur_canvas)
        gfx_cur_canvas->fill_parm = v;
    return v;
}

i32 FillCyberspace()
{
    if (gfx_cur_canvas)
        gfx_cur_canvas->fill_parm = 1;
    return 1;
}

bool IsPickColour(i32 c)
{
    return c >= PICK_FIRST_COLOUR && c < pick_colour;
}

// The colour at a pixel of a pick render, -1 outside it.
i32 ColourAt(const GfxBitmap& bm, i32 x, i32 y)
{
    if (x < 0 || y < 0 || x >= bm.w || y >= bm.h)
        return -1;
    return bm.bits[y * bm.row + x];
}

// The object colour at (px, py) of a pick render or, failing that, the
// first met on a square spiral of 90 steps around it (runs of 1..9 steps,
// two of each length, turning a quarter after each run, starting one row
// down); 0 when there is none.
i32 NearPickColour(const GfxBitmap& bm, i32 px, i32 py)
{
    if (IsPickColour(ColourAt(bm, px, py)))
        return ColourAt(bm, px, py);
    static const i32 kSteps[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
    i32 sx = px, sy = py, d = 0;
    for (i32 i = 1; i <= 9; i++)
        for (i32 run = 0; run < 2; run++, d = (d + 1) & 3)
            for (i32 k = 0; k < i; k++)
            {
                sx += kSteps[d][0];
                sy += kSteps[d][1];
                const i32 s = ColourAt(bm, sx, sy);
                if (IsPickColour(s))
                    return s;
            }
    return 0;
}

// One pick render of a view, everything it changes restored afterwards.
void PickRender(ViewRecord* view, i32 radius)
{
    const u32 extra = render_extra_flags;
    i32 (*fill)() = face_fill_hook;
    const u8 keep_radius = render_context.view_radius;
    const u8 submit = r_submit, skip = r_skip_software, camera = r_renderer_camera;
    if (radius)
        render_context.view_radius = (u8)radius;
    render_extra_flags |= FR_PICK_MASK;
    pick_colour = PICK_FIRST_COLOUR;
    face_fill_hook = (render_context.options & RENDER_OPT_CYBERSPACE) ? &FillCyberspace : &FillRealSpace;
    // Pick renders are the software path's alone.
    r_submit = r_skip_software = r_renderer_camera = 0;
    render_view(view);
    r_submit = submit;
    r_skip_software = skip;
    r_renderer_camera = camera;
    face_fill_hook = fill;
    render_extra_flags = extra;
    render_context.view_radius = keep_radius;
}
} // namespace

u16 pick_at_view_point(ViewRecord* view, i32 x, i32 y, i32)
{
    if (!view)
        view = render_context.default_view;
    // A view of no size (picking divides by it) or without pixels of its
    // own has nothing to look up.
    if (!view || view->w <= 0 || view->h <= 0 || !view->canvas.bm.bits)
        return 0;
    PickRender(view, 0);
    pick_done = 1;

    if ((view->pflags | render_extra_flags) & 0xE008)
        return 0;
    const GfxBitmap& bm = view->canvas.bm;
    const i32 px = x * view->w2 / view->w, py = y * view->h2 / view->h;
    const i32 hit = NearPickColour(bm, px, py);
    if (hit)
        return (u16)pick_objects[hit];
    const i32 c = ColourAt(bm, px, py);
    return c > 0 ? (u16)(0x10000 - c) : 0;
}

ObjID collect_visible_labelled_objects(ViewRecord* scan, i32 radius, bool (*has_text)(ObjID), fix* out_x,
                                       fix* out_y, const fix* pointer)
{
    if (!scan || scan->w <= 0 || scan->h <= 0 || !scan->canvas.bm.bits)
        return 0;
    PickRender(scan, radius);
    const i32 last = pick_colour;
    const GfxBitmap& bm = scan->canvas.bm;
    const i64 w = bm.w, h = bm.h;
    // The object at the pointer is the one a use there acts on: the label
    // names it, or nothing when it has no text, never another one nearby.
    if (pointer)
    {
        const i32 hit = NearPickColour(bm, (i32)((pointer[0] * w) >> 16), (i32)((pointer[1] * h) >> 16));
        if (hit)
        {
            const ObjID id = pick_objects[hit];
            if (!has_text || !has_text(id))
                return 0;
            i64 sx = 0, sy = 0, n = 0;
            for (i32 y = 0; y < bm.h; y++)
                for (i32 x = 0; x < bm.w; x++)
                {
                    const i32 c = bm.bits[y * bm.row + x];
                    if (c >= PICK_FIRST_COLOUR && c < last && pick_objects[c] == id)
                    {
                        sx += x;
                        sy += y;
                        n++;
                    }
                }
            *out_x = (fix)(sx / n * 65536 / w);
            *out_y = (fix)((sy / n << 16) / h);
            return id;
        }
    }
    struct Sum
    {
        ObjID id;
        i64 x, y, n;
    } sums[8];
    i32 count = 0;
    for (i32 y = 0; y < bm.h; y++)
        for (i32 x = 0; x < bm.w; x++)
        {
            const i32 c = bm.bits[y * bm.row + x];
            if (c < PICK_FIRST_COLOUR || c >= last)
                continue;
            const ObjID id = pick_objects[c];
            i32 k = 0;
            while (k < count && sums[k].id != id)
                k++;
            if (k == count)
            {
                if (count == 8 || !has_text || !has_text(id))
                    continue;
                sums[count++] = {id, 0, 0, 0};
            }
            sums[k].x += x;
            sums[k].y += y;
            sums[k].n++;
        }
    i32 best = -1;
    i64 best_score = -1, bx = 0, by = 0;
    for (i32 k = 0; k < count; k++)
    {
        const i64 ax = sums[k].x / sums[k].n, ay = sums[k].y / sums[k].n;
        const i64 score = (w + h) * sums[k].n / (std::llabs(2 * ax - w) + std::llabs(2 * ay - h) + 1);
        if (score > best_score)
        {
            best = k;
            best_score = score;
            bx = ax;
            by = ay;
        }
    }
    if (best < 0)
        return 0;
    *out_x = (fix)(bx * 65536 / w);
    *out_y = (fix)((by << 16) / h);
    return sums[best].id;
}
