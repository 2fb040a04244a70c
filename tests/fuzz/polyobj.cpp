// Polygon objects of resource files: the byte code checked by
// polyobj_validate, then run by lib3d_draw_polyobj onto a small canvas with
// a texture in one slot. A program that fails a check draws nothing; none
// reads outside its item or the fixed tables, writes outside the canvas or
// runs without end.
#include <cstring>
#include <vector>

#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/3d/lib3d.h"
#include "source/libraries/3d/polyobj.h"
#include "tests/fuzz/support/fuzzTarget.h"
#include "tools/reswriter/itemAsm.h"

namespace
{
struct View
{
    View()
    {
        gfx_tables_init();
        if (!gfx_device_table)
            gfx_device_table = gfx_default_device.slots;
        pixels.assign(32 * 24, 0);
        canvas_init(&canvas, pixels.data(), GFX_BMT_FLAT8, 32, 32, 24);
        texels.assign(8 * 8, 5);
        std::memset(&texture, 0, sizeof(texture));
        texture.bits = texels.data();
        texture.type = GFX_BMT_FLAT8;
        texture.w = 8;
        texture.h = 8;
        texture.row = 8;
        texture.wlog = 3;
        texture.hlog = 3;
        lib3d_init();
    }
    void Begin()
    {
        canvas_select(&canvas);
        lib3d_begin_view();
        lib3d_axis_mirror = 0;
        lib3d_zoom = FIX_ONE;
        lib3d_view_pos[0] = lib3d_view_pos[1] = lib3d_view_pos[2] = 0;
        lib3d_matrix_from_angles(0, 0, 0, &lib3d_view_matrix);
        lib3d_finish_view_matrix();
        polyobj_textures[3] = &texture;
    }
    std::vector<u8> pixels;
    std::vector<u8> texels;
    GfxCanvas canvas;
    GfxBitmap texture;
};

// The first byte is the parameter of the run, the rest the item.
void Run(const u8* data, size_t size)
{
    if (size < 1 || size > 0x7FFF)
        return;
    static View view;
    view.Begin();
    const i32 parameter = data[0];
    std::vector<u8> item(data + 1, data + size); // exactly the item, for the sanitizer
    polyobj_validate(item.data(), (i32)item.size());
    lib3d_draw_polyobj(item.data(), (i32)item.size(), parameter);
}

void Seeds(zulfuzz::Seeds& out)
{
    const char* triangle = "define_points 0  0 2.0 4.0  2.0 -2.0 4.0  -2.0 -2.0 4.0\n";
    const char* const programs[] = {
        "set_color 3\npoly 0 1 2\ndefine_point 3  0 0 3.0\nadd_point_x 4 3 1.5\nadd_point_y 5 3 1.5\n"
        "set_color 7\npoly 3 5 4\nset_color 9\nline 0 2\nend\n",
        "jump_if_backfacing skip 0 0 -1.0  0 0 4.0\nset_color 6\npoly 0 1 2\nskip:\nend\n",
        "set_color 5\npoly 0 1 2\nsort_by_normal 0 0 1.0 0 0 4.0 a b\nend\na:\nset_color 1\npoly 0 1 2\nend\n"
        "b:\nset_color 2\npoly 0 1 2\nend\n",
        "call sub\nset_color 3\npoly 0 1 2\nend\nsub:\nset_color 9\nend\n",
        "set_point_uvs 0 0.5 0  1 1.0 1.0  2 0 1.0\ntmap_poly 3 0 1 2\nend\n",
        "copy_params_to_vars 8 0 1\ncopy_params_to_var_ptr 8 4 1\nshade_from_var 8\ncolor_from_var 8\n"
        "color_lookup_var 8 16\nend\n",
        "color_from_param 5\ncolor_lookup_param 0 128\nshade_from_param 3\nset_poly_mode 2\npoly 0 1 "
        "2\nend\n",
        "copy_point_ref slot:1 7\nadd_point_xz 8 7 1.0 1.0\nadd_point_yz 9 7 1.0 1.0\nline 8 9\nend\n",
    };
    for (const char* program : programs)
    {
        std::string bytes, error;
        if (resw::AssemblePolyObj(std::string("scale 2\n") + triangle + program, bytes, error))
            out.push_back(std::string(1, '\x03') + bytes);
    }
}
} // namespace

ZUL_FUZZ_TARGET(polyobj, Run, Seeds)
