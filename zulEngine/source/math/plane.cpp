// zulPlane bodies; see plane.h.
#include "zulEngine/source/math/plane.h"

int zulPlane::PointOnSide(const zulVec3& v) const
{
    // The test is against exactly zero, without a tolerance, so rounding decides for points very
    // near the plane.
    const f32 s = Distance(v);
    if (s > 0.0f)
        return SIDE_FRONT;
    if (s < 0.0f)
        return SIDE_BACK;
    return SIDE_ON;
}
