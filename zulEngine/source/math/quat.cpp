// zulQuat bodies; see quat.h.
#include "zulEngine/source/math/quat.h"

const zulQuat quatIdentity(0.0f, 0.0f, 0.0f, 1.0f);

// Swapping the operands flips the sign of the cross terms, so order matters; quatIdentity on
// either side returns the other factor.
zulQuat zulQuat::operator*(const zulQuat& b) const
{
    const zulQuat& a = *this;
    return zulQuat(
        b.w * a.x + b.x * a.w + b.y * a.z - b.z * a.y, b.w * a.y - b.x * a.z + b.y * a.w + b.z * a.x,
        b.w * a.z + b.x * a.y - b.y * a.x + b.z * a.w, b.w * a.w - b.x * a.x - b.y * a.y - b.z * a.z);
}
