// zulMatrix bodies; see matrix.h.
#include "zulEngine/source/math/matrix.h"

#include <cmath>
#include <cstring>

#include "zulEngine/source/math/quat.h"
#include "zulEngine/source/math/vector.h"

zulMatrix::zulMatrix()
{
    memset(m, 0, sizeof(m));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

zulMatrix::zulMatrix(const f32 values[16])
{
    memcpy(m, values, sizeof(m));
}

// The quaternion should be of unit length: the diagonal is built from all four squares and not
// from 1 - 2(...), so the 3 x 3 part is scaled by the squared length. For example (0, 0, 0, 2)
// gives 4 on the first three diagonal elements.
zulMatrix::zulMatrix(const zulQuat& q)
{
    const f32 x = q.x, y = q.y, z = q.z, w = q.w;
    const f32 ww = w * w, xx = x * x, yy = y * y, zz = z * z;
    m[0] = ww + xx - yy - zz;
    m[1] = 2.0f * x * y - 2.0f * w * z;
    m[2] = 2.0f * w * y + 2.0f * x * z;
    m[3] = 0.0f;
    m[4] = 2.0f * w * z + 2.0f * x * y;
    m[5] = ww - xx + yy - zz;
    m[6] = 2.0f * y * z - 2.0f * w * x;
    m[7] = 0.0f;
    m[8] = 2.0f * x * z - 2.0f * w * y;
    m[9] = 2.0f * w * x + 2.0f * y * z;
    m[10] = ww - xx - yy + zz;
    m[11] = 0.0f;
    m[12] = m[13] = m[14] = 0.0f;
    m[15] = 1.0f;
}

namespace
{
// Turns every row's pair of columns (i, j) by the angle whose sine and
// cosine are given: the rotation about the third axis.
void RotateColumns(f32* m, int i, int j, f32 s, f32 c)
{
    // Row 3 takes part too, so an existing translation is turned along with the axes, as M * R
    // demands.
    for (int r = 0; r < 4; ++r)
    {
        f32* row = m + 4 * r;
        // Both old values are copied first because row[j] still needs the a that row[i]
        // overwrites. With s = 1, c = 0 the pair (1, 0) becomes (0, 1), so RotateZ by a quarter
        // turn takes +x to +y.
        const f32 a = row[i], b = row[j];
        row[i] = a * c - b * s;
        row[j] = b * c + a * s;
    }
}
} // namespace

void zulMatrix::RotateX(f32 angle)
{
    RotateColumns(m, 1, 2, std::sin(angle), std::cos(angle));
}

// About Y the turn from X to Z runs the other way.
void zulMatrix::RotateY(f32 angle)
{
    RotateColumns(m, 0, 2, -std::sin(angle), std::cos(angle));
}

void zulMatrix::RotateZ(f32 angle)
{
    RotateColumns(m, 0, 1, std::sin(angle), std::cos(angle));
}

zulMatrix zulMatrix::Transpose() const
{
    zulMatrix t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t.m[4 * c + r] = m[4 * r + c];
    return t;
}

zulMatrix zulMatrix::Invert() const
{
    if (zulVec3(m[12], m[13], m[14]) == vecZero)
        return Transpose();

    const f32 a = m[0], b = m[1], c = m[2];
    const f32 d = m[4], e = m[5], f = m[6];
    const f32 g = m[8], h = m[9], i = m[10];
    // Cofactors of the first row, used twice: for the determinant and, divided by it, for the
    // first column of the inverse.
    const f32 c00 = e * i - f * h, c01 = f * g - d * i, c02 = d * h - e * g;
    const f32 det = a * c00 + b * c01 + c * c02;
    if (det == 0.0f)
        return *this;

    const f32 inv = 1.0f / det;
    zulMatrix r;
    r.m[0] = c00 * inv;
    r.m[1] = (c * h - b * i) * inv;
    r.m[2] = (b * f - c * e) * inv;
    r.m[4] = c01 * inv;
    r.m[5] = (a * i - c * g) * inv;
    r.m[6] = (c * d - a * f) * inv;
    r.m[8] = c02 * inv;
    r.m[9] = (b * g - a * h) * inv;
    r.m[10] = (a * e - b * d) * inv;
    // The last column is set and not computed, so the source must be affine, with (0, 0, 0, 1)
    // there.
    r.m[3] = r.m[7] = r.m[11] = 0.0f;
    // Undoing p' = p * A + t gives p = p' * inv(A) - t * inv(A), so this needs the finished 3 x 3
    // part. A scale of 2 with translation (4, 0, 0) inverts to a scale of 0.5 with translation
    // (-2, 0, 0).
    for (int col = 0; col < 3; ++col)
        r.m[12 + col] = -(m[12] * r.m[col] + m[13] * r.m[4 + col] + m[14] * r.m[8 + col]);
    r.m[15] = 1.0f;
    return r;
}

void zulMatrix::SetOrtho(f32 left, f32 right, f32 bottom, f32 top, f32 nearZ, f32 farZ)
{
    memset(m, 0, sizeof(m));
    // Each pair of bounds must differ, or these divisions are by zero. With left 0 and right 640
    // the scale is 2 / 640 and the offset -1, so x = 320 lands on 0.
    m[0] = 2.0f / (right - left);
    m[5] = 2.0f / (top - bottom);
    // The minus sign makes the view look down -z: z = -nearZ maps to -1 and z = -farZ to 1.
    m[10] = -2.0f / (farZ - nearZ);
    m[12] = -(right + left) / (right - left);
    m[13] = -(top + bottom) / (top - bottom);
    m[14] = -(farZ + nearZ) / (farZ - nearZ);
    m[15] = 1.0f;
}

zulMatrix zulMatrix::operator*(const zulMatrix& b) const
{
    zulMatrix r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            r.m[4 * row + col] = m[4 * row] * b.m[col] + m[4 * row + 1] * b.m[4 + col] +
                                 m[4 * row + 2] * b.m[8 + col] + m[4 * row + 3] * b.m[12 + col];
    return r;
}
