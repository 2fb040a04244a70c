// Rays through the 3D view.
#include "source/tarvo/render/viewRay.h"

#include <cmath>

#include "source/libraries/3d/lib3d.h"
#include "source/tarvo/gamesys/viewMouse.h"
#include "source/tarvo/render/frsetup.h"
#include "source/tarvo/render/viewSetup.h"

bool view_point_ray(fix u, fix v, fix out[3])
{
    const ViewRecord* view = main_view;
    const double fov = view && view->fov > 0 ? view->fov : 80.0;
    const double aspect = view && view->w > 0 && view->h > 0 ? (double)view->h / view->w : 108.0 / 268.0;
    const double tx = std::tan(fov * 3.14159265358979 / 360.0), ty = tx * aspect;
    // The corner directions in view axes (x right, y down, z forward).
    const double a = (u / 65536.0 * 2.0 - 1.0) * tx, b = (v / 65536.0 * 2.0 - 1.0) * ty;
    FixMatrix m;
    lib3d_matrix_from_angles(render_context.view_angles[0], render_context.view_angles[1],
                             render_context.view_angles[2], &m);
    // The matrix's columns are the view axes in the 3D library's world axes
    // (a, b, c), which are the map's (a, c, -b).
    double w[3];
    for (int r = 0; r < 3; ++r)
        w[r] = (m.m[3 * r + 0] * a + m.m[3 * r + 1] * b + m.m[3 * r + 2]) / 65536.0;
    const double len = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    if (len <= 0)
        return false;
    out[0] = (fix)std::lround(w[0] / len * 65536.0);
    out[1] = (fix)std::lround(w[2] / len * 65536.0);
    out[2] = (fix)std::lround(-w[1] / len * 65536.0);
    return true;
}

bool screen_point_to_ray(i32 x, i32 y, fix out[3])
{
    fix u, v;
    return view_point_fraction(x, y, &u, &v) && view_point_ray(u, v, out);
}
