// A small canvas with the 3D library set up for a view looking down +z
// from the origin (no mirroring), and helpers to make points.
#pragma once
#include "gfxTestSupport.h"
#include "source/libraries/3d/lib3d.h"

namespace lib3dtest
{
inline fix F(double d)
{
    return (fix)(d * 65536.0);
}

class ViewTest : public gfxtest::CanvasTest
{
protected:
    void SetUp() override
    {
        gfxtest::CanvasTest::SetUp();
        ASSERT_TRUE(lib3d_init());
        View(16, 12);
    }
    void TearDown() override { lib3d_light_mode = 0; }

    void View(int w, int h)
    {
        Make(w, h);
        lib3d_begin_view();
        lib3d_axis_mirror = 0;
        lib3d_zoom = FIX_ONE;
        lib3d_view_pos[0] = lib3d_view_pos[1] = lib3d_view_pos[2] = 0;
        lib3d_matrix_from_angles(0, 0, 0, &lib3d_view_matrix);
        lib3d_finish_view_matrix();
    }

    Point3d* P(double x, double y, double z)
    {
        fix v[3] = {F(x), F(y), F(z)};
        Point3d* p = lib3d_transform_point(v);
        return p;
    }

    static int FreeCount()
    {
        int n = 0;
        for (Point3d* p = lib3d_free_points; p && n <= 2 * LIB3D_POOL_SIZE;)
        {
            n++;
            Point3d* next;
            std::memcpy(&next, static_cast<const void*>(p), sizeof(next));
            p = next;
        }
        return n;
    }
};
} // namespace lib3dtest
