// Polygon scan conversion: the row and column scan drivers, their working
// record and edge blocks, the polygon clippers and the perspective plane.
// A driver looks up a set-up routine in the current fill row by texture type,
// transparency and mode; the set-up installs the edge and span routines.
//
// Usage: GfxTmapInfo ti = {GFX_MODE_LINEAR, 0, 0, nullptr};
//        poly_scan_rows(&texture, 4, vertex_ptrs, &ti);
#pragma once
#include "source/libraries/2d/gfx.h"

struct GfxScanState;
typedef void (*GfxEdgeFn)(GfxScanState* s, GfxPolyVertex** slot, GfxPolyVertex** start, int side);
typedef int (*GfxSpanFn)(GfxScanState* s);
typedef void (*GfxSetupFnPtr)(GfxScanState* s, GfxPolyVertex** v, GfxBitmap* tex);

// One edge: rows driver pos = x and end = end line; columns driver pos = y
// and end = end column. p: up to three parameters with their steps.
struct GfxScanEdge
{
    i32 pos;
    i32 end;
    i32 p[3];
    i32 dpos;
    i32 dp[3];
};

struct GfxScanState
{
    i32 count; // lines for the span routine; the slot during the set-up
    i32 line;  // current row (rows driver) or column (columns driver)
    u8* dst;   // row pointer of the current line for row-pointer spans
    GfxBitmap tex;
    u8 span_mode;
    i32 line_depth;
    GfxScanEdge edge[2]; // [1] left (rows) / upper (columns), [0] right / lower
    i32 line_depth_step;
    i32 tex_mask;
    u8* table;
    i32* row_table; // temporary row offsets, released by the driver
    GfxSpanFn span;
    GfxEdgeFn edge_fn[2];
    i32 colour;       // fill colour of flat fills and silhouettes
    i32 wall_prev_di; // lit wall bias: last column's intensity step
    bool wall_first;
};

struct GfxPerspPlane;
typedef void (*GfxPerspMapperFn)(GfxBitmap* tex, i32 n, GfxPolyVertex** v, GfxPerspPlane* plane);
// What the free-direction mappers hand a line routine for one constant-depth
// line (the routine writes the accumulators back).
struct GfxPerspLine
{
    i32 pos; // 16.16; integer part: the pixel's row (columns variant: column)
    fix u, du;
    fix v, dv;
    fix i, di; // lit lines
    fix uoff, voff;
    u8* table;
    fix nu, nv, dnu, dnv;             // numerators at a = 0 and their steps along the line
    fix w;                            // depth denominator of the line
    i32 left_rc, left_same, left_row; // edge functions: row coefficient, increments
    i32 right_rc, right_same, right_row;
    i32 left_k, right_k; // their constants
    fix m;
    i32 slot;
    i32 line;
    i32 first;    // first pixel along the line
    i32 left_end; // end of the part tested against the left edge
    i32 end;      // end of the line
    i32 full_end; // end of the untested part
    i32 umask;    // width - 1
    i32 vmask;    // (height - 1) << wlog
    i32 vshift;   // 16 - wlog
    i32 width;    // canvas width, the divisor of the edge vectors
};
typedef void (*GfxPerspLineFn)(GfxPerspLine* line, GfxBitmap* tex);

struct GfxPerspPlane
{
    GfxPerspLineFn line;
    GfxPerspMapperFn mapper;
    u8* table;
    fix m;
    i32 slot;
    fix c[9]; // c1..c9
};

void poly_scan_rows(GfxBitmap* tex, i32 n, GfxPolyVertex** v, GfxTmapInfo* ti);
void poly_scan_columns(GfxBitmap* tex, i32 n, GfxPolyVertex** v, GfxTmapInfo* ti);
// The row driver with a given set-up instead of a fill-row slot.
void poly_scan_rows_setup(GfxBitmap* tex, i32 n, GfxPolyVertex** v, GfxSetupFnPtr setup, u8* table);
int poly_clip_scan_rows(GfxBitmap* tex, i32 n, GfxPolyVertex** v, GfxTmapInfo* ti);

// Clips n vertices of k i32 fields against the current clip rectangle;
// *holder receives the output list (from the temporary arena; the caller
// releases it with tmp_free(*holder)). Returns the new count (0 when the
// arena is short).
i32 poly_clip_vertices(i32 n, i32 k, GfxPolyVertex** v, GfxPolyVertex*** holder);
#define GFX_CLIP_POINTS_MAX 64
extern fix gfx_clip_points[GFX_CLIP_POINTS_MAX][2];
i32 canvas_clip_polygon(i32 n);
int clip_scaled_box(GfxPolyVertex* a, GfxPolyVertex* b);

void persp_map_polygon(GfxBitmap* tex, i32 n, GfxPolyVertex** v, GfxTmapInfo* ti);
int persp_classify_polygon(i32 n, GfxPolyVertex** v, GfxPerspPlane* plane);
// The free-direction mappers (vertices clockwise; the lit ones read `i`).
void persp_map_rows(GfxBitmap* tex, i32 n, GfxPolyVertex** v, GfxPerspPlane* plane);
void persp_map_cols(GfxBitmap* tex, i32 n, GfxPolyVertex** v, GfxPerspPlane* plane);
void persp_map_rows_lit(GfxBitmap* tex, i32 n, GfxPolyVertex** v, GfxPerspPlane* plane);
void persp_map_cols_lit(GfxBitmap* tex, i32 n, GfxPolyVertex** v, GfxPerspPlane* plane);

// Edge routines shared by the fills and mappers: rows (x) or columns (y),
// then the vertex values the edge carries, stepped linearly or, for the
// names ending in w, through the line depth.
extern const GfxEdgeFn scan_edge_x;
extern const GfxEdgeFn scan_edge_x_i;
extern const GfxEdgeFn scan_edge_x_rgb;
extern const GfxEdgeFn scan_edge_x_uv;
extern const GfxEdgeFn scan_edge_x_uvi;
extern const GfxEdgeFn scan_edge_x_uvw;
extern const GfxEdgeFn scan_edge_x_uviw;
extern const GfxEdgeFn scan_edge_y_uvw;
extern const GfxEdgeFn scan_edge_y_uviw;
void scan_edge_box(GfxScanState* s, GfxPolyVertex** slot, GfxPolyVertex** start, int side);
int span_flat(GfxScanState* s);
