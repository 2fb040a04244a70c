// Height-field drawing entries: a grid of cells placed between three screen
// corners, each non-zero cell raised by its height times the step.
#include "source/libraries/2d/gfxcolour.h"
#include "source/libraries/2d/gfxint.h"

namespace
{
// Draws a colour bitmap and a height bitmap as a raised surface, either one rectangle per cell or
// one quadrilateral per four neighbouring cells. grid_of turns the three corners into column and
// row steps, cell_pos places a cell from them, and walk visits the cells in the order dir asks
// for, so that later cells paint over earlier ones. Colour 0 marks a hole. The drawing itself goes
// through the current canvas table.
struct Grid
{
    i32 cols, rows;
    fix x0, y0, dxc, dyc, dxr, dyr;
};

bool grid_of(const fix* xs, const fix* ys, const GfxBitmap* colours, Grid* g)
{
    g->cols = colours->w;
    g->rows = colours->h;
    // The steps below divide by cols - 1 and rows - 1, so a grid needs at least two of each.
    if (g->cols < 2 || g->rows < 2)
        return false;
    g->x0 = xs[0];
    g->y0 = ys[0];
    // The first two corners span the first row, the last two the last column: 300.0 pixels over 4
    // columns give a step of 100.0.
    g->dxc = (xs[1] - xs[0]) / (g->cols - 1);
    g->dyc = (ys[1] - ys[0]) / (g->cols - 1);
    g->dxr = (xs[2] - xs[1]) / (g->rows - 1);
    g->dyr = (ys[2] - ys[1]) / (g->rows - 1);
    return true;
}

// Screen position of a cell; non-zero cells rise by height x step.
void cell_pos(const Grid& g, const GfxBitmap* colours, const GfxBitmap* heights, fix step, i32 c, i32 r,
              fix* x, fix* y)
{
    *x = g.x0 + c * g.dxc + r * g.dxr;
    *y = g.y0 + c * g.dyc + r * g.dyr;
    // A height of 10 with step 0x8000 lifts the cell 5 pixels. The product is formed in 64 bits
    // before the cast.
    if (colours->bits[r * colours->row + c])
        *y -= (fix)(heights->bits[r * heights->row + c] * (i64)step);
}

// Rows last to first when dir < 2; columns first to last when dir is 1 or 2.
template <typename Cell> void walk(const Grid& g, i32 dir, i32 rows, i32 cols, Cell cell)
{
    for (i32 k = 0; k < rows; k++)
    {
        // With 5 rows, dir 0 and 1 visit 4 down to 0, dir 2 and 3 visit 0 up to 4.
        i32 r = dir < 2 ? rows - 1 - k : k;
        for (i32 q = 0; q < cols; q++)
            cell(dir == 1 || dir == 2 ? q : cols - 1 - q, r);
    }
}

int quads(const fix* xs, const fix* ys, fix step, i32 dir, GfxBitmap* colours, GfxBitmap* heights, bool rgb)
{
    Grid g;
    // A grid wider than 80 columns is refused and nothing is drawn.
    if (!grid_of(xs, ys, colours, &g) || g.cols > 80)
        return 0;
    i32 saved = gfx_cur_canvas->colour;
    walk(g, dir, g.rows - 1, g.cols - 1,
         [&](i32 c, i32 r)
         {
             i32 cr = dir < 2 ? r + 1 : r; // the current row's corner
             GfxPolyVertex p[4];
             const i32 cc[4] = {c, c + 1, c + 1, c}, rr[4] = {r, r, r + 1, r + 1};
             for (int k = 0; k < 4; k++)
             {
                 u8 col = colours->bits[rr[k] * colours->row + cc[k]];
                 // One empty corner drops the whole quadrilateral; the return ends this cell's
                 // call and the walk goes on.
                 if (!col)
                     return;
                 cell_pos(g, colours, heights, step, cc[k], rr[k], &p[k].x, &p[k].y);
                 const u8* rgbv = gfx_palette + 3 * col;
                 // The channels travel as 16.16 with a half added: palette byte 200 becomes 200.5.
                 p[k].u = (rgbv[0] << 16) | 0x8000;
                 p[k].v = (rgbv[1] << 16) | 0x8000;
                 p[k].w = (rgbv[2] << 16) | 0x8000;
                 p[k].i = 0;
             }
             GfxPolyVertex* v[4] = {&p[0], &p[1], &p[2], &p[3]};
             // Keep the quadrilateral clockwise on the screen.
             i64 area = 0;
             // Sums twice the signed area, positive for clockwise corners because y grows
             // downwards. Swapping corners 1 and 3 reverses the order and keeps corner 0 first.
             for (int k = 0; k < 4; k++)
                 area += (i64)(p[k].x >> 8) * (p[(k + 1) % 4].y >> 8) -
                         (i64)(p[(k + 1) % 4].x >> 8) * (p[k].y >> 8);
             if (area < 0)
             {
                 GfxPolyVertex* t = v[1];
                 v[1] = v[3];
                 v[3] = t;
             }
             i32 colour = colours->bits[cr * colours->row + c];
             if (rgb)
                 GFX_ENTRY(CANVAS_OP_POLY_RGB, GfxPolyFn)(colour, 4, v);
             else
                 GFX_ENTRY(CANVAS_OP_POLY_FLAT_CLIPPED, GfxPolyFn)(colour, 4, v);
         });
    gfx_cur_canvas->colour = saved;
    return 0;
}
} // namespace

int gfx8_heightmap_rects(const fix* xs, const fix* ys, fix step, i32 dir, GfxBitmap* colours,
                         GfxBitmap* heights, i32 cell_w, i32 cell_h)
{
    Grid g;
    if (!grid_of(xs, ys, colours, &g))
        return 0;
    walk(g, dir, g.rows, g.cols,
         [&](i32 c, i32 r)
         {
             u8 col = colours->bits[r * colours->row + c];
             if (!col)
                 return;
             fix x, y;
             cell_pos(g, colours, heights, step, c, r, &x, &y);
             // The rectangle entry has no colour argument, so the cell's colour travels in the
             // canvas.
             gfx_cur_canvas->colour = col;
             GFX_ENTRY(CANVAS_OP_FILL_RECT_CLIPPED, GfxRectFn)
             (x >> 16, y >> 16, (x >> 16) + cell_w, (y >> 16) + cell_h);
         });
    return 0;
}

int gfx8_heightmap_polys(const fix* xs, const fix* ys, fix step, i32 dir, GfxBitmap* colours,
                         GfxBitmap* heights)
{
    return quads(xs, ys, step, dir, colours, heights, false);
}

int gfx8_heightmap_shaded(const fix* xs, const fix* ys, fix step, i32 dir, GfxBitmap* colours,
                          GfxBitmap* heights)
{
    return quads(xs, ys, step, dir, colours, heights, true);
}
