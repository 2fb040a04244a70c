// Builds the 8-bit canvas, fill and span tables, the generic span table and
// the default device table, and holds the per-type table lists.
#include "source/libraries/2d/gfxcolour.h"
#include "source/libraries/2d/gfxint.h"
#include "source/libraries/tw/tmpalloc.h"

// Fills the dispatch tables through which drawing calls reach their workers. gfx_tables_init gives
// the 8-bit canvas and fill tables a callable default, adds the entries named here and lets the
// gfx_install functions add theirs, then builds the span rows and the device slots. Publishing the
// tables in the per-type lists comes last. Later calls return at once.
GfxFunc* gfx_canvas_table_list[8];
GfxFunc* gfx_fill_table_list[8];
GfxFunc* gfx_span_table_list[8];
GfxFunc gfx_flat8_canvas_table[GFX_CANVAS_TABLE_SIZE];
GfxFunc gfx_flat8_fill_table[GFX_FILL_TYPES * GFX_FILL_ROW_SIZE];
GfxFunc gfx_flat8_span_table[GFX_FILL_TYPES * GFX_SPAN_ROW_SIZE];
GfxFunc gfx_generic_span_table[GFX_FILL_TYPES * GFX_SPAN_ROW_SIZE];
// The slots are null until gfx_tables_init fills them, but the colour pointer is set from the
// start; the blend writer in lines.cpp reads it.
GfxDeviceBlock gfx_default_device = {{}, gfx_packed_colours};

static bool gfx_tables_built = false;

int gfx_empty()
{
    return 0;
}

void* gfx_tmp_alloc(i32 bytes)
{
    // Rounds the size up to a multiple of 8: 13 bytes become 16, and 16 stay 16.
    return tmp_alloc((bytes + 7) & ~7);
}

template <typename T> static GfxFunc fn(T f)
{
    // Erases the signature so that unlike functions share one table; a caller must cast back to
    // the real type, as the GFX_ENTRY family does.
    return reinterpret_cast<GfxFunc>(f);
}

void gfx_tables_init()
{
    if (gfx_tables_built)
        return;
    gfx_tables_built = true;

    GfxFunc* t = gfx_flat8_canvas_table;
    // The default must go in before the named entries and the installers below, or it would wipe
    // them out.
    for (int i = 0; i < GFX_CANVAS_TABLE_SIZE; i++)
        t[i] = fn(&gfx_empty);
    t[CANVAS_OP_PUT_PIXEL] = fn(&gfx8_put_pixel);
    t[CANVAS_OP_PUT_PIXEL_CLIPPED] = fn(&gfx8_put_pixel_clipped);
    t[CANVAS_OP_GET_PIXEL] = fn(&gfx8_get_pixel);
    t[CANVAS_OP_GET_PIXEL_CLIPPED] = fn(&gfx8_get_pixel_clipped);
    t[CANVAS_OP_PUT_RGB_PIXEL] = fn(&gfx8_put_rgb_pixel);
    t[CANVAS_OP_PUT_RGB_PIXEL_CLIPPED] = fn(&gfx8_put_rgb_pixel_clipped);
    t[CANVAS_OP_GET_RGB_PIXEL] = fn(&gfx8_get_rgb_pixel);
    t[CANVAS_OP_GET_RGB_PIXEL_CLIPPED] = fn(&gfx8_get_rgb_pixel_clipped);
    t[CANVAS_OP_CLEAR] = fn(&gfx8_clear);
    t[CANVAS_OP_FILL_PIXEL] = fn(&gfx8_fill_pixel);
    t[CANVAS_OP_FILL_PIXEL_CLIPPED] = fn(&gfx8_fill_pixel_clipped);
    t[CANVAS_OP_PUT_PIXEL_ALT] = fn(&gfx8_put_pixel);
    t[CANVAS_OP_PUT_PIXEL_ALT_CLIPPED] = fn(&gfx8_put_pixel_alt_clipped);
    t[CANVAS_OP_FILL_RECT] = fn(&gfx8_fill_rect);
    t[CANVAS_OP_FILL_RECT_CLIPPED] = fn(&gfx8_fill_rect_clipped);
    t[CANVAS_OP_BOX] = fn(&gfx8_box);
    t[CANVAS_OP_BOX_CLIPPED] = fn(&gfx8_box_clipped);
    t[CANVAS_OP_HEIGHTMAP_RECTS] = fn(&gfx8_heightmap_rects);
    t[CANVAS_OP_HEIGHTMAP_POLYS] = fn(&gfx8_heightmap_polys);
    t[CANVAS_OP_HEIGHTMAP_SHADED] = fn(&gfx8_heightmap_shaded);
    t[CANVAS_OP_ELLIPSE] = fn(&gfx8_ellipse);
    t[CANVAS_OP_ELLIPSE_CLIPPED] = fn(&gfx8_ellipse_clipped);
    t[CANVAS_OP_DISC] = fn(&gfx8_disc);
    t[CANVAS_OP_DISC_CLIPPED] = fn(&gfx8_disc_clipped);
    t[CANVAS_OP_VDOUBLE_BLEND_BITMAP + 4] = fn(&bitmap_vdouble_blend);
    t[CANVAS_OP_HDOUBLE_BLEND_BITMAP + 4] = fn(&bitmap_hdouble_blend);
    t[CANVAS_OP_DOUBLE_BLEND_BITMAP + 4] = fn(&bitmap_double_blend);
    t[CANVAS_OP_MAP_COLOUR] = fn(&gfx8_map_colour);
    t[CANVAS_OP_INIT_SUB_BITMAP] = fn(&gfx8_init_sub_bitmap);

    GfxFunc* f = gfx_flat8_fill_table;
    for (int i = 0; i < GFX_FILL_TYPES * GFX_FILL_ROW_SIZE; i++)
        f[i] = fn(&gfx_empty);
    // Slot 0 of a row is its pixel writer, the one gfx_fill_pixel calls. Rows are 390 entries
    // apart, so fill type 2 starts at entry 780.
    f[GFX_FILL_NORM * GFX_FILL_ROW_SIZE] = fn(&gfx_pixel_norm);
    f[GFX_FILL_CLUT * GFX_FILL_ROW_SIZE] = fn(&gfx_pixel_clut);
    f[GFX_FILL_XOR * GFX_FILL_ROW_SIZE] = fn(&gfx_pixel_xor);
    f[GFX_FILL_BLEND * GFX_FILL_ROW_SIZE] = fn(&gfx_pixel_blend);
    f[GFX_FILL_SOLID * GFX_FILL_ROW_SIZE] = fn(&gfx_pixel_solid);

    gfx_install_poly_entries(t);
    gfx_install_blit_entries(t, f);
    gfx_install_font_entries(t);
    gfx_install_scan_slots(f);
    gfx_install_tmap_slots(f);
    gfx_install_persp_slots(f);

    for (int fill = 0; fill < GFX_FILL_TYPES; fill++)
    {
        gfx_build_span_row(gfx_flat8_span_table + fill * GFX_SPAN_ROW_SIZE, fill, false);
        // With true, the drawers write through gfx_fill_pixel and so follow the current fill row
        // instead of assuming 8-bit pixels.
        gfx_build_span_row(gfx_generic_span_table + fill * GFX_SPAN_ROW_SIZE, fill, true);
    }
    gfx_build_device_table(gfx_default_device.slots);

    gfx_canvas_table_list[GFX_BMT_FLAT8] = gfx_flat8_canvas_table;
    gfx_fill_table_list[GFX_BMT_FLAT8] = gfx_flat8_fill_table;
    gfx_span_table_list[GFX_BMT_FLAT8] = gfx_flat8_span_table;
    gfx_span_table_list[GFX_BMT_GENERIC] = gfx_generic_span_table;
}
