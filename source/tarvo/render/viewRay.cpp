// Rays through the 3D view.
#include "source/tarvo/render/viewRay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "source/libraries/3d/lib3d.h"
#include "source/tarvo/gamesys/viewMouse.h"
#include "source/tarvo/render/frsetup.h"
#include "source/tarvo/render/viewSetup.h"

namespace
{
// The last main view's corner directions (map axes), see save_view_cone.
double s_saved_cone[4][3];
bool s_saved_cone_valid = false;

// The view's corner directions in view axes (x right, y down, z forward)
// for u, v of 0 or 1, turned into map axes by the current camera angles.
void ViewDirection(double a, double b, double out[3])
{
    // The rays follow what the view shows.
    FixMatrix m;
    view_rotation(&m);
    // The matrix's columns are the view axes in the 3D library's world axes
    // (a, b, c), which are the map's (a, c, -b).
    double w[3];
    for (int r = 0; r < 3; ++r)
        w[r] = (m.m[3 * r + 0] * a + m.m[3 * r + 1] * b + m.m[3 * r + 2]) / 65536.0;
    out[0] = w[0];
    out[1] = w[2];
    out[2] = -w[1];
}

void HalfExtents(const ViewRecord* view, double* tx, double* ty)
{
    const double fov = view && view->fov > 0 ? view->fov : 80.0;
    const double aspect = view && view->w > 0 && view->h > 0 ? (double)view->h / view->w : 108.0 / 268.0;
    *tx = std::tan(fov * 3.14159265358979 / 360.0);
    *ty = *tx * aspect;
}

bool Normalised(const double w[3], fix out[3])
{
    const double len = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    if (len <= 0)
        return false;
    for (int k = 0; k < 3; ++k)
        out[k] = (fix)std::lround(w[k] / len * 65536.0);
    return true;
}
} // namespace

void view_corner_rays(double out[4][3])
{
    // The corners are where the 3D library's side planes meet, so the cone
    // holds exactly what the current view matrix (opening, canvas shape and
    // camera) can draw. The library's axes are (x, down, map y).
    fix planes[4][3];
    lib3d_get_view_planes(planes);
    for (int c = 0; c < 4; ++c)
    {
        out[c][0] = planes[c][0] / 65536.0;
        out[c][1] = planes[c][2] / 65536.0;
        out[c][2] = -planes[c][1] / 65536.0;
    }
}

void save_view_cone(const double corners[4][3])
{
    std::memcpy(s_saved_cone, corners, sizeof s_saved_cone);
    s_saved_cone_valid = true;
}

void forget_view_cone()
{
    s_saved_cone_valid = false;
}

bool view_point_ray(fix u, fix v, fix out[3])
{
    double tx, ty;
    HalfExtents(main_view, &tx, &ty);
    const double a = (u / 65536.0 * 2.0 - 1.0) * tx, b = (v / 65536.0 * 2.0 - 1.0) * ty;
    double w[3];
    ViewDirection(a, b, w);
    return Normalised(w, out);
}

bool saved_view_point_ray(fix u, fix v, fix out[3])
{
    if (!s_saved_cone_valid)
        return view_point_ray(u, v, out);
    const double fu = u / 65536.0, fv = v / 65536.0;
    const double(&c)[4][3] = s_saved_cone;
    double w[3];
    for (int k = 0; k < 3; ++k)
    {
        const double top = c[3][k] + (c[0][k] - c[3][k]) * fu;
        const double bottom = c[2][k] + (c[1][k] - c[2][k]) * fu;
        w[k] = top + (bottom - top) * fv;
    }
    return Normalised(w, out);
}

bool screen_point_to_ray(i32 x, i32 y, fix out[3])
{
    fix u, v;
    return view_point_fraction(x, y, &u, &v) && saved_view_point_ray(u, v, out);
}

void view_cone_sector(const double rays[4][3], FixAngle* heading, FixAngle* half_fov)
{
    const double kTwoPi = 6.283185307179586;
    double angles[4];
    for (int c = 0; c < 4; ++c)
    {
        const double flat = std::sqrt(rays[c][0] * rays[c][0] + rays[c][1] * rays[c][1]);
        const double len = std::sqrt(flat * flat + rays[c][2] * rays[c][2]);
        // A corner straight up or down: the view reaches every way round.
        if (len <= 0 || flat <= len * 1e-6)
        {
            *heading = (FixAngle)0;
            *half_fov = (FixAngle)0x8000;
            return;
        }
        angles[c] = std::atan2(rays[c][0], rays[c][1]);
        if (angles[c] < 0)
            angles[c] += kTwoPi;
    }
    std::sort(angles, angles + 4);
    // The sector is the circle less the widest gap between corner headings;
    // with no gap of half a turn the corners surround the viewer.
    i32 after = 0;
    double gap = angles[0] + kTwoPi - angles[3];
    for (int c = 1; c < 4; ++c)
        if (angles[c] - angles[c - 1] > gap)
        {
            gap = angles[c] - angles[c - 1];
            after = c;
        }
    if (gap <= kTwoPi / 2)
    {
        *heading = (FixAngle)0;
        *half_fov = (FixAngle)0x8000;
        return;
    }
    const double arc = kTwoPi - gap;
    const double centre = angles[after] + arc / 2;
    *heading = (FixAngle)(u16)((i64)std::lround(centre * 65536.0 / kTwoPi) & 0xFFFF);
    *half_fov = (FixAngle)std::lround(arc / 2 * 65536.0 / kTwoPi);
}
